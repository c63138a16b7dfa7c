// Integration scenario run inside the host. Each phase reports through document.title, which
// the host writes to its automation log; the test script answers by creating "go-<phase>"
// files in the asset scope, which this page polls for as images.
const { port, assetDir, outsideAsset, besideAsset } = window.TEST_SETTINGS;
const waitFor = (phase) => waitForPhase(assetDir, phase);

const cspViolations = [];
document.addEventListener('securitypolicyviolation', (e) => cspViolations.push(`${e.violatedDirective} ${e.blockedURI}`));

const frameReport = new Promise((resolve) => {
  window.addEventListener('message', (e) => { if (e.data && e.data.frameReport) resolve(e.data.frameReport); });
  setTimeout(() => resolve('timeout'), 5000);
});

async function until(check, ms = 5000) {
  const end = Date.now() + ms;
  while (Date.now() < end) {
    if (await check()) return true;
    await sleep(100);
  }
  return false;
}

async function phaseA() {
  const r = {};
  r.hasHost = !!host;
  r.label = host.label;
  r.sameInvoke = host.invoke === host.core.invoke;
  r.bootReady = await settle(host.invoke('host_boot_ready'));
  r.isMaximized = await settle(host.core.invoke('window_is_maximized', { label: 'studio' }));
  r.innerSize = await settle(host.window.getCurrent().innerSize());
  r.outerPosition = await settle(host.window.getCurrent().outerPosition());
  r.unknown = await settle(host.invoke('no_such_command'));
  r.missingArg = await settle(host.invoke('window_set_always_on_top', { label: 'studio' }));
  r.missingWindow = await settle(host.invoke('window_minimize', { label: 'tool-correct' }));
  r.badExternal = await settle(host.invoke('host_open_external', { url: 'file:///etc/passwd' }));
  const channel = window.webkit.messageHandlers.vellam;
  r.forgedToken = await settle(channel.postMessage({ cmd: 'window_minimize', args: { label: 'studio' }, token: 'forged' }).then(JSON.parse));
  r.noToken = await settle(channel.postMessage({ cmd: 'window_minimize', args: { label: 'studio' } }).then(JSON.parse));
  r.frame = await frameReport;
  r.assetInScope = await loadImage(host.convertFileSrc(`${assetDir}/pixel.png`));
  r.assetOutOfScope = await loadImage(host.convertFileSrc(outsideAsset));
  r.assetBeside = await loadImage(host.convertFileSrc(besideAsset));
  r.assetEscape = await loadImage(host.convertFileSrc(`${assetDir}/../../../${outsideAsset}`));
  r.loopbackFetch = await settle(fetch(`http://127.0.0.1:${port}/fetch.txt`).then((res) => res.status));
  r.secureContext = window.isSecureContext;
  r.subtle = typeof crypto.subtle === 'object';
  localStorage.setItem('vellam_probe', 'kept');
  r.storage = localStorage.getItem('vellam_probe');
  const loopFrame = document.createElement('iframe');
  loopFrame.src = `http://127.0.0.1:${port}/evil.html`;
  document.body.appendChild(loopFrame);
  location.href = `http://127.0.0.1:${port}/away.html`;
  await sleep(1000);
  r.stillHere = location.href;
  r.cspViolations = cspViolations;
  await report('A', r);
}

async function windowPhase(phase, op, wanted) {
  await waitFor(phase);
  const ran = await settle(host.invoke(`window_${op}`, { label: host.label }));
  const reached = wanted === null || (await until(async () => (await host.invoke('window_is_maximized', { label: 'studio' })) === wanted));
  const size = await settle(host.window.getCurrent().innerSize());
  await report(phase, { ran, reached, size });
}

host.onCloseRequested(async () => {
  document.title = 'closing';
  await fetch('frame.html');  // real I/O the host has to wait for
  document.title = 'close-handler-done';
  await sleep(200);  // the host still waits; the title reaches it meanwhile
});
const ignoredHandler = host.onCloseRequested(() => { document.title = 'removed-handler-ran'; });
ignoredHandler();

(async () => {
  await phaseA();
  await windowPhase('B', 'maximize', true);
  await windowPhase('C', 'unmaximize', false);
  await waitFor('D');
  await report('D', { dblclick: 'ready' });
  await windowPhase('E', 'minimize', null);
})().catch((e) => { document.title = `FAILED ${e && e.stack || e}`; });

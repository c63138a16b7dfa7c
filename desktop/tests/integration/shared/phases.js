// Shared by the integration pages (a classic script loaded before each page's own): results as
// values, phase reports through document.title (the host writes titles to its automation log,
// one title per key because long titles are cut), and waiting for the test script's answer, a
// "go-<phase>.png" it creates in the asset scope, polled for as an image.
const host = window.__VELLAM_HOST__;

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const settle = (p) => Promise.resolve().then(() => p).then((value) => ({ ok: true, value }), (error) => ({ ok: false, error: String(error) }));

async function report(phase, data) {
  for (const [key, value] of Object.entries(data)) {
    document.title = `${phase}.${key} ${JSON.stringify(value)}`;
    await sleep(20);
  }
  document.title = `${phase} done`;
}

function loadImage(url) {
  return new Promise((resolve) => {
    const img = new Image();
    img.onload = () => resolve('loaded');
    img.onerror = () => resolve('error');
    img.src = url;
  });
}

async function waitForPhase(dir, phase) {
  const url = () => host.convertFileSrc(`${dir}/go-${phase}.png`) + `?t=${Date.now()}`;
  while ((await loadImage(url())) !== 'loaded') await sleep(150);
}

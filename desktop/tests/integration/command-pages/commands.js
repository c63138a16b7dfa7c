// Command round trips inside the real host: secrets, retreat, file bridge, theme images. Each
// phase reports through document.title (written to the automation log); the test script
// answers by creating "go-<phase>.png" in the theme folder, which this page polls for.
const S = window.TEST_SETTINGS;
const call = (cmd, args) => settle(host.invoke(cmd, args));
const waitFor = (phase) => waitForPhase(S.themeDir, phase);

function base64(text) {
  let bin = '';
  for (const b of new TextEncoder().encode(text)) bin += String.fromCharCode(b);
  return btoa(bin);
}
function unbase64(data) {
  return new TextDecoder().decode(Uint8Array.from(atob(data), (c) => c.charCodeAt(0)));
}

const key = { service: 'com.vellam.studio', account: 'reader@example.com' };

async function faultRun() {
  await report('F', {
    secretGet: await call('secret_get', key),
    begin: await call('retreat_begin', { shieldQuote: '专注' }),
  });
}

async function firstRun() {
  await waitFor('A');  // after the start-up raise has let go of keep-above
  const r = {};
  r.missing = await call('secret_get', key);
  r.set = await call('secret_set', { ...key, secret: S.secret });
  const got = await call('secret_get', key);
  r.get = { ok: got.ok, matches: got.value === S.secret };
  r.otherService = await call('secret_get', { service: 'org.other', account: 'x' });
  r.deleteOther = await call('secret_delete', { ...key, account: 'nobody' });
  r.clear = await call('theme_bg_clear_all');
  r.active = await call('theme_bg_get_active');
  r.begin = await call('retreat_begin', { shieldQuote: '专注' });
  await report('A', r);

  await waitFor('B');
  await report('B', { end: await call('retreat_end'), endAgain: await call('retreat_end') });

  await waitFor('C');
  await report('C', { begin: await call('retreat_begin', { shieldQuote: '  ' }), again: await call('retreat_begin', {}) });

  await waitFor('D');
  sessionStorage.setItem('reloading', '1');
  location.reload();
}

async function afterReload() {
  await report('R', { reloaded: true });

  await waitFor('E');
  await report('E', { saved: await call('export_save_vellam_to_folder', { fileName: 'a/b:c?.vellam', dataBase64: base64('项目文件') }) });

  await waitFor('G');
  const files = await call('import_pick_folder_files');
  await report('G', { files: files.ok ? files.value.map((f) => [f.name, unbase64(f.data_base64)]) : files });

  await waitFor('H');
  const picked = await call('theme_bg_pick_staging');
  const staging = await call('theme_bg_get_staging');
  const committed = await call('theme_bg_commit_staging');
  const shown = committed.ok && committed.value ? await loadImage(host.convertFileSrc(committed.value.absolute_path)) : 'none';
  await report('H', { picked, staging, committed, shown, stagingAfter: await call('theme_bg_get_staging') });
}

(async () => {
  if (S.mode === 'fault') return faultRun();
  if (sessionStorage.getItem('reloading')) {
    sessionStorage.removeItem('reloading');
    return afterReload();
  }
  return firstRun();
})().catch((e) => { document.title = `FAILED ${e && e.stack || e}`; });

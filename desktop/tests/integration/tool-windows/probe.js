// Loaded beside the real page by tool_windows.sh, in every window (each runs its own copy of
// the page). What it does depends on the window's label; each window reports through its title
// (the host writes "title <label> <text>" to the automation log), then puts its title back.
//   studio               opens the first project, presses the manuscript toolbar's 大纲与细纲 and
//                        the character module's detach button, opens both tool windows, tries a
//                        bad tab and a foreign address, then types into the chapter while the
//                        character window adds a card; reloads and reports what it finds
//   mod-popout-character adds a card when the main window says "go", reports the cards it shows
//   mod-popout-outline, tool-*   report their role and what they show
const host = window.__VELLAM_HOST__;
const label = host?.label ?? 'none';
const wait = (ms) => new Promise((r) => setTimeout(r, ms));
async function until(find, ms = 30000) {
  const end = Date.now() + ms;
  for (;;) {
    const found = find();
    if (found) return found;
    if (Date.now() > end) throw new Error('timed out');
    await wait(50);
  }
}
const byId = (id) => document.getElementById(id);
const shown = (id) => { const el = byId(id); return !!el && !el.hidden && getComputedStyle(el).display !== 'none'; };
const module = (name) => document.querySelector(`#appContainer .sidebar-item[data-module="${name}"]`);
const settle = (p) => p.then((value) => ({ ok: true, value }), (error) => ({ ok: false, error: String(error) }));
const call = (cmd, args = {}) => settle(host.invoke(cmd, args));

/** Waits for the script's "go-<name>.png" in the asset scope (polled as an image). */
async function goFile(name) {
  for (;;) {
    const url = `${host.convertFileSrc(`${window.PROBE.goDir}/go-${name}.png`)}?t=${Date.now()}`;
    const ok = await new Promise((resolve) => {
      const img = new Image();
      img.onload = () => resolve(true);
      img.onerror = () => resolve(false);
      img.src = url;
    });
    if (ok) return;
    await wait(200);
  }
}

async function say(text) {
  const keep = document.title;
  document.title = text;
  await wait(60);
  document.title = keep;
}
function press(el) {
  el.dispatchEvent(new PointerEvent('pointerdown', { bubbles: true, button: 0, isPrimary: true }));
}
function type(ta, text) {
  ta.focus();
  ta.value += text;
  ta.dispatchEvent(new InputEvent('input', { bubbles: true, inputType: 'insertText', data: text }));
}
async function openFirstProject() {
  const card = await until(() => !byId('vellamBootSplash') && document.querySelector('.project-card'));
  card.click();
  await until(() => byId('novelBodyModule'));
  if (!byId('novelBodyTextarea')) {
    byId('novelNewChapterBtn').click();
    await until(() => byId('novelBodyTextarea'));
  }
}

/** A record of the project store's database. */
function stored(key) {
  return new Promise((resolve, reject) => {
    const open = indexedDB.open('vellam_store_v1');
    open.onerror = () => reject(open.error);
    open.onsuccess = () => {
      const get = open.result.transaction('kv').objectStore('kv').get(key);
      get.onsuccess = () => resolve(get.result);
      get.onerror = () => reject(get.error);
    };
  });
}
/** The id of the first project in the stored library index. */
const firstProjectId = async () => (await stored('vellam_library_v3'))?.projects?.[0]?.id ?? null;
/** How many character cards the first project holds in storage. */
async function storedCards() {
  const text = await stored(`vellam_p3:${encodeURIComponent(await firstProjectId())}:h:characters`);
  return typeof text === 'string' ? JSON.parse(text).length : -1;
}

async function verify() {
  sessionStorage.removeItem('probeVerify');
  await openFirstProject();
  await wait(500);
  const chapter = byId('novelBodyTextarea').value;
  await say(`verified ${JSON.stringify({ chapter, cards: await storedCards() })}`);
}

async function studio() {
  if (sessionStorage.getItem('probeVerify')) return verify();
  await openFirstProject();
  const ta = byId('novelBodyTextarea');
  type(ta, '开篇');
  await wait(1200);
  const project = await firstProjectId();
  press(await until(() => byId('novelOutlineWindowBtn')));
  module('character').click();
  press(await until(() => document.querySelector('[data-module-popout="character"]')));
  const q = (popout) => `index.html?popout=${popout}&project=${encodeURIComponent(project)}`;
  const r = {};
  r.correct = await call('open_correct_tool', { url: q('correct'), title: '栖文 · 标点与病句纠错', x: 1400, y: 100, width: 100, height: 100 });
  r.charDraft = await call('open_char_draft_tool', { url: q('char-draft'), title: '栖文 · 待编辑角色' });
  r.badTab = await call('open_module_popout', { tab: 'naming', url: q('naming'), title: 'x' });
  r.foreign = await call('open_module_popout', { tab: 'map', url: 'https://example.com/index.html?popout=map', title: 'x' });
  r.again = await call('open_module_popout', { tab: 'character', url: q('character'), title: '栖文 · 角色卡' });
  r.correctOpen = await call('correct_tool_is_open');
  await say(`opened ${JSON.stringify(r)}`);

  await until(() => localStorage.getItem('probePopoutReady'), 30000);
  module('novelBody').click();
  const ta2 = await until(() => byId('novelBodyTextarea'));
  localStorage.setItem('probeGo', String(Date.now()));
  type(ta2, '，续写');  // the same instant as the card; the autosave follows 500 ms later
  await wait(3000);
  await goFile('close');
  r.closed = await call('close_correct_tool');
  await wait(500);
  r.correctOpenAfter = await call('correct_tool_is_open');
  await say(`closed ${JSON.stringify({ closed: r.closed, open: r.correctOpenAfter })}`);
  sessionStorage.setItem('probeVerify', '1');
  location.reload();
}

async function characterPopout() {
  await until(() => byId('characterModule')).catch(async (e) => {
    await otherWindow();
    throw e;
  });
  window.addEventListener('storage', (e) => {
    if (e.key === 'probeGo') byId('characterAddBtn').click();
  });
  localStorage.setItem('probePopoutReady', '1');
  await until(() => localStorage.getItem('probeGo'), 60000);
  await wait(3500);
  await say(`popout ${JSON.stringify({
    cards: await storedCards(),
    active: document.documentElement.classList.contains('module-popout-active'),
    sidebar: shown('sidebar'), manager: shown('projectManager'),
  })}`);
}

async function otherWindow() {
  await until(() => !byId('vellamBootSplash'));
  await wait(800);
  const root = document.documentElement;
  const tool = byId('novelCorrectTool') ?? byId('charDraftTool');
  await say(`role ${JSON.stringify({
    classes: root.className, tab: root.dataset.modulePopoutTab ?? null,
    correct: root.dataset.vellamCorrectPopout ?? null, charDraft: root.dataset.vellamCharDraftPopout ?? null,
    app: shown('appContainer'), manager: shown('projectManager'), tool: tool ? tool.textContent.replace(/\s+/g, ' ').trim() : null,
    search: location.search, main: byId('mainContent')?.textContent.replace(/\s+/g, ' ').trim().slice(0, 80) ?? null,
  })}`);
}

const run = label === 'studio' ? studio : label === 'mod-popout-character' ? characterPopout : otherWindow;
run().catch((e) => say(`probe failed ${e && e.message}`));

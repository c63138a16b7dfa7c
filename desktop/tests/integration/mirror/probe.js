// Loaded beside the real page by mirror.sh. Steps (each reported through the window title,
// which the host writes to its automation log):
//   "picking"          opened the first project and pressed 修改存储路径 in 设置 › 存储
//   "written <label>"  the folder was chosen and the first chapter's text typed into the editor
//   "adopted <yes|no> <text>"  after mirror.sh edited the file: switched to another chapter and
//                      back; yes when the editor shows the edited file's text
//   "kept <yes|no> <text>"     a little later: yes when the editor still shows it
const TYPED = '第一段\n\n　　第二段\n';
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
const module = (name) => document.querySelector(`#appContainer .sidebar-item[data-module="${name}"]`);

async function run() {
  const card = await until(() => !document.getElementById('vellamBootSplash') && document.querySelector('.project-card'));
  card.click();
  await until(() => document.getElementById('novelBodyModule'));
  if (!document.getElementById('novelBodyTextarea')) {
    document.getElementById('novelNewChapterBtn').click();
    await until(() => document.getElementById('novelBodyTextarea'));
  }
  document.getElementById('novelNewChapterBtn').click(); // a second chapter to switch to
  await wait(500);
  (await until(() => module('aiSettings'))).click();
  (await until(() => document.querySelector('.settings-nav__item[data-pane="storage"]'))).click();
  const button = await until(() => document.getElementById('mirrorChooseFolder'));
  document.title = 'picking';
  button.click();
  const label = await until(() => {
    const t = document.getElementById('mirrorPathLabel')?.textContent ?? '';
    return t && !t.startsWith('未设置') ? t : null;
  }, 60000);
  module('novelBody').click();
  await until(() => document.getElementById('novelBodyModule'));
  const first = await until(() => document.querySelector('.novel-chapter-row .novel-chapter-main'));
  first.click();
  await wait(300);
  const ta = await until(() => document.getElementById('novelBodyTextarea'));
  ta.focus();
  ta.value = TYPED;
  ta.dispatchEvent(new InputEvent('input', { bubbles: true, inputType: 'insertText', data: TYPED }));
  await wait(2500); // autosave, then the mirror's write
  document.title = `written ${label}`;
  await until(() => window.__mirrorEdited, 60000);
  const items = [...document.querySelectorAll('.novel-chapter-row .novel-chapter-main')];
  items[items.length - 1].click();
  await wait(800);
  document.querySelectorAll('.novel-chapter-row .novel-chapter-main')[0].click();
  await until(() => document.getElementById('novelBodyTextarea')?.value.includes('外部编辑'), 15000).catch(() => null);
  const shown = document.getElementById('novelBodyTextarea').value;
  document.title = `adopted ${shown.includes('外部编辑') ? 'yes' : 'no'} ${JSON.stringify(shown)}`;
  await wait(2500); // the adopted text stays (nothing writes the old text back)
  const kept = document.getElementById('novelBodyTextarea').value;
  document.title = `kept ${kept === shown ? 'yes' : 'no'} ${JSON.stringify(kept)}`;
}

// mirror.sh presses F9 once it has edited the chapter's file.
window.addEventListener('keydown', (e) => { if (e.key === 'F9') window.__mirrorEdited = true; });
run().catch((e) => { document.title = `probe failed ${e && e.message}`; });

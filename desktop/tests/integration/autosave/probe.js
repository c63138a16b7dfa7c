// Loaded beside the real page by autosave_crash.sh: opens the first project's first chapter,
// reports how many "a" the chapter holds ("ready <n>", or "damaged <n>" when anything else was
// added to the seed line), puts the caret at the end, then reports every keystroke it sees
// ("typed <k> <epoch ms>") through the window title, which the host writes to its automation log.
const SEED = '雪夜。';
const wait = (ms) => new Promise((r) => setTimeout(r, ms));
async function until(find, ms = 60000) {
  const end = Date.now() + ms;
  for (;;) {
    const found = find();
    if (found) return found;
    if (Date.now() > end) throw new Error('timed out');
    await wait(50);
  }
}

async function run() {
  const card = await until(() => !document.getElementById('vellamBootSplash') && document.querySelector('.project-card'));
  card.click();
  await until(() => document.getElementById('novelBodyModule'));
  let ta = document.getElementById('novelBodyTextarea');
  if (!ta) {
    document.getElementById('novelNewChapterBtn').click();
    ta = await until(() => document.getElementById('novelBodyTextarea'));
    ta.focus();
    ta.value = SEED;
    ta.dispatchEvent(new Event('input', { bubbles: true }));
    await wait(1500); // saved by the editor's own autosave before the first crash
  }
  const text = ta.value;
  const typed = text.startsWith(SEED) ? text.slice(SEED.length) : null;
  const clean = typed !== null && /^a*$/.test(typed);
  document.title = `${clean ? 'ready' : 'damaged'} ${clean ? typed.length : text.length}`;
  ta.focus();
  ta.setSelectionRange(text.length, text.length);
  let count = 0;
  ta.addEventListener('input', () => { document.title = `typed ${++count} ${Date.now()}`; });
}

run().catch((e) => { document.title = `probe failed ${e && e.message}`; });

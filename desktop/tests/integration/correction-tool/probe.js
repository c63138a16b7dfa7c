// Loaded beside the real page by correction_tool.sh, in every window (each runs its own copy of
// the page); each window reports through its title ("title <label> <phase> <json>" in the
// automation log). window.PROBE holds the service address and the writer's session token.
//   studio       signs in with the token, makes a project with one chapter, presses 纠错; once the
//                tool has located and applied a finding, reports the text, undoes, reports again,
//                then opens 起名 and asks for names
//   tool-correct runs the analysis, reports the cards, clicks the second card (locate), then
//                修改 on the first
const host = window.__VELLAM_HOST__;
const label = host?.label ?? 'none';
const TEXT = '　　林渊拜入青山门,随师父修习剑术。\n　　他门都来了，他门都笑了。';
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
// The title stays long enough that the host sees it even when the machine is busy (two quick
// changes may reach it as one).
async function say(text) {
  const keep = document.title;
  document.title = text;
  await wait(400);
  document.title = keep;
}
function typeInto(el, value) {
  el.value = value;
  el.dispatchEvent(new Event('input', { bubbles: true }));
}

async function studio() {
  if (localStorage.getItem('vellam_user_token') !== window.PROBE.token) {
    localStorage.setItem('vellam_api_base', `${window.PROBE.service}/`);
    localStorage.setItem('vellam_user_token', window.PROBE.token);
    location.reload();
    return;
  }
  await until(() => !byId('vellamBootSplash') && byId('pmNewProjectBtn'));
  await until(() => byId('pmUserSession'));
  byId('pmNewProjectBtn').click();
  const name = await until(() => byId('coverEditorName') ?? document.querySelector('#vellamAppDialog input'));
  typeInto(name, '青山记');
  if (name.id === 'coverEditorName') document.querySelector('.cover-editor__ok').click();
  else name.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
  await until(() => byId('novelBodyModule'));
  if (!byId('novelBodyTextarea')) byId('novelNewChapterBtn').click();
  const ta = await until(() => byId('novelBodyTextarea'));
  ta.focus();
  ta.value = TEXT;
  ta.dispatchEvent(new InputEvent('input', { bubbles: true, inputType: 'insertFromPaste' }));
  await wait(1200);
  (await until(() => byId('headCorrectBtn'))).click();
  let open = false;
  for (let i = 0; i < 100 && !open; i += 1) {
    open = await host.invoke('correct_tool_is_open', {});
    if (!open) await wait(100);
  }
  await say(`opened ${JSON.stringify({ open })}`);

  // the tool locates the second 他门, then applies the first finding
  await until(() => ta.selectionStart === 27 && ta.selectionEnd === 29, 60000);
  await until(() => ta.value !== TEXT, 30000);
  await wait(300);
  await say(`applied ${JSON.stringify({ text: ta.value, located: [27, 29] })}`);
  await wait(3000);
  byId('novelUndoBtn').click();
  await wait(300);
  await say(`undone ${JSON.stringify({ text: ta.value })}`);

  byId('headNamingBtn').click();
  await until(() => byId('namingFloatWindow') && !byId('namingFloatWindow').hidden);
  byId('namingGenerateBtn').click();
  await until(() => document.querySelector('#namingResults .nm-card'), 30000);
  const cards = [...document.querySelectorAll('#namingResults .nm-card')].map((c) => c.textContent);
  await say(`named ${JSON.stringify({ cards })}`);
}

async function tool() {
  const run = await until(() => { const b = byId('novelCorrectRunBtn'); return b && !b.disabled && b; }, 60000);
  run.click();
  await until(() => document.querySelector('.ct-card'), 60000);
  await wait(300);
  await say(`cards ${JSON.stringify({
    status: byId('novelCorrectStatus').textContent.trim(),
    cards: [...document.querySelectorAll('.ct-card')].map((c) => c.querySelector('.ct-reason').textContent),
  })}`);
  await wait(3000);
  document.querySelector('.ct-card[data-index="1"]').click();
  await until(() => document.querySelector('.ct-card[data-index="1"].is-active'));
  await wait(1000);
  document.querySelector('.ct-card[data-index="0"] .ct-apply').click();
  await until(() => document.querySelector('.ct-card[data-index="0"] .ct-applied'));
  await say(`fixed ${JSON.stringify({ applied: document.querySelectorAll('.ct-applied').length })}`);
}

const runs = { studio, 'tool-correct': tool };
(runs[label] ?? (() => Promise.resolve()))().catch((e) => say(`probe failed ${e && e.message}`));

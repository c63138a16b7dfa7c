// Loaded beside the real page by backups.sh (first start): opens the first project, writes a
// chapter, goes back to the project list (a backup on leaving the workspace) and waits until the
// project's backup list shows it, then opens the project again and writes more; the script then
// closes the window (a backup on close). Reports through the window title (the automation log).
import { backupRequestsOfThePage, openBackupRecords, until, wait } from './common.js';

async function write(text) {
  await until(() => document.getElementById('novelBodyModule'));
  let ta = document.getElementById('novelBodyTextarea');
  if (!ta) {
    document.getElementById('novelNewChapterBtn').click();
    ta = await until(() => document.getElementById('novelBodyTextarea'));
  }
  ta.focus();
  ta.value = text;
  ta.dispatchEvent(new Event('input', { bubbles: true }));
  await wait(1500);
}

async function run() {
  const card = await until(() => !document.getElementById('vellamBootSplash') && document.querySelector('.project-card'));
  card.click();
  await write('第一次备份的正文');
  document.querySelector('[data-module="backToProjects"]').click();
  const again = await until(() => document.querySelector('#projectManager:not([hidden]) .project-card'));
  await openBackupRecords(again);
  await until(() => document.querySelectorAll('#backupList .backup-row').length === 1, 30000);
  document.querySelector('#projectBackupBackdrop .export-novel-close').click();
  again.click();
  await write('第二次备份的正文');
  document.title = `edited ${backupRequestsOfThePage()}`;
}

run().catch((e) => { document.title = `probe failed ${e && e.message}`; });

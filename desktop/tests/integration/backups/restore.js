// Loaded beside the real page by backups.sh (second start): restores the newest backup of the
// first project as a copy through its 备份记录 and reports the copy's chapter text, and how many
// backup requests this page made itself (the encoding worker's are not among them).
import { backupRequestsOfThePage, openBackupRecords, until, wait } from './common.js';

async function run() {
  const card = await until(() => !document.getElementById('vellamBootSplash') && document.querySelector('.project-card'));
  await openBackupRecords(card);
  const rows = await until(() => {
    const found = document.querySelectorAll('#backupList .backup-row');
    return found.length ? found : null;
  });
  document.title = `listed ${rows.length}`;
  await wait(100);
  rows[0].querySelector('[data-action="restore"]').click();
  (await until(() => document.querySelector('.vellam-app-dialog__ok'))).click();
  const copy = await until(() => [...document.querySelectorAll('.project-card')].find((c) => (c.getAttribute('aria-label') || '').includes('（副本）')));
  document.querySelector('#projectBackupBackdrop .export-novel-close')?.click();
  copy.click();
  await until(() => document.getElementById('novelBodyModule'));
  const row = await until(() => document.getElementById('novelBodyTextarea') || document.querySelector('.novel-chapter-row'));
  if (row.id !== 'novelBodyTextarea') row.querySelector('.novel-chapter-main').click();
  const ta = await until(() => document.getElementById('novelBodyTextarea'));
  document.title = `restored ${backupRequestsOfThePage()} ${JSON.stringify(ta.value)}`;
}

run().catch((e) => { document.title = `probe failed ${e && e.message}`; });

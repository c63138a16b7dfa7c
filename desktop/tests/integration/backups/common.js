// Shared by the backup probes: waiting, and a count of the backup requests this page's own
// thread makes (the encoding worker's fetch is not this one).
export const wait = (ms) => new Promise((r) => setTimeout(r, ms));
export async function until(find, ms = 60000) {
  const end = Date.now() + ms;
  for (;;) {
    const found = await find();
    if (found) return found;
    if (Date.now() > end) throw new Error('timed out');
    await wait(50);
  }
}

let pageRequests = 0;
const pageFetch = window.fetch;
window.fetch = (input, init) => {
  if (String(input instanceof Request ? input.url : input).includes('/__host/backups/')) pageRequests += 1;
  return pageFetch(input, init);
};
export const backupRequestsOfThePage = () => pageRequests;

/** On the project list: opens the first project's 备份记录. */
export async function openBackupRecords(card) {
  card.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, clientX: 200, clientY: 200 }));
  const item = await until(() => [...document.querySelectorAll('.vellam-context-menu__item')].find((b) => b.textContent.includes('备份记录')));
  item.click();
}

// The project list as the page stored it in IndexedDB, for browser tests that check or change
// storage behind the page's back. The list is kept as records (an index, each project's fields,
// its chapters in packs); a database the page has not yet moved over still holds the single JSON
// record `vellam_projects_v2`. Both are read here into the plain list the page works with.

/** Runs in the page: resolves to { layout: 'records' | 'single' | 'none', projects }. */
export function readLibraryInPage() {
  return new Promise((resolve, reject) => {
    const open = indexedDB.open('vellam_store_v1');
    open.onerror = () => reject(open.error);
    open.onsuccess = () => {
      const db = open.result;
      const kv = db.transaction('kv').objectStore('kv');
      const range = IDBKeyRange.bound('vellam_', 'vellam_\uffff');
      const keys = kv.getAllKeys(range);
      const values = kv.getAll(range);
      values.onerror = () => reject(values.error);
      values.onsuccess = () => {
        db.close();
        const all = new Map(keys.result.map((k, i) => [String(k), values.result[i]]));
        const index = all.get('vellam_library_v3');
        if (!index) {
          const single = all.get('vellam_projects_v2');
          resolve(single === undefined ? { layout: 'none', projects: [] } : { layout: 'single', projects: JSON.parse(single) });
          return;
        }
        const projects = index.projects.map(({ id }) => {
          const pre = `vellam_p3:${encodeURIComponent(id)}:`;
          const shape = all.get(`${pre}h.shape`);
          const entries = new Map();
          for (const [key, value] of all) {
            if (!key.startsWith(`${pre}e:`)) continue;
            for (const e of value.entries) {
              const entry = JSON.parse(e.m);
              if (typeof e.c === 'string') entry.content = e.c;
              entries.set(e.n, entry);
            }
          }
          const project = {};
          for (const field of shape.keys) {
            project[field] = field === 'outlines' && shape.entries
              ? shape.entries.map((n) => entries.get(n))
              : JSON.parse(all.get(`${pre}h:${field}`));
          }
          return project;
        });
        resolve({ layout: 'records', projects });
      };
    };
  });
}

/** The stored project list (plain records, in list order). */
export async function readStoredProjects(page) {
  return (await page.evaluate(readLibraryInPage)).projects;
}

/**
 * Changes the stored project named `name` behind the page's back: `edit` (a function of the
 * project, run in the page) may change any field but `outlines`. Reload the page afterwards.
 */
export async function editStoredProject(page, name, edit) {
  await page.evaluate(async ({ read, name, edit }) => {
    const library = await (0, eval)(`(${read})`)();
    const project = library.projects.find((p) => p.name === name);
    if (!project) throw new Error(`no stored project ${name}`);
    const before = new Map(Object.keys(project).map((k) => [k, JSON.stringify(project[k])]));
    (0, eval)(`(${edit})`)(project);
    await new Promise((resolve, reject) => {
      const open = indexedDB.open('vellam_store_v1');
      open.onerror = () => reject(open.error);
      open.onsuccess = () => {
        const db = open.result;
        const tx = db.transaction('kv', 'readwrite');
        const kv = tx.objectStore('kv');
        if (library.layout === 'single') {
          kv.put(JSON.stringify(library.projects), 'vellam_projects_v2');
        } else {
          const pre = `vellam_p3:${encodeURIComponent(project.id)}:`;
          for (const [field, text] of before) {
            if (field === 'outlines') continue;
            const now = JSON.stringify(project[field]);
            if (now !== text) kv.put(now, `${pre}h:${field}`);
          }
        }
        tx.oncomplete = () => { db.close(); resolve(); };
        tx.onerror = () => reject(tx.error);
      };
    });
  }, { read: readLibraryInPage.toString(), name, edit: edit.toString() });
}

/** Runs `work(kv)` on the page's key-value store in one transaction (readwrite unless `mode` says). */
function withKvInPage({ mode, op, args }) {
  return new Promise((resolve, reject) => {
    const open = indexedDB.open('vellam_store_v1');
    open.onerror = () => reject(open.error);
    open.onsuccess = () => {
      const db = open.result;
      const tx = db.transaction('kv', mode);
      const kv = tx.objectStore('kv');
      let result;
      if (op === 'replace') {
        kv.clear();
        for (const [key, value] of args) kv.put(value, key);
      } else {
        const all = kv.getAll();
        all.onsuccess = () => { result = all.result; };
      }
      tx.oncomplete = () => { db.close(); resolve(result); };
      tx.onerror = () => reject(tx.error);
    };
  });
}

/** Empties the stored library and puts `entries` ([key, value] pairs) in its place. Reload afterwards. */
export function replaceStoredValues(page, entries) {
  return page.evaluate(withKvInPage, { mode: 'readwrite', op: 'replace', args: entries });
}

/** Every value the store holds, in key order. */
export function storedValues(page) {
  return page.evaluate(withKvInPage, { mode: 'readonly', op: 'all', args: null });
}

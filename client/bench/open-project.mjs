// Shared set-up of the module benchmarks: the built page served on loopback, headless Chromium
// with a profile of its own, a library holding one generated project, and that project opened.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { launch, serve } from '../tests/e2e/harness.mjs';
import { replaceStoredValues } from '../tests/e2e/stored-library.mjs';

export const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
export const fmt = (n) => n.toFixed(1).padStart(8);

/**
 * Opens `project` (its card found by `cardText`) and waits for `ready` (a selector of the
 * workspace). Returns the page and `close()`, which ends browser and server.
 */
export async function openBenchProject({ name, project, cardText, ready = '#novelBodyModule' }) {
  const server = await serve();
  const browser = await launch({ userDataDir: fs.mkdtempSync(path.join(os.tmpdir(), `vellam-${name}-bench-`)) });
  const close = async () => {
    await browser.close();
    await server.close();
  };
  try {
    const page = await browser.context.newPage();
    const boot = async () => {
      await page.goto(`${server.url}/index.html`);
      await page.waitForSelector('#vellamBootSplash', { state: 'detached', timeout: 30000 });
    };
    await boot();
    // An emptied library holding only the single-record list: the page moves it over at boot.
    await replaceStoredValues(page, [['vellam_projects_v2', JSON.stringify([project])]]);
    await boot();
    await page.locator('.project-card', { hasText: cardText }).click();
    await page.waitForSelector(ready);
    return { page, close };
  } catch (e) {
    await close();
    throw e;
  }
}

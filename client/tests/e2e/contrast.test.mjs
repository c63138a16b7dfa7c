// Readability of every theme in Chromium: each screen (project manager, sign-in and sign-up, retreat,
// manuscript, dialogs, menus, settings, skill-tree panels, the theme view) is brought up once, then
// every preset, a dark and a light custom theme and the night preset over a background picture are
// switched in the page, and every visible text, typed value and icon is measured against the
// colours really behind it (see contrast-probe.mjs). Body text needs 4.5:1, large text and icons
// 3:1; dialogs and menus must be opaque.
// The measurements go to contrast-report.json in the screenshot folder.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { browserSuite } from './harness.mjs';
import { measureScreen } from './contrast-probe.mjs';
import { editStoredProject } from './stored-library.mjs';

const THEMES = [
  { name: 'parchment', bg: 'parchment' },
  { name: 'white', bg: 'white' },
  { name: 'sage', bg: 'sage' },
  { name: 'dusk', bg: 'dusk' },
  // a dark custom canvas under a light sidebar colour
  { name: 'custom-dark', bg: 'custom', custom: { canvasFrom: '#2a2f3a', canvasTo: '#1c2029' }, chrome: '#e6e0d4' },
  // a light custom canvas with a white card and a dark blue sidebar
  { name: 'custom-light', bg: 'custom', custom: { canvasFrom: '#fbf3e4', canvasTo: '#efe2c8' }, card: '#ffffff', chrome: '#2b3a4a' },
  // translucent panels over a picture (made in the page before the first switch)
  { name: 'dusk-picture', bg: 'dusk', picture: true },
];
/** Themes whose every screen is also saved as a screenshot ($VELLAM_CONTRAST_SHOTS: names, comma-separated). */
const SHOT_THEMES = new Set((process.env.VELLAM_CONTRAST_SHOTS || 'dusk,white').split(','));

/** Panels that must hide what lies behind them. */
const OPAQUE_PANELS = [
  '.vellam-app-dialog__panel', '.vellam-context-menu', '.user-auth', '.cover-editor', '.export-novel-panel',
  '.novel-body-popover', '.novel-retreat-dialog', '.skilltree-tree-menu__panel', '.skilltree-info', '.pm-user-popover',
];

const suite = browserSuite({ name: 'contrast', persistent: false });
const NO_MOTION = '*, *::before, *::after { transition: none !important; animation: none !important; }';
let page;
let picture; // data URL of the background picture
const results = [];
const opacityFaults = [];

before(async () => {
  await suite.ready;
  page = suite.page;
  // the service is unreachable: sign-in attempts end in an error line
  await page.addInitScript(() => localStorage.setItem('vellam_api_base', 'http://127.0.0.1:9'));
});

after(() => {
  fs.writeFileSync(path.join(suite.shots, 'contrast-report.json'), JSON.stringify({ seeThrough: opacityFaults, pairs: results }, null, 1));
});

/** Applies a theme the way a change made in another window arrives, and waits for it. */
async function switchTheme(t) {
  await page.evaluate(async ({ theme, picture }) => {
    const keys = ['vellam_theme_custom', 'vellam_theme_card_override', 'vellam_theme_chrome', 'vellam_theme_bg_image', 'vellam_theme_transparency'];
    for (const k of keys) localStorage.removeItem(k);
    localStorage.setItem('vellam_theme_bg', theme.bg);
    if (theme.custom) localStorage.setItem('vellam_theme_custom', JSON.stringify(theme.custom));
    if (theme.card) localStorage.setItem('vellam_theme_card_override', theme.card);
    if (theme.chrome) localStorage.setItem('vellam_theme_chrome', theme.chrome);
    if (theme.picture) {
      localStorage.setItem('vellam_theme_bg_image', picture);
      localStorage.setItem('vellam_theme_transparency', 'true');
    }
    const applied = new Promise((resolve) => window.addEventListener('vellam:theme-bg', resolve, { once: true }));
    window.dispatchEvent(new StorageEvent('storage', { key: null }));
    await applied;
    const img = document.querySelector('#vlThemeBgHost img');
    if (theme.picture && img) await img.decode().catch(() => {});
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
  }, { theme: t, picture });
  if (t.picture) assert.ok(await page.evaluate(() => document.documentElement.classList.contains('vl-theme-has-bg')), 'the picture is shown');
}

/** Panels from OPAQUE_PANELS on screen whose background lets the page behind show through. */
function seeThroughPanels(selectors) {
  const opaque = (el) => {
    const cs = getComputedStyle(el);
    const a = (c) => {
      const m = /rgba?\(([^)]*)\)/.exec(c) ?? /color\(srgb ([^)]*)\)/.exec(c);
      if (!m) return 1;
      const p = m[1].split(/[\s,/]+/).filter(Boolean);
      return p.length > 3 ? Number(p[3]) : 1;
    };
    if (a(cs.backgroundColor) >= 0.999) return true;
    const stops = cs.backgroundImage.match(/rgba?\([^)]*\)|color\(srgb[^)]*\)/g) ?? [];
    return stops.length > 0 && stops.every((s) => a(s) >= 0.999);
  };
  return selectors.flatMap((s) => [...document.querySelectorAll(s)])
    .filter((el) => el.checkVisibility() && !opaque(el))
    .map((el) => `${el.className} ${getComputedStyle(el).backgroundColor} ${getComputedStyle(el).backgroundImage}`);
}

/** Measures the screen as it is now under every theme. */
async function checkScreen(screen) {
  await page.mouse.move(1, 859);
  for (const t of THEMES) {
    await switchTheme(t);
    for (const r of await measureScreen(page)) results.push({ theme: t.name, screen, ...r });
    for (const p of await page.evaluate(seeThroughPanels, OPAQUE_PANELS)) opacityFaults.push(`${t.name} ${screen}: ${p}`);
    if (SHOT_THEMES.has(t.name)) {
      await page.screenshot({ path: path.join(suite.shots, `contrast-${screen}-${t.name}.jpg`), type: 'jpeg', quality: 80 });
    }
  }
}

const failures = () => results.filter((r) => r.ratio < r.need - 0.005);
const line = (r) => `${r.ratio.toFixed(2)} ${r.ratio < r.need - 0.005 ? "<" : ">="} ${r.need}  ${r.theme.padEnd(12)} ${r.screen.padEnd(16)} ${r.fg} on ${r.bg}  ${r.where}  「${r.text}」`;

async function answerPrompt(text) {
  await page.fill('#vellamAppDialog input', text);
  await page.press('#vellamAppDialog input', 'Enter');
  await page.waitForSelector('#vellamAppDialog', { state: 'hidden' });
}

describe('every theme is readable on every screen', () => {
  before(async () => {
    await suite.boot();
    // motion only delays the final look
    await page.addStyleTag({ content: NO_MOTION });
    // a landscape-like picture: dark hills under a pale sky with a warm band
    picture = await page.evaluate(() => {
      const c = document.createElement('canvas');
      c.width = 480;
      c.height = 300;
      const g = c.getContext('2d');
      const sky = g.createLinearGradient(0, 0, 0, 300);
      sky.addColorStop(0, '#8fb3c9');
      sky.addColorStop(0.5, '#d9b38c');
      sky.addColorStop(1, '#2e3b2c');
      g.fillStyle = sky;
      g.fillRect(0, 0, 480, 300);
      g.fillStyle = '#3d4f3a';
      g.beginPath();
      g.moveTo(0, 220);
      g.quadraticCurveTo(140, 120, 260, 200);
      g.quadraticCurveTo(380, 150, 480, 210);
      g.lineTo(480, 300);
      g.lineTo(0, 300);
      g.fill();
      return c.toDataURL('image/png');
    });
  });

  it('project manager, its card menu, sign-in and sign-up', async () => {
    await suite.createProject('长夜行');
    await page.click('.sidebar-item[data-module="backToProjects"]');
    await page.waitForSelector('#projectManager:not([hidden])');
    await checkScreen('project-manager');

    await page.locator('.project-card').first().click({ button: 'right' });
    await page.waitForSelector('.vellam-context-menu');
    await checkScreen('card-menu');
    await page.keyboard.press('Escape');

    await page.click('#pmAuthLoginBtn');
    await page.waitForSelector('#pmAuthOverlay .user-auth');
    await page.fill('#userAuthAccount', 'writer@example.cn');
    await page.fill('#userAuthPassword', 'secret-pass');
    await page.click('#userAuthSubmitBtn');
    await page.waitForSelector('#userAuthStatus.is-error');
    await checkScreen('sign-in');

    await page.click('#userAuthRegisterBtn');
    await page.fill('#userRegNickname', '青山');
    await page.fill('#userRegAccount', 'writer@example.cn');
    await page.fill('#userRegPassword', 'secret-pass');
    await page.fill('#userRegConfirm', 'secret-pass');
    await page.fill('#userRegCode', '123456');
    await page.click('#userRegSubmitBtn');
    await page.waitForSelector('#userAuthStatus.is-error');
    await checkScreen('sign-up');
    await page.click('#pmAuthOverlayCloseBtn');
  });

  it('manuscript with volumes, badges, typed text, its menus and dialogs', async () => {
    await suite.openProject('长夜行');
    await page.click('#novelNewChapterBtn');
    await page.click('#novelBodyTextarea');
    await page.keyboard.type('山门外落了一夜的雪，小沙弥推开门，看见石阶上蹲着一只灰猫。');
    await page.click('#novelNewChapterBtn');
    await page.click('#novelNewVolumeBtn');
    await answerPrompt('第二卷');
    await page.locator('.novel-volume-header', { hasText: '第二卷' }).click();
    await page.locator('.novel-chapter-row').first().click();
    await page.waitForTimeout(600); // the autosave copies the text and the badges follow
    await checkScreen('manuscript');

    await page.locator('.novel-chapter-row').first().click({ button: 'right' });
    await page.waitForSelector('.vellam-context-menu');
    await checkScreen('chapter-menu');
    await page.keyboard.press('Escape');

    await page.click('#novelNewVolumeBtn');
    await page.fill('#vellamAppDialog input', '第三卷 · 风雪');
    await checkScreen('prompt-dialog');
    await page.keyboard.press('Escape');
    await page.waitForSelector('#vellamAppDialog', { state: 'hidden' });

    await page.click('#exportNovelBtn');
    await page.waitForSelector('.export-novel-panel');
    await checkScreen('export-dialog');
    await page.click('.export-novel-close');

    await page.click('#novelFocusBtn');
    await page.waitForSelector('#novelRetreatDialog');
    await page.fill('#rtSingleInput', '40');
    await checkScreen('retreat-dialog');
    await page.click('#rtStart');
    await page.waitForSelector('#novelRetreatHud:not([hidden])');
    await checkScreen('retreat');
    await page.keyboard.press('Control+Shift+Alt+KeyQ');
    await page.waitForSelector('#novelRetreatHud', { state: 'hidden' });
  });

  it('settings panes and the danger confirm', async () => {
    await page.click('.sidebar-item[data-module="aiSettings"]');
    await checkScreen('settings-general');
    await page.click('.settings-nav__item:has-text("存储")');
    await checkScreen('settings-storage');
    await page.click('.settings-card .vl-btn:has-text("清理缓存")');
    await page.waitForSelector('#vellamAppDialog:not([hidden])');
    await checkScreen('confirm-dialog');
    await page.keyboard.press('Escape');
    await page.click('.settings-nav__item:has-text("关于我们")');
    await checkScreen('settings-about');
  });

  it('skill-tree panels', async () => {
    await page.click('.sidebar-item[data-module="skillTree"]');
    await page.waitForSelector('#skillTreeAddRootBtn:not([disabled])', { timeout: 10000 });
    await page.click('#skillTreeMenuBtn');
    await page.click('.skilltree-tree-menu__templates [data-template="classic-tree"]');
    await answerPrompt('剑诀');
    await page.click('#skillTreeMenuBtn');
    await page.waitForSelector('#skillTreeMenuPanel');
    await checkScreen('skilltree-menu');
    await page.click('#skillTreeMenuBtn');
    // select the card nearest the middle of the stage
    const box = await page.locator('#skillTreeCanvas').boundingBox();
    for (const [fx, fy] of [[0.5, 0.5], [0.5, 0.3], [0.5, 0.7], [0.35, 0.5], [0.65, 0.5]]) {
      await page.mouse.click(box.x + box.width * fx, box.y + box.height * fy);
      if (await page.isVisible('#skillTreeInfoPanel')) break;
    }
    await page.waitForSelector('#skillTreeInfoPanel:not([hidden])');
    await checkScreen('skilltree-info');

    // an assistant draft waits in the drawer (drafts arrive in storage; the page reads them at start)
    await page.waitForTimeout(900);
    await editStoredProject(page, '长夜行', (p) => {
      const t = p.skillTrees.find((x) => x.id === p.currentSkillTreeId);
      t.nodes.push({ id: 'draft-1', name: '御剑术', status: 'draft', source: 'xiaoqi_summary', description: '以气御剑' });
    });
    await page.reload();
    await page.waitForSelector('#vellamBootSplash', { state: 'detached', timeout: 10000 });
    await page.addStyleTag({ content: NO_MOTION });
    await suite.openProject('长夜行');
    await page.click('.sidebar-item[data-module="skillTree"]');
    await page.waitForSelector('#skillTreeDrafts');
    await checkScreen('skilltree-drafts');
  });

  it('the theme view', async () => {
    await page.click('.sidebar-item[data-module="themeBackground"]');
    await page.waitForSelector('.vl-theme-view');
    await checkScreen('theme-view');
  });

  it('finds no unreadable pair and no see-through dialog or menu', () => {
    const fails = failures().sort((a, b) => a.ratio - b.ratio);
    const measured = results.length;
    console.log(`measured ${measured} text/background pairs over ${THEMES.length} themes`);
    const worst = [...results].sort((a, b) => a.ratio / a.need - b.ratio / b.need).slice(0, 12);
    console.log(`worst pairs:\n${worst.map(line).join('\n')}`);
    assert.ok(measured > 500, 'the screens were measured');
    const seeThrough = [...new Set(opacityFaults)];
    assert.ok(fails.length === 0 && seeThrough.length === 0,
      `${fails.length} unreadable pairs:\n${fails.slice(0, 80).map(line).join('\n')}\n`
      + `${seeThrough.length} see-through dialogs or menus:\n${seeThrough.slice(0, 20).join('\n')}`);
  });
});

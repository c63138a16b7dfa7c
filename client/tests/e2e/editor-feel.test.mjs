// How the body editor feels while writing, in Chromium: the first paragraph's indent, the reading
// line over the caret's row (also in a long text, after a long paste and far caret moves), the
// list's count after undo and redo, and undo steps that keep pastes and paragraphs apart however
// fast they come.
import { before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { browserSuite } from './harness.mjs';

const suite = browserSuite({ name: 'editor-feel' });
let page;
before(async () => {
  await suite.ready;
  ({ page } = suite);
  await suite.browser.context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: suite.server.url });
});

const editorText = () => page.inputValue('#novelBodyTextarea');
const openCount = () => page.textContent('.novel-chapter-row.is-open .novel-chapter-count');

async function paste(text) {
  await page.evaluate((t) => navigator.clipboard.writeText(t), text);
  await page.keyboard.press('Control+v');
}

/** Where the reading line lies against row `index` of the text area (each paragraph takes one row). */
function bandAgainstRow(index) {
  return page.evaluate((index) => {
    const ta = document.getElementById('novelBodyTextarea');
    const band = document.getElementById('novelCurrentLineHighlight');
    const cs = getComputedStyle(ta);
    const t = ta.getBoundingClientRect();
    const b = band.getBoundingClientRect();
    // Rows are laid out in Chromium's layout unit (1/64 px); the rounding adds up over thousands
    // of rows.
    const row = Math.round(parseFloat(cs.lineHeight) * 64) / 64;
    const rowTop = t.top + ta.clientTop + parseFloat(cs.paddingTop) + index * row - ta.scrollTop;
    return { hidden: band.hidden, bandTop: b.top, bandBottom: b.bottom, rowTop, rowBottom: rowTop + row };
  }, index);
}

async function assertBandOnRow(index) {
  const geo = await bandAgainstRow(index);
  assert.equal(geo.hidden, false);
  assert.ok(geo.bandTop <= geo.rowTop + 1 && geo.bandBottom >= geo.rowBottom - 1, `row ${index}: ${JSON.stringify(geo)}`);
  const centreOffset = (geo.bandTop + geo.bandBottom) / 2 - (geo.rowTop + geo.rowBottom) / 2;
  assert.ok(Math.abs(centreOffset) <= 2, `row ${index}: ${JSON.stringify(geo)}`);
}

/** Puts the caret at the end of paragraph `index` and lets the editor follow it (key-up, glide). */
async function caretToParagraph(index) {
  await page.evaluate((index) => {
    const ta = document.getElementById('novelBodyTextarea');
    const lines = ta.value.split('\n');
    const at = lines.slice(0, index + 1).join('\n').length;
    ta.focus();
    ta.setSelectionRange(at, at);
  }, index);
  await page.keyboard.press('End');
  await page.waitForTimeout(700);
}

describe('the body editor while writing', () => {
  it('indents the first typed paragraph of an empty chapter and leaves an untouched one empty', async () => {
    await suite.boot();
    await suite.createProject('落笔');
    await page.click('#novelNewChapterBtn');
    await page.click('#novelNewChapterBtn');
    await page.click('.novel-chapter-row >> nth=0');
    assert.equal(await editorText(), '');
    await page.click('#novelBodyTextarea');
    await page.keyboard.type('天色将晚。');
    assert.equal(await editorText(), '　　天色将晚。');
    await page.waitForTimeout(600);
    const counts = await page.$$eval('.novel-chapter-count', (els) => els.map((e) => e.textContent));
    assert.deepEqual(counts, ['7', '0']);
  });

  it('keeps each paste and each new paragraph an undo step of its own, and the count follows', async () => {
    await page.click('#novelBodyTextarea');
    await page.keyboard.press('Control+End');
    // Pastes and a paragraph typed without any pause long enough for the timed checkpoint.
    await paste('甲乙丙');
    await page.keyboard.press('Enter');
    await page.keyboard.type('丁戊');
    await paste('己庚');
    assert.equal(await editorText(), '　　天色将晚。甲乙丙\n　　丁戊己庚');
    await page.keyboard.press('Control+z');
    assert.equal(await editorText(), '　　天色将晚。甲乙丙\n　　丁戊');
    assert.equal(await openCount(), String('　　天色将晚。甲乙丙\n　　丁戊'.length));
    await page.keyboard.press('Control+z');
    assert.equal(await editorText(), '　　天色将晚。甲乙丙');
    await page.keyboard.press('Control+z');
    assert.equal(await editorText(), '　　天色将晚。');
    assert.equal(await openCount(), '7');
    await page.keyboard.press('Control+y');
    assert.equal(await editorText(), '　　天色将晚。甲乙丙');
    assert.equal(await openCount(), '10');
  });

  it('lays the reading line over the caret\'s row', async () => {
    await page.click('#novelBodyTextarea');
    await page.keyboard.press('Control+End');
    for (const line of ['风停了。', '雪还在下。']) {
      await page.keyboard.press('Enter');
      await page.keyboard.type(line);
    }
    await page.waitForTimeout(100);
    // Short paragraphs take one row each: the caret's row is the last, whatever the font.
    const geo = await page.evaluate(() => {
      const ta = document.getElementById('novelBodyTextarea');
      const band = document.getElementById('novelCurrentLineHighlight');
      const cs = getComputedStyle(ta);
      const t = ta.getBoundingClientRect();
      const b = band.getBoundingClientRect();
      const row = parseFloat(cs.lineHeight);
      const index = ta.value.split('\n').length - 1;
      const rowTop = t.top + ta.clientTop + parseFloat(cs.paddingTop) + index * row - ta.scrollTop;
      return { hidden: band.hidden, bandTop: b.top, bandBottom: b.bottom, rowTop, rowBottom: rowTop + row };
    });
    assert.equal(geo.hidden, false);
    assert.ok(geo.bandTop <= geo.rowTop + 1 && geo.bandBottom >= geo.rowBottom - 1, JSON.stringify(geo));
    const centreOffset = (geo.bandTop + geo.bandBottom) / 2 - (geo.rowTop + geo.rowBottom) / 2;
    assert.ok(Math.abs(centreOffset) <= 2, JSON.stringify(geo));
    await page.screenshot({ path: path.join(suite.shots, 'editor-reading-line.png') });
  });

  it('keeps the reading line on the caret\'s row after a long paste, caret moves and a new paragraph', async () => {
    await suite.boot();
    await suite.createProject('长卷');
    await page.click('#novelNewChapterBtn');
    await page.click('#novelBodyTextarea');
    // A blank first row, blank rows between, about 17,000 characters: more than one block of the
    // editor's measuring copy, each paragraph a single row.
    const paragraphs = ['', ...Array.from({ length: 2400 }, (_, i) => (i % 7 === 3 ? '' : `第${i + 1}段文字。`))];
    const text = paragraphs.join('\n');
    await paste(text);
    await page.waitForTimeout(800);
    assert.equal(await editorText(), text);
    await assertBandOnRow(paragraphs.length - 1);

    for (const index of [1, 1500, 700]) {
      await caretToParagraph(index);
      await assertBandOnRow(index);
    }

    await page.keyboard.press('Enter');
    await page.keyboard.type('新');
    await page.waitForTimeout(700);
    await assertBandOnRow(701);
    const lines = (await editorText()).split('\n');
    assert.equal(lines[701], '　　新');
    assert.equal(lines.length, paragraphs.length + 1);
    await page.screenshot({ path: path.join(suite.shots, 'editor-long-text.png') });

    // The new paragraph, then the paste, each undone in one step.
    await page.keyboard.press('Control+z');
    assert.equal(await editorText(), text);
    await page.keyboard.press('Control+z');
    assert.equal(await editorText(), '');
  });
});

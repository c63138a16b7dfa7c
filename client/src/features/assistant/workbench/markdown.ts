/**
 * The assistant's Markdown, rendered straight into lit-html templates: model text only ever lands
 * in text bindings, so it is escaped by construction and no HTML string is built from it. Covers
 * what the assistant writes: headings, label lines of character summaries, name headings, lists,
 * quotations, rules, paragraphs, and inline code, bold and italic (an unfinished bold of a
 * streaming answer still renders).
 */
import { html, nothing, type TemplateResult } from 'lit-html';

export const LABEL_WORDS = [
  '能力表现', '成长线', '待补充', '定位', '动机', '关系', '归属', '势力', '阵营', '门派', '组织', '身份', '能力', '技能', '特长',
];
const LABEL_ALT = LABEL_WORDS.join('|');
const LABEL_LINE = new RegExp(`^(?:[-*]\\s+)?(?:\\*\\*)?(${LABEL_ALT})(?:\\*\\*)?\\s*[：:]\\s*(?:\\*\\*)?\\s*(.*)$`);
const NAME_LINE = /^(?:#{1,4}\s*)?(?:\*\*)?([\u4e00-\u9fff·•]{2,14})(?:\*\*)?$/;
const HEADING = /^(#{1,4})\s+(.+?)\s*#*\s*$/;
const BOLD_HEADING = /^\*\*\s*(#{1,4}\s+.+?)\s*\*\*$/;
const BULLET = /^\s*[-*]\s+(.*)$/;
const ORDERED = /^\s*\d+[.)]\s+(.*)$/;
const QUOTE = /^\s*>\s?(.*)$/;
const RULE = /^\s*(?:-{3,}|\*{3,}|_{3,})\s*$/;

type Inline = TemplateResult | string;

const INLINE = [
  { re: /\*\*\*([^*]+?)\*\*\*/, wrap: (t: Inline[]) => html`<strong><em>${t}</em></strong>` },
  { re: /\*\*(.+?)\*\*/, wrap: (t: Inline[]) => html`<strong>${t}</strong>` },
  { re: /(?<!\*)\*(?![\s*])([^*]+?)(?<![\s*])\*(?!\*)/, wrap: (t: Inline[]) => html`<em>${t}</em>` },
  { re: /(?<![\p{L}\p{N}_])_(?!\s)([^_]+?)(?<!\s)_(?![\p{L}\p{N}_])/u, wrap: (t: Inline[]) => html`<em>${t}</em>` },
];

function emphasis(text: string, streaming: boolean): Inline[] {
  if (streaming && text.includes('**')) {
    // an answer still arriving: every "**" toggles bold, so an unclosed one already shows
    const parts = text.split('**');
    return parts.flatMap((p, i) => (i % 2 === 1 ? [html`<strong>${emphasis(p, false)}</strong>`] : emphasis(p, false)));
  }
  const out: Inline[] = [];
  let rest = text;
  while (rest) {
    let best: { m: RegExpExecArray; wrap: (t: Inline[]) => TemplateResult } | null = null;
    for (const rule of INLINE) {
      const m = rule.re.exec(rest);
      if (m && (!best || m.index < best.m.index)) best = { m, wrap: rule.wrap };
    }
    if (!best) {
      out.push(rest);
      break;
    }
    if (best.m.index > 0) out.push(rest.slice(0, best.m.index));
    out.push(best.wrap(emphasis(best.m[1], false)));
    rest = rest.slice(best.m.index + best.m[0].length);
  }
  return out;
}

/** Inline Markdown of one run of text: `code` spans, then bold and italic. */
export function inline(text: string, streaming = false): Inline[] {
  const out: Inline[] = [];
  const parts = text.split(/(`[^`\n]+`)/);
  // while streaming, bold toggles across the code spans too: count "**" over the plain parts only
  for (const part of parts) {
    if (part.length > 2 && part.startsWith('`') && part.endsWith('`')) out.push(html`<code>${part.slice(1, -1)}</code>`);
    else if (part) out.push(...emphasis(part, streaming));
  }
  return out;
}

const isLabelLine = (line: string): boolean => LABEL_LINE.test(line.trim());

/**
 * Renders the assistant's Markdown line by line into a template. `streaming` renders an
 * unfinished bold as bold.
 */
export function renderAssistantMarkdown(text: string, opts: { streaming?: boolean } = {}): TemplateResult {
  const streaming = opts.streaming === true;
  const lines = text.replace(/\r\n?/g, '\n').split('\n');
  const blocks: TemplateResult[] = [];
  let para: string[] = [];
  const flush = () => {
    if (para.length) blocks.push(html`<p>${inline(para.join(' '), streaming)}</p>`);
    para = [];
  };
  const run = (i: number, re: RegExp): [string[], number] => {
    const items: string[] = [];
    while (i < lines.length) {
      const m = re.exec(lines[i]);
      if (!m) break;
      items.push(m[1]);
      i += 1;
    }
    return [items, i];
  };
  let i = 0;
  while (i < lines.length) {
    let line = lines[i].trim();
    const wrapped = BOLD_HEADING.exec(line);
    if (wrapped) line = wrapped[1];
    if (!line) {
      flush();
      i += 1;
      continue;
    }
    const heading = HEADING.exec(line);
    const next = lines[i + 1]?.trim() ?? '';
    const name = NAME_LINE.exec(line);
    if (name && isLabelLine(next)) {
      flush();
      blocks.push(html`<div class="xq-md__name">${name[1]}</div>`);
      i += 1;
      continue;
    }
    if (heading) {
      flush();
      const body = inline(heading[2], streaming);
      const level = heading[1].length;
      blocks.push(level === 1 ? html`<h1>${body}</h1>` : level === 2 ? html`<h2>${body}</h2>` : level === 3 ? html`<h3>${body}</h3>` : html`<h4>${body}</h4>`);
      i += 1;
      continue;
    }
    const label = LABEL_LINE.exec(line);
    if (label) {
      flush();
      blocks.push(html`<div class="xq-md__label-line"><span class="xq-md__label">${label[1]}</span><span class="xq-md__value">${inline(label[2].replace(/\*\*$/, ''), streaming)}</span></div>`);
      i += 1;
      continue;
    }
    if (RULE.test(line)) {
      flush();
      blocks.push(html`<hr>`);
      i += 1;
      continue;
    }
    let items: string[];
    if (BULLET.test(line)) {
      flush();
      [items, i] = run(i, BULLET);
      blocks.push(html`<ul>${items.map((t) => html`<li>${inline(t, streaming)}</li>`)}</ul>`);
      continue;
    }
    if (ORDERED.test(line)) {
      flush();
      const start = Number(/^\s*(\d+)/.exec(line)?.[1] ?? 1);
      [items, i] = run(i, ORDERED);
      blocks.push(html`<ol start=${start > 1 ? String(start) : nothing}>${items.map((t) => html`<li>${inline(t, streaming)}</li>`)}</ol>`);
      continue;
    }
    if (QUOTE.test(line)) {
      flush();
      [items, i] = run(i, QUOTE);
      blocks.push(html`<blockquote>${inline(items.join(' ').trim(), streaming)}</blockquote>`);
      continue;
    }
    para.push(line);
    i += 1;
  }
  flush();
  return html`<div class="xq-md">${blocks}</div>`;
}

/**
 * Lays out an induction summary for reading: a label (定位：, 动机：…) that follows other text on
 * its line starts a new line, a "## " / "### " heading inside a line gets a blank line before it,
 * and runs of three or more line breaks become two.
 */
export function layoutSummary(text: string): string {
  return text
    .replace(/\r\n?/g, '\n')
    .replace(new RegExp(`([^\\n\\s])[ \\t]*((?:\\*\\*)?(?:${LABEL_ALT})(?:\\*\\*)?[：:])`, 'g'), '$1\n$2')
    .replace(/([^\n#])[ \t]*(#{2,3} )/g, '$1\n\n$2')
    .replace(/\n{3,}/g, '\n\n');
}

// Cleaning a model's answer before the writer sees it: `stripMeta` removes leaked thinking
// (marker blocks and the planning paragraphs the prompt's own vocabulary gives away), and
// `cleanAnswer` removes pasted source material, code fences and trailing JSON payloads.

const META_BLOCK = /<!--\s*小栖(?:思考|推理)\s*-->[\s\S]*?<!--\s*\/小栖(?:思考|推理)\s*-->/gi;
const META_TAG = /<!--\s*\/?小栖(?:思考|推理)\s*-->/gi;
const HEADING_LINE = /^#{1,3}\s+/m;

/** Whether a text is the model's planning rather than an answer. */
export function isMeta(text: string): boolean {
  const t = text.trim();
  if (!t) return false;
  if (/^(?:推理链|主查询|主修改)\s*[:：]/.test(t)) return true;
  if (/^用户要求/.test(t) && /归纳|建档|整理|角色卡/.test(t)) return true;
  if (t.includes('→') && /主查询|归纳|提取|对照|合并|去重|写入目标|已有条目/.test(t)) return true;
  if (/^(?:关键角色分析|本轮为角色卡归纳|本次归纳范围|按两阶段规则)\s*[:：]/.test(t) || t.startsWith('需对照【写入目标区')) return true;
  return /^\d+\.\s+\*\*[^*]+\*\*[：:]/m.test(t) && /索引|新建|合并|正式姓名|待补充/.test(t);
}

const paragraphsOf = (text: string): string[] => text.split(/\n[ \t]*\n/).filter((p) => p.trim());

/** Every paragraph is planning (a single meta opening line does not make a whole answer meta). */
const allMeta = (text: string): boolean => {
  const paragraphs = paragraphsOf(text);
  return paragraphs.length > 0 && paragraphs.every(isMeta);
};

export function stripMeta(text: string): string {
  let t = String(text ?? '').replace(/\r\n/g, '\n').trim();
  t = t.replace(META_BLOCK, '').replace(META_TAG, '').trim();
  const heading = HEADING_LINE.exec(t);
  if (heading && heading.index > 0 && allMeta(t.slice(0, heading.index))) return t.slice(heading.index).trim();
  if (!heading && allMeta(t)) return '';
  const paragraphs = paragraphsOf(t);
  while (paragraphs.length > 1 && isMeta(paragraphs[0])) paragraphs.shift();
  return paragraphs.join('\n\n').trim();
}

export const MSG_CHECK_ECHO = '（回答校验返回异常，请重新生成。）';
export const MSG_SOURCES_ONLY = '（本次返回以资料摘录为主，未能整理成直接回答。请点击「重新生成」或缩小资料范围后重试。）';

const SOURCE_LINE = [
  /^-\s*\[(?:设定|角色|细纲|大纲|正文|关系|地标|章节摘要|资料包)/,
  /^---\s*资料包\s+\d+/,
  /^（以下为(?:本地检索|相关项目)/,
  /^（未命中关键词/,
  /^【思考过程】/,
];
const PACK_HEADER = /^---\s*资料包\s+\d+/;
const ANSWER_START = /^(?:根据|以下|关于|综上|从【|从项目|就项目|就【)/;
const PAYLOAD_KEYS = ['characters', 'settings', 'skills', 'main_outlines', 'detail_outlines', 'outlines', 'relations'];
const PAYLOAD_TAIL = /\n+\s*\{\s*"(?:characters|settings|skills|main_outlines|detail_outlines|relations)"\s*:[\s\S]*$/;

const isSourceLine = (line: string): boolean => SOURCE_LINE.some((re) => re.test(line.trim()));

/** Drops leading blank and source lines; when nothing is left, falls back on an answer-like line. */
function dropLeadingSources(text: string): string {
  const lines = text.split('\n');
  let i = 0;
  while (i < lines.length && (!lines[i].trim() || isSourceLine(lines[i]))) i++;
  const rest = lines.slice(i).join('\n').trim();
  if (rest) return rest;
  const start = lines.findIndex((l) => ANSWER_START.test(l.trim()));
  return start >= 0 ? lines.slice(start).join('\n').trim() : text;
}

/** Cuts a trailing JSON object that carries induction payload keys. */
function cutPayloadTail(text: string): string {
  const trimmed = text.trimEnd();
  if (trimmed.endsWith('}')) {
    for (let i = trimmed.indexOf('{'); i >= 0; i = trimmed.indexOf('{', i + 1)) {
      let parsed: unknown;
      try {
        parsed = JSON.parse(trimmed.slice(i));
      } catch {
        continue;
      }
      if (parsed && typeof parsed === 'object' && !Array.isArray(parsed) && PAYLOAD_KEYS.some((k) => k in (parsed as object))) {
        return trimmed.slice(0, i);
      }
      break;
    }
  }
  return text.replace(PAYLOAD_TAIL, '');
}

export function cleanAnswer(reply: string, sources = ''): string {
  let t = String(reply ?? '').replace(/\r\n/g, '\n').trim();
  // 1. One fenced block around everything; a checker's verdict echoed as the answer.
  const fenced = /^```[^\n]*\n([\s\S]*?)\n?```$/.exec(t);
  if (fenced && !fenced[1].includes('```')) t = fenced[1].trim();
  if (t.startsWith('{"ok":')) return MSG_CHECK_ECHO;
  // 2. A leading thinking paragraph.
  if (t.startsWith('【思考过程】')) {
    const gap = t.search(/\n[ \t]*\n/);
    t = gap >= 0 ? t.slice(gap).trim() : '';
  }
  // 3. Leading source lines.
  const beforeSources = t;
  t = dropLeadingSources(t);
  // 4. The material pasted back at the start (checked before step 3 too: the material's own lead
  //    lines are source lines, and dropping them first would hide the paste).
  const src = String(sources ?? '').replace(/\r\n/g, '\n').trim();
  if (src) {
    const prefix = src.slice(0, 320);
    const pasted = [beforeSources, t].find((c) => c === src || c.startsWith(prefix));
    if (pasted !== undefined) t = pasted === src ? '' : dropLeadingSources(pasted.slice(prefix.length).trim());
  }
  // 5. A reply that is mostly material.
  const lines = t.split('\n').filter((l) => l.trim());
  if (lines.length >= 5) {
    const sourceCount = lines.filter(isSourceLine).length;
    const hasHeader = lines.some((l) => PACK_HEADER.test(l.trim()));
    if (sourceCount / lines.length >= 0.72 || (hasHeader && sourceCount / lines.length >= 0.5)) {
      const others = lines.filter((l) => !isSourceLine(l) && !l.trim().startsWith('本包无相关内容'));
      const kept = others.join('\n');
      t = kept.trim().length >= 12 ? kept : MSG_SOURCES_ONLY;
    }
  }
  // 6. Code blocks and trailing payloads.
  t = t.replace(/```[\s\S]*?```/g, '').replace(/```[\s\S]*$/, '');
  t = cutPayloadTail(t);
  return t.replace(/\n{3,}/g, '\n\n').trim();
}

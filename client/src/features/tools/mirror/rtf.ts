/**
 * RTF chapter files (the `doc` format). Written with every non-ASCII character as a Unicode
 * escape (`\uN?`), so the file is plain ASCII that any reader takes; read back either exactly
 * (a file that starts with our own header) or generically: destinations skipped, `\uN` and
 * runs of `\'hh` bytes decoded (in the file's code page, GBK by default for Chinese files).
 */

export const RTF_HEADER = '{\\rtf1\\ansi\\ansicpg936\\uc1\\deff0{\\fonttbl{\\f0\\fnil\\fcharset134 Microsoft YaHei;}}';

function escapeRtf(line: string): string {
  let out = '';
  for (let i = 0; i < line.length; i += 1) {
    const c = line.charCodeAt(i);
    const ch = line[i];
    if (ch === '\\' || ch === '{' || ch === '}') out += `\\${ch}`;
    else if (ch === '\t') out += '\\tab ';
    else if (c >= 0x20 && c < 0x7f) out += ch;
    else out += `\\u${c > 32767 ? c - 65536 : c}?`;
  }
  return out;
}

/** The text as RTF: one `\pard … \par` per non-empty line, a bare `\par` per empty line. */
export function textToRtf(text: string): string {
  const lines = text.replace(/\r\n?/g, '\n').split('\n');
  const items = lines.map((line) => (line ? `\\pard ${escapeRtf(line)}\\par` : '\\par'));
  return `${RTF_HEADER}\n${items.join('\n')}\n}`;
}

/** Groups whose text is not part of the document. */
const SKIPPED_DESTINATIONS = new Set([
  'fonttbl', 'colortbl', 'stylesheet', 'info', 'pict', 'header', 'headerl', 'headerr', 'headerf', 'footer', 'footerl',
  'footerr', 'footerf', 'footnote', 'listtable', 'listoverridetable', 'revtbl', 'rsidtbl', 'generator', 'xmlnstbl',
  'themedata', 'colorschememapping', 'latentstyles', 'datastore', 'object', 'field', 'fldinst', 'bkmkstart', 'bkmkend',
  'pgdsctbl', 'mmathPr', 'shp', 'shpinst', 'nonshppict', 'blipuid', 'userprops', 'docvar', 'template', 'filetbl',
]);

const CODEPAGES: Record<number, string> = { 936: 'gbk', 54936: 'gb18030', 950: 'big5', 65001: 'utf-8', 1252: 'windows-1252', 932: 'shift_jis' };

function decoderFor(codepage: number): TextDecoder {
  try {
    return new TextDecoder(CODEPAGES[codepage] ?? 'gbk');
  } catch {
    return new TextDecoder('gbk');
  }
}

/**
 * The text of an RTF document. `exact`: the file is our own, so `\pard ` starts a line, `\par`
 * ends one and the last line break goes; otherwise `\par`, `\pard` and `\line` are line breaks,
 * runs of three or more line breaks become two and the result is trimmed.
 */
export function rtfToText(rtf: string, exact = rtf.startsWith(RTF_HEADER)): string {
  let out = '';
  let bytes: number[] = [];
  let decoder = decoderFor(936);
  const flushBytes = () => {
    if (bytes.length) out += decoder.decode(new Uint8Array(bytes));
    bytes = [];
  };
  const emit = (s: string) => {
    flushBytes();
    out += s;
  };
  // per group: whether its text is skipped, and how many fallback characters follow \uN
  const stack: { skip: boolean; uc: number }[] = [];
  let skip = false;
  let uc = 1;
  let pendingSkip = 0;
  let groupStart = false;
  let i = 0;
  const n = rtf.length;
  while (i < n) {
    const ch = rtf[i];
    if (ch === '{') {
      stack.push({ skip, uc });
      groupStart = true;
      i += 1;
      continue;
    }
    if (ch === '}') {
      flushBytes();
      const prev = stack.pop();
      if (prev) ({ skip, uc } = prev);
      pendingSkip = 0;
      groupStart = false;
      i += 1;
      continue;
    }
    const atGroupStart = groupStart;
    groupStart = false;
    if (ch === '\r' || ch === '\n') {
      i += 1;
      continue;
    }
    if (ch !== '\\') {
      if (pendingSkip > 0) pendingSkip -= 1;
      else if (!skip) emit(ch);
      i += 1;
      continue;
    }
    const next = rtf[i + 1] ?? '';
    if (next === '\\' || next === '{' || next === '}') {
      if (pendingSkip > 0) pendingSkip -= 1;
      else if (!skip) emit(next);
      i += 2;
      continue;
    }
    if (next === "'") {
      const code = parseInt(rtf.slice(i + 2, i + 4), 16);
      i += 4;
      if (pendingSkip > 0) pendingSkip -= 1;
      else if (!skip && Number.isFinite(code)) bytes.push(code);
      continue;
    }
    if (next === '*') {
      if (atGroupStart || stack.length) skip = true;
      i += 2;
      continue;
    }
    if (next === '\r' || next === '\n') {
      if (!skip) emit('\n');
      i += 2;
      continue;
    }
    if (!/[a-zA-Z]/.test(next)) {
      // control symbols: \~ non-breaking space, \- \_ hyphens, others ignored
      if (!skip && pendingSkip === 0) {
        if (next === '~') emit('\u00a0');
        else if (next === '_') emit('-');
      }
      i += 2;
      continue;
    }
    let j = i + 1;
    while (j < n && /[a-zA-Z]/.test(rtf[j])) j += 1;
    const word = rtf.slice(i + 1, j);
    let k = j;
    if (rtf[k] === '-') k += 1;
    while (k < n && rtf[k] >= '0' && rtf[k] <= '9') k += 1;
    const param = k > j ? Number(rtf.slice(j, k)) : null;
    if (rtf[k] === ' ') k += 1;
    i = k;
    if (atGroupStart && SKIPPED_DESTINATIONS.has(word)) {
      skip = true;
      continue;
    }
    if (word === 'ansicpg' && param !== null) {
      flushBytes();
      decoder = decoderFor(param);
      continue;
    }
    if (word === 'uc' && param !== null) {
      uc = Math.max(0, param);
      continue;
    }
    if (word === 'bin' && param !== null) {
      i += Math.max(0, param);
      continue;
    }
    if (skip) continue;
    if (word === 'u' && param !== null) {
      emit(String.fromCharCode(param < 0 ? param + 65536 : param));
      pendingSkip = uc;
      continue;
    }
    pendingSkip = 0;
    if (word === 'par') emit('\n');
    else if (word === 'pard') {
      if (!exact) emit('\n');
    } else if (word === 'line') emit('\n');
    else if (word === 'tab') emit('\t');
    else if (word === 'emdash') emit('—');
    else if (word === 'endash') emit('–');
    else if (word === 'lquote') emit('‘');
    else if (word === 'rquote') emit('’');
    else if (word === 'ldblquote') emit('“');
    else if (word === 'rdblquote') emit('”');
    else if (word === 'bullet') emit('•');
  }
  flushBytes();
  if (exact) return out.endsWith('\n') ? out.slice(0, -1) : out;
  return out.replace(/\r\n?/g, '\n').replace(/\n{3,}/g, '\n\n').trim();
}

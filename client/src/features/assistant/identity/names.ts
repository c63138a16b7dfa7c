/**
 * Character names as the assistant's write-back meets them: cleaning, the classes of a name
 * (personal, descriptive, title, placeholder, junk), the key two spellings of one name share, the
 * name a text reveals and the preference between candidate names.
 */

export const COMPOUND_SURNAMES: readonly string[] = [
  '欧阳', '司马', '上官', '诸葛', '东方', '独孤', '南宫', '西门', '公孙', '慕容', '令狐', '皇甫', '长孙', '夏侯', '轩辕', '司空',
  '司徒', '完颜', '宇文', '尉迟', '呼延', '赫连', '澹台', '公冶', '宗政', '濮阳', '淳于', '单于', '太叔', '申屠', '仲孙', '钟离',
  '鲜于', '闾丘', '子车', '亓官', '司寇', '端木', '巫马',
];

const HONORIFICS_LISTED = [
  '大人', '殿下', '陛下', '王爷', '王妃', '公主', '太子', '世子', '公子', '小姐', '姑娘', '夫人', '先生', '老师', '师父', '师傅',
  '前辈', '师兄', '师姐', '师弟', '师妹', '叔叔', '阿姨', '伯伯', '爷爷', '奶奶', '道长', '真人', '掌门', '宗主', '教主', '帮主',
  '将军', '元帅', '老哥', '老弟', '兄弟', '姐妹', '大哥', '大姐', '二哥', '三哥', '四哥', '五哥', '君', '兄', '姐', '哥', '弟', '妹',
];
/** Tried longest first (stable within a length). */
export const HONORIFICS: readonly string[] = [...HONORIFICS_LISTED].sort((a, b) => b.length - a.length);

export const TITLES: readonly string[] = [
  '大主教', '宗主教', '大元帅', '大将军', '副教皇', '摄政王', '二王子', '三王子', '四王子', '五王子', '大王子', '小王子', '女教皇',
  '圣女', '教皇', '主教', '国王', '女王', '皇后', '皇帝', '女皇', '太子', '亲王', '郡主', '公主', '王子', '世子', '魔王', '魔神',
  '城主', '庄主', '掌门', '宗主', '教主', '帮主', '舵主', '岛主', '族长', '长老', '丞相', '宰相', '元帅', '将军', '统领', '队长',
  '团长', '首领', '头领', '先生', '女士',
];

const GENERIC_NOUNS = [
  '男子', '女子', '之人', '老者', '老头', '老太', '青年', '少年', '少女', '孩童', '小孩', '商人', '旅人', '行人', '剑客', '刀客',
  '武者', '修士', '道士', '僧人', '魔头', '强者', '客人',
];
const GENERIC_MODIFIERS = [
  '这', '那', '某', '一', '两', '三', '四', '五', '几', '白', '黑', '红', '紫', '青', '灰', '金', '银', '褐', '年轻', '中年', '老年',
  '蒙面', '戴帽', '披风', '白衣', '黑衣', '红衣', '紫袍', '青衣',
];
export const LABEL_WORDS: readonly string[] = ['亦称', '称谓', '待补充', '定位', '动机', '关系', '能力表现', '成长线', '所属', '能力'];

const Q = '[「『"“”]';
const NOT_Q = '[^」』"“”\\n，。；]';
const NAME_CHARS = '[\\u4e00-\\u9fa5A-Za-z·．.\\-\\s]';

/** Captures of other names a profile gives ("亦称", "外号", "本名为" …). */
export const ALIAS_PATTERNS: readonly RegExp[] = [
  `亦称${Q}?(${NOT_Q}+)`, `外号${Q}?(${NOT_Q}+)`, `昵称${Q}?(${NOT_Q}+)`, `又名${Q}?(${NOT_Q}+)`, `化名[为是]?${Q}?(${NOT_Q}+)`,
  `代称[为是]?${Q}?(${NOT_Q}+)`, `本名[为是]?${Q}?(${NOT_Q}+)`, `真名[为是]?${Q}?(${NOT_Q}+)`, `尊称[为是]?${Q}?(${NOT_Q}+)`,
  `姓名为${Q}?(${NOT_Q}+)`, `正文(?:中|里)?(?:称|呼|叫)[为是]?${Q}?(${NOT_Q}+)`, `(?:人称|绰号)[为是：:\\s]+${Q}?(${NOT_Q}+)`,
].map((p) => new RegExp(p, 'g'));

/**
 * Reveal patterns. The second one has no brackets around its capture, so prose can follow its
 * keywords ("随即离开", "正是他要找的人"): its captures are held to the shape of a name by
 * `plainRevealCapture`.
 */
const REVEAL_LABELLED = new RegExp(`(?:本名|真名|姓名|全名)[为是：:\\s]+${Q}?(${NAME_CHARS}{2,24})`);
const REVEAL_PLAIN = new RegExp(`(?:实为|原来是|正是|其实就是|即|乃是)(${Q})?(${NAME_CHARS}{2,24})`, 'g');
const REVEAL_BRACKETED = /即[「『"“”]([^」』"“”]{2,24})[」』"“”]/;
const SELF_NAMING: readonly RegExp[] = [
  new RegExp(`吾名(?:[为是：:\\s]+)?${Q}?(${NAME_CHARS}{2,24})`),
  new RegExp(`名叫${Q}?(${NAME_CHARS}{2,24})`),
  new RegExp(`(?:自称|唤作|名为|叫做)${Q}?(${NAME_CHARS}{2,24})`),
];
const DOTTED_NAMES = /[\u4e00-\u9fa5A-Za-z]{1,8}[·．.][\u4e00-\u9fa5A-Za-z·．.\-]{1,18}/g;
const ALIAS_LINE = /(?:亦称|又名|外号|昵称)[：:\s]+([^\n，。；]{2,24})/;

/** Words that 即 starts or ends ("随即", "即将"): never a reveal. */
const JI_BEFORE = '随立旋当便迅';
const JI_AFTER = '将使便刻可时日';
/** Characters of running prose that a bare name never holds. */
const PROSE_CHARS = /[了着过的地得在是也就都而又把被让给向从和与及他她它们这那要去来说道]/;

const BRACKETS_RE = /[「」『』【】[\]()（）]/g;
const DOT_RE = /[·．.]/;
const LATIN_RE = /[A-Za-z]/;
const REGNAL_RE = /[一二三四五六七八九十\d]+世$/;
const CJK_ONLY_RE = /^[\u4e00-\u9fa5]+$/;

const noSpace = (s: string) => s.replace(/\s+/g, '');

export function cleanName(raw: unknown): string {
  return String(raw ?? '')
    .trim()
    .replace(BRACKETS_RE, '')
    .replace(/^\s*吾名[为是：:\s]*/, '')
    .replace(/\s+/g, ' ')
    .trim();
}

export function stripLabelSuffix(raw: unknown): string {
  let s = cleanName(raw);
  if (s.includes('亦称')) {
    const parts = s.split(/[-—]*\s*亦称\s*[-—]*/).map((p) => p.trim()).filter(Boolean);
    s = parts.find((p) => isProperName(p)) ?? parts[0] ?? '';
  }
  for (const word of LABEL_WORDS) {
    if (s.endsWith(word) && s.length > word.length) s = s.slice(0, -word.length).trim();
  }
  s = s.replace(/待补充$/, '').trim();
  const colon = s.search(/[：:]/);
  if (colon >= 0) s = s.slice(0, colon);
  if (LABEL_WORDS.includes(noSpace(s))) return '';
  return cleanName(s);
}

/** The key two spellings of one name share: no brackets, dots or spaces, no honorific ending. */
export function nameKey(raw: unknown): string {
  const s = String(raw ?? '').trim().replace(BRACKETS_RE, '').replace(/[·•]/g, '').replace(/\s+/g, '');
  for (const h of HONORIFICS) {
    if (s.endsWith(h) && s.length - h.length >= 2) return s.slice(0, -h.length);
  }
  return s;
}

export function isDescriptiveName(raw: unknown): boolean {
  const s = noSpace(cleanName(raw));
  if (s.length < 2 || DOT_RE.test(s) || LATIN_RE.test(s) || REGNAL_RE.test(s)) return false;
  if (GENERIC_NOUNS.some((n) => s.endsWith(n) && s.length - n.length <= 5)) return true;
  if (GENERIC_MODIFIERS.some((m) => s.startsWith(m) && s.length - m.length <= 5)) return true;
  return /^[某这那][\u4e00-\u9fa5]{1,4}(人|客|者)$/.test(s);
}

/** The longest title the name starts with, when more than one character remains. */
export function titleSplit(raw: unknown): { titlePrefix: string; rest: string } | null {
  const s = noSpace(cleanName(raw));
  let best = '';
  for (const t of TITLES) if (s.startsWith(t) && t.length > best.length && s.length - t.length > 1) best = t;
  return best ? { titlePrefix: best, rest: s.slice(best.length) } : null;
}

function startingTitle(s: string): string {
  let best = '';
  for (const t of TITLES) if (s.startsWith(t) && t.length > best.length) best = t;
  return best;
}

export function isProperName(raw: unknown): boolean {
  const s = noSpace(cleanName(raw));
  if (s.length < 2 || isDescriptiveName(s)) return false;
  if (DOT_RE.test(s)) return s.length >= 3;
  if (LATIN_RE.test(s) || REGNAL_RE.test(s)) return true;
  if (CJK_ONLY_RE.test(s) && s.length <= 8) {
    // A bare title (二王子, 城主) names a position, not a person.
    if (TITLES.includes(s)) return false;
    const title = startingTitle(s);
    return !(title && s.length > title.length + 1);
  }
  return false;
}

export function isTitleName(raw: unknown): boolean {
  const s = noSpace(cleanName(raw));
  if (isDescriptiveName(s)) return false;
  if (TITLES.includes(s)) return true;
  const split = titleSplit(s);
  return split !== null && !isProperName(split.rest);
}

export function isPlaceholderName(raw: unknown): boolean {
  return !isProperName(raw) && (isDescriptiveName(raw) || isTitleName(raw));
}

const JUNK_STARTS = ['立即', '立刻', '马上', '于是', '随后', '接着', '刻出', '出发'];

export function isJunkName(raw: unknown): boolean {
  const s = noSpace(cleanName(raw));
  if (s.length < 2 || LABEL_WORDS.includes(s)) return true;
  if (s.endsWith('待补充')) {
    const rest = s.slice(0, -3);
    if (!rest || !isProperName(rest)) return true;
  }
  if (s.endsWith('亦称') || s.endsWith('称谓')) return true;
  if (!stripLabelSuffix(s)) return true;
  return s.length >= 10 && !DOT_RE.test(s) && !LATIN_RE.test(s) && JUNK_STARTS.some((w) => s.startsWith(w));
}

/** The surname part: the last part of a dotted name, else the compound surname, else the first character. */
export function surnamePart(raw: unknown): string {
  const s = noSpace(cleanName(raw));
  if (DOT_RE.test(s)) return s.split(/[·．.]/).filter(Boolean).at(-1) ?? '';
  const compound = COMPOUND_SURNAMES.find((c) => s.startsWith(c) && s.length > c.length);
  return compound ?? s.slice(0, 1);
}

/**
 * Whether a bracket-less reveal capture after `keyword` can be a name: 即 inside a word ("随即",
 * "即将") is no reveal, and the capture must have a name's shape (dotted or Latin, or two to four
 * characters without the particles of running prose).
 */
function plainRevealCapture(text: string, at: number, keyword: string, capture: string): boolean {
  if (keyword === '即') {
    if (at > 0 && JI_BEFORE.includes(text[at - 1])) return false;
    if (JI_AFTER.includes(capture[0])) return false;
  }
  const s = noSpace(capture);
  if (DOT_RE.test(s) || LATIN_RE.test(s)) return true;
  return s.length <= 4 && !PROSE_CHARS.test(s);
}

/** The captures of the reveal patterns in `text`, in pattern order. */
export function revealCaptures(text: string): string[] {
  const out: string[] = [];
  const labelled = REVEAL_LABELLED.exec(text);
  if (labelled) out.push(labelled[1]);
  for (const m of text.matchAll(REVEAL_PLAIN)) {
    const keyword = m[0].slice(0, m[0].length - m[2].length - (m[1]?.length ?? 0));
    // A capture directly after a bracket is bounded by the bracket; cut it there.
    const capture = m[1] ? m[2].split(/[」』"“”]/)[0] : cutAtClauseEnd(m[2]);
    if (m[1] || plainRevealCapture(text, m.index, keyword, capture)) out.push(capture);
  }
  const bracketed = REVEAL_BRACKETED.exec(text);
  if (bracketed) out.push(bracketed[1]);
  return out;
}

const cutAtClauseEnd = (s: string) => s.split(/\s{2,}|\n/)[0].trim();

/** Whether `text` reveals a personal name through a reveal pattern. */
export function hasRevealPattern(text: unknown): boolean {
  return revealCaptures(String(text ?? '')).some((c) => isProperName(stripLabelSuffix(c)));
}

/** The personal name a text reveals, or "". */
export function revealedName(text: unknown): string {
  const t = String(text ?? '');
  const captures = [...revealCaptures(t)];
  for (const re of SELF_NAMING) {
    const m = re.exec(t);
    if (m) captures.push(m[1]);
  }
  for (const c of captures) {
    const name = stripLabelSuffix(c);
    if (isProperName(name)) return name;
  }
  const alias = ALIAS_LINE.exec(t);
  if (alias) {
    const name = stripLabelSuffix(alias[1]);
    if (isProperName(name)) return name;
  }
  for (const m of t.matchAll(DOTTED_NAMES)) {
    const name = stripLabelSuffix(m[0]);
    if (isProperName(name)) return name;
  }
  return '';
}

export function dottedNames(text: unknown): string[] {
  return [...String(text ?? '').matchAll(DOTTED_NAMES)].map((m) => m[0]);
}

export function namePreference(raw: unknown, text: unknown): number {
  const name = stripLabelSuffix(raw);
  if (!name) return -9999;
  const t = String(text ?? '');
  let score: number;
  if (isProperName(name)) {
    score = 600 + (DOT_RE.test(name) ? 120 : 0) + (LATIN_RE.test(name) ? 60 : 0) + Math.min(name.length, 16);
  } else if (isDescriptiveName(name) || isTitleName(name)) {
    score = 80;
  } else {
    score = 200;
  }
  if (t.includes(name)) {
    score += 15;
    if (/本名|真名|姓名|吾名/.test(t)) score += 40;
  }
  return score;
}

export function bestName(candidates: readonly unknown[], text: unknown): string {
  const pool: string[] = [];
  for (const c of [revealedName(text), ...dottedNames(text), ...candidates]) {
    const s = stripLabelSuffix(c);
    if (s && !pool.includes(s)) pool.push(s);
  }
  let best = '';
  let bestScore = -Infinity;
  for (const name of pool) {
    const score = namePreference(name, text);
    if (score > bestScore) {
      best = name;
      bestScore = score;
    }
  }
  return best;
}

/**
 * Whether two personal names plainly belong to different people although they look alike: two
 * dotted names of one family, names that share an ending but not what comes before it, or a
 * short name inside a longer one with two or more characters more.
 */
export function differentPeople(a: unknown, b: unknown): boolean {
  if (!isProperName(a) || !isProperName(b)) return false;
  const ka = nameKey(a);
  const kb = nameKey(b);
  if (ka === kb) return false;
  const sa = noSpace(cleanName(a));
  const sb = noSpace(cleanName(b));
  if (DOT_RE.test(sa) && DOT_RE.test(sb) && surnamePart(sa) === surnamePart(sb)) return true;
  if (ka.length >= 4 && kb.length >= 4) {
    for (const n of [3, 4]) {
      if (ka.length > n && kb.length > n && ka.slice(-n) === kb.slice(-n) && ka.slice(0, -n) !== kb.slice(0, -n)) return true;
    }
  }
  const [short, long] = ka.length <= kb.length ? [ka, kb] : [kb, ka];
  return long.includes(short) && long.length - short.length >= 2 && short.length <= 4;
}

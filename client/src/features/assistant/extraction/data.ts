/**
 * The chapter analysis the model returns: the first balanced JSON object of the reply, read with
 * trailing commas removed, and its lists brought into one shape (every field a trimmed string,
 * items without their key field dropped).
 */

export interface ExtractedCharacter { name: string; affiliation: string; abilities: string; description: string }
export interface ExtractedSetting { title: string; content: string; parentTitle: string }
export interface ExtractedOutline { title: string; summary: string }
export interface ExtractedRelation { source: string; target: string; label: string }
export interface ExtractedLocation { name: string; description: string }

export interface ExtractionData {
  characters: ExtractedCharacter[];
  settings: ExtractedSetting[];
  main_outlines: ExtractedOutline[];
  detail_outlines: ExtractedOutline[];
  relations: ExtractedRelation[];
  locations: ExtractedLocation[];
}

export const MSG_NO_JSON = 'AI 未返回有效 JSON';
export const MSG_BAD_JSON = 'AI 返回的 JSON 无法解析';

/** The first balanced {…} of a text (braces inside strings ignored, escapes honoured), or null. */
export function firstJsonObject(text: string): string | null {
  const start = text.indexOf('{');
  if (start < 0) return null;
  let depth = 0;
  let inString = false;
  for (let i = start; i < text.length; i += 1) {
    const ch = text[i];
    if (inString) {
      if (ch === '\\') i += 1;
      else if (ch === '"') inString = false;
      continue;
    }
    if (ch === '"') inString = true;
    else if (ch === '{') depth += 1;
    else if (ch === '}') {
      depth -= 1;
      if (depth === 0) return text.slice(start, i + 1);
    }
  }
  return null;
}

/** Removes commas that stand before "]" or "}" outside strings. */
export function dropTrailingCommas(json: string): string {
  let out = '';
  let inString = false;
  for (let i = 0; i < json.length; i += 1) {
    const ch = json[i];
    if (inString) {
      out += ch;
      if (ch === '\\' && i + 1 < json.length) out += json[++i];
      else if (ch === '"') inString = false;
      continue;
    }
    if (ch === '"') inString = true;
    if (ch === ',') {
      let j = i + 1;
      while (j < json.length && /\s/.test(json[j])) j += 1;
      if (json[j] === ']' || json[j] === '}') continue;
    }
    out += ch;
  }
  return out;
}

const str = (v: unknown): string => (typeof v === 'string' ? v.trim() : typeof v === 'number' ? String(v) : '');

function list(v: unknown): Record<string, unknown>[] {
  return Array.isArray(v) ? v.filter((x): x is Record<string, unknown> => Boolean(x) && typeof x === 'object' && !Array.isArray(x)) : [];
}

/** The data of a parsed object, each list cleaned. */
export function normaliseExtraction(raw: unknown): ExtractionData {
  const o = (raw && typeof raw === 'object' ? raw : {}) as Record<string, unknown>;
  const outlines = (v: unknown) => list(v).map((x) => ({ title: str(x.title), summary: str(x.summary) })).filter((x) => x.title || x.summary);
  return {
    characters: list(o.characters)
      .map((x) => ({ name: str(x.name), affiliation: str(x.affiliation), abilities: str(x.abilities), description: str(x.description) }))
      .filter((x) => x.name),
    settings: list(o.settings)
      .map((x) => ({ title: str(x.title), content: str(x.content), parentTitle: str(x.parentTitle) || str(x.parent) }))
      .filter((x) => x.title),
    main_outlines: outlines(o.main_outlines),
    detail_outlines: outlines(o.detail_outlines),
    relations: list(o.relations)
      .map((x) => ({ source: str(x.source), target: str(x.target), label: str(x.label) }))
      .filter((x) => x.source && x.target),
    locations: list(o.locations).map((x) => ({ name: str(x.name), description: str(x.description) })).filter((x) => x.name),
  };
}

/** Reads a reply; throws an Error with the user-facing message when it holds no usable JSON. */
export function parseExtractionReply(reply: string): ExtractionData {
  const json = firstJsonObject(String(reply ?? ''));
  if (!json) throw new Error(MSG_NO_JSON);
  let parsed: unknown;
  try {
    parsed = JSON.parse(dropTrailingCommas(json));
  } catch {
    throw new Error(MSG_BAD_JSON);
  }
  return normaliseExtraction(parsed);
}

/**
 * The project file (".vellam"): a JSON envelope around the AES-256-GCM encryption of an inner
 * JSON document holding the project record.
 *
 *   envelope  { format: "vellam-project-file", version: 1, cipher: "AES-256-GCM", iv, ciphertext }
 *   inner     { format: "vellam-project", version: 1, exportedAt, app: "vellam", project }
 *
 * `iv` is Base64 of a random 12-byte nonce; `ciphertext` is Base64 of the GCM output (tag
 * appended, no additional data). Files not named ".vellam" are read as plain JSON: an inner
 * document or a bare project. Decoding never throws: it gives the project or a Chinese message.
 */
import { ensureSyncCode } from './ids';
import type { Project } from './types';
import { base64ToBytes, bytesToBase64 } from '../base64';
import { PROJECT_FILE_EXTENSION } from '../file-names';
import { projectFileKey } from './project-file-key';

export const PROJECT_FILE_MEDIA_TYPE = 'application/vnd.vellam.project+json';
export const ENVELOPE_FORMAT = 'vellam-project-file';
export const INNER_FORMAT = 'vellam-project';
const CIPHER = 'AES-256-GCM';
const NONCE_BYTES = 12;

export interface ProjectFileEnvelope {
  format: typeof ENVELOPE_FORMAT;
  version: 1;
  cipher: typeof CIPHER;
  iv: string;
  ciphertext: string;
}

export interface ProjectFileDocument {
  format: typeof INNER_FORMAT;
  version: 1;
  exportedAt: string;
  app: 'vellam';
  project: Record<string, unknown>;
}

export type DecodeResult = { ok: true; project: Record<string, unknown> } | { ok: false; message: string };

export const MSG_UNREADABLE = '无法读取项目文件，文件可能已损坏';
export const MSG_NOT_PROJECT_FILE = '不是有效的栖文项目文件';
export const MSG_INCOMPLETE = '项目文件结构不完整';
export const MSG_TAMPERED = '项目文件已损坏或不是栖文导出的文件';
export const MSG_DECRYPT_FAILED = '解密失败';
export const MSG_UNPARSABLE = '无法解析项目文件';
export const MSG_INVALID = '无效的项目文件';
export const MSG_MISSING_LISTS = '项目文件缺少大纲或栏目数据';
export const MSG_MISSING_NAME = '项目文件缺少作品名称';

const isRecord = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);

/** Encrypts a deep JSON copy of `project` (given a sync code when it lacks a valid one). */
export async function encodeProjectFile(project: Project | Record<string, unknown>, now: Date = new Date()): Promise<Uint8Array> {
  const copy = JSON.parse(JSON.stringify(project)) as Record<string, unknown>;
  ensureSyncCode(copy as Project);
  const inner: ProjectFileDocument = {
    format: INNER_FORMAT,
    version: 1,
    exportedAt: now.toISOString(),
    app: 'vellam',
    project: copy,
  };
  const nonce = crypto.getRandomValues(new Uint8Array(NONCE_BYTES));
  const plain = new TextEncoder().encode(JSON.stringify(inner));
  const sealed = new Uint8Array(await crypto.subtle.encrypt({ name: 'AES-GCM', iv: nonce }, await projectFileKey(), plain));
  const envelope: ProjectFileEnvelope = {
    format: ENVELOPE_FORMAT,
    version: 1,
    cipher: CIPHER,
    iv: bytesToBase64(nonce),
    ciphertext: bytesToBase64(sealed),
  };
  return new TextEncoder().encode(JSON.stringify(envelope));
}

/** A file the user picked: anything with a name and its bytes. */
export interface PickedProjectFile {
  name: string;
  arrayBuffer(): Promise<ArrayBuffer>;
}

export async function decodeProjectFile(file: PickedProjectFile): Promise<DecodeResult> {
  let bytes: Uint8Array;
  try {
    bytes = new Uint8Array(await file.arrayBuffer());
  } catch {
    return { ok: false, message: MSG_UNREADABLE };
  }
  return decodeProjectBytes(file.name, bytes);
}

export async function decodeProjectBytes(fileName: string, bytes: Uint8Array): Promise<DecodeResult> {
  if (fileName.toLowerCase().endsWith(PROJECT_FILE_EXTENSION)) return decodeEnvelope(bytes);
  const parsed = parseJson(bytes);
  return parsed.ok ? unwrap(parsed.value) : { ok: false, message: MSG_UNPARSABLE };
}

function parseJson(bytes: Uint8Array): { ok: true; value: unknown } | { ok: false } {
  try {
    return { ok: true, value: JSON.parse(new TextDecoder('utf-8', { fatal: false }).decode(bytes)) };
  } catch {
    return { ok: false };
  }
}

async function decodeEnvelope(bytes: Uint8Array): Promise<DecodeResult> {
  const parsed = parseJson(bytes);
  if (!parsed.ok) return { ok: false, message: MSG_UNREADABLE };
  const envelope = parsed.value;
  if (!isRecord(envelope) || envelope.format !== ENVELOPE_FORMAT) return { ok: false, message: MSG_NOT_PROJECT_FILE };
  if (typeof envelope.iv !== 'string' || typeof envelope.ciphertext !== 'string' || !envelope.iv || !envelope.ciphertext) {
    return { ok: false, message: MSG_INCOMPLETE };
  }
  const nonce = base64ToBytes(envelope.iv);
  const sealed = base64ToBytes(envelope.ciphertext);
  if (!nonce || !sealed || nonce.length === 0) return { ok: false, message: MSG_TAMPERED };
  let plain: ArrayBuffer;
  try {
    plain = await crypto.subtle.decrypt({ name: 'AES-GCM', iv: nonce }, await projectFileKey(), sealed);
  } catch (error) {
    // An authentication failure; checked by name, as the error class differs between realms.
    if ((error as { name?: unknown } | null)?.name === 'OperationError') return { ok: false, message: MSG_TAMPERED };
    const message = error instanceof Error && error.message ? error.message : MSG_DECRYPT_FAILED;
    return { ok: false, message };
  }
  const inner = parseJson(new Uint8Array(plain));
  return inner.ok ? unwrap(inner.value) : { ok: false, message: MSG_TAMPERED };
}

function unwrap(value: unknown): DecodeResult {
  if (!isRecord(value)) return { ok: false, message: MSG_INVALID };
  const project = value.format === INNER_FORMAT && value.project !== undefined ? value.project : value;
  return validateProject(project);
}

/** An object with `outlines` and `columns` lists and a non-empty trimmed `name`. */
export function validateProject(value: unknown): DecodeResult {
  if (!isRecord(value)) return { ok: false, message: MSG_INVALID };
  if (!Array.isArray(value.outlines) || !Array.isArray(value.columns)) return { ok: false, message: MSG_MISSING_LISTS };
  if (typeof value.name !== 'string' || !value.name.trim()) return { ok: false, message: MSG_MISSING_NAME };
  return { ok: true, project: value };
}

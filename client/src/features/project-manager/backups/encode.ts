/**
 * A project encoded as a project file for a backup, in a worker where the page can start one. The
 * page only writes the record's JSON text, in slices of a few milliseconds between which typing
 * goes on, and hands the text over (copying a string is cheap, where cloning a record of a
 * thousand chapters is not); the worker does the rest, on the desktop down to handing the file
 * to the host (`upload`: the URL of the host's backup route). Without workers (or when one fails
 * to start) the page encodes it itself and the caller sends it.
 */
import { bytesToBase64 } from '../../../core/base64';
import type { Project } from '../../../core/model';
import { serialiseInSlices, yieldToPage } from '../../../core/store/serialise';
import { encodeProjectFile } from '../../../core/model/project-file';
import type { UploadReply } from './targets';

export interface EncodedBackup {
  bytes: Uint8Array;
  /** Base64 of the bytes, when asked for (the host's command path takes it so). */
  base64?: string;
  /** The host's answer when the worker sent the file itself. */
  uploaded?: UploadReply;
}

export interface EncodeOptions {
  base64?: boolean;
  /** The URL of the host's backup route for this project. */
  upload?: string;
}

type Reply =
  | { id: number; base64Part: string }
  | { id: number; bytes: Uint8Array; uploaded?: UploadReply }
  | { id: number; error: string };

/** Characters per message of a text crossing to or from the worker. */
const PART_CHARS = 262_144;

let worker: Worker | null = null;
let workerBroken = false;
let seq = 0;
const waiting = new Map<number, { resolve: (r: EncodedBackup) => void; reject: (e: Error) => void; base64: string[] }>();

function startWorker(): Worker | null {
  if (workerBroken || typeof Worker === 'undefined') return null;
  if (worker) return worker;
  try {
    worker = new Worker(new URL('./encode.worker.ts', import.meta.url), { type: 'module' });
  } catch (e) {
    console.warn('[backups] 无法启动编码线程，改在页面内编码', e);
    workerBroken = true;
    return null;
  }
  worker.onmessage = (e: MessageEvent<Reply>) => {
    const job = waiting.get(e.data.id);
    if (!job) return;
    if ('base64Part' in e.data) {
      job.base64.push(e.data.base64Part);
      return;
    }
    waiting.delete(e.data.id);
    if ('error' in e.data) job.reject(new Error(e.data.error));
    else job.resolve({ bytes: e.data.bytes, base64: job.base64.length ? job.base64.join('') : undefined, uploaded: e.data.uploaded });
  };
  worker.onerror = (e) => {
    console.warn('[backups] 编码线程出错，改在页面内编码', e.message);
    e.preventDefault();
    workerBroken = true;
    worker?.terminate();
    worker = null;
    for (const job of waiting.values()) job.reject(new WorkerGone());
    waiting.clear();
  };
  return worker;
}

class WorkerGone extends Error {}

async function encodeHere(project: Project, base64: boolean): Promise<EncodedBackup> {
  const bytes = await encodeProjectFile(project);
  return { bytes, base64: base64 ? bytesToBase64(bytes) : undefined };
}

export async function encodeBackup(project: Project, options: EncodeOptions = {}): Promise<EncodedBackup> {
  const base64 = options.base64 === true;
  const w = startWorker();
  if (!w) return encodeHere(project, base64);
  const json = await serialiseInSlices([project], () => false);
  if (json === null) return encodeHere(project, base64);
  const id = ++seq;
  try {
    const result = new Promise<EncodedBackup>((resolve, reject) => {
      waiting.set(id, { resolve, reject, base64: [] });
    });
    for (let i = PART_CHARS; i < json.length; i += PART_CHARS) {
      w.postMessage({ id, part: json.slice(i - PART_CHARS, i), last: false });
      await yieldToPage();
    }
    const lastPart = json.slice(Math.floor(Math.max(0, json.length - 1) / PART_CHARS) * PART_CHARS);
    w.postMessage({ id, part: lastPart, last: true, base64, upload: options.upload });
    return await result;
  } catch (e) {
    waiting.delete(id);
    if (e instanceof WorkerGone || (e as { name?: string } | null)?.name === 'DataCloneError') return encodeHere(project, base64);
    throw e;
  }
}

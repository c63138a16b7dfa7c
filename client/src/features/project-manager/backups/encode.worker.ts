// Encodes a project as a project file off the page's main thread: the record is read back from
// its JSON text, then the inner document, the encryption and what goes to the host all happen
// here. On the desktop the worker hands the file to the host itself, as the body of a request to
// the host's backup route, and only the host's answer comes back; where that route is missing it
// makes the Base64 text for the command path instead. Texts cross in pieces (`part` messages), so
// no single message costs the page more than a moment to hand over or take in; the bytes travel
// back without a copy.
import { bytesToBase64 } from '../../../core/base64';
import { encodeProjectFile } from '../../../core/model/project-file';
import { postHostBytes } from '../../../platform/host-bytes';
import type { UploadReply } from './targets';

/** A piece of the JSON text of a one-item list holding the project; `last` starts the encoding. */
type EncodeRequest =
  | { id: number; part: string; last: false }
  | { id: number; part: string; last: true; base64: boolean; upload?: string };

const pending = new Map<number, string[]>();
const PART_CHARS = 262_144;
const post = (message: unknown, transfer: Transferable[] = []) => (self as unknown as Worker).postMessage(message, transfer);

/** The host's answer to the upload, or null when the route is not there (the page takes over). */
async function upload(url: string, bytes: Uint8Array): Promise<UploadReply | null> {
  const sent = await postHostBytes(url, bytes);
  if (sent.ok) return { ok: true, value: await sent.response.json() };
  return sent.unavailable ? null : { ok: false, error: sent.error };
}

self.onmessage = async (e: MessageEvent<EncodeRequest>) => {
  const request = e.data;
  const parts = pending.get(request.id) ?? [];
  parts.push(request.part);
  if (!request.last) {
    pending.set(request.id, parts);
    return;
  }
  pending.delete(request.id);
  const { id } = request;
  try {
    const [project] = JSON.parse(parts.join('')) as [Record<string, unknown>];
    const bytes = await encodeProjectFile(project);
    const uploaded = request.upload ? await upload(request.upload, bytes) : null;
    if (uploaded) {
      post({ id, bytes, uploaded }, [bytes.buffer]);
      return;
    }
    if (request.base64 && !request.upload) {
      const text = bytesToBase64(bytes);
      for (let i = 0; i < text.length; i += PART_CHARS) post({ id, base64Part: text.slice(i, i + PART_CHARS) });
    }
    post({ id, bytes }, [bytes.buffer]);
  } catch (error) {
    post({ id, error: error instanceof Error ? error.message : String(error) });
  }
};

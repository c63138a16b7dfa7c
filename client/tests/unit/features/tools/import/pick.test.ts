import { afterEach, describe, expect, it } from 'vitest';
import { DOCX_MIME, pickImportFolderFiles } from '../../../../../src/features/tools/import/pick';
import { skippedMessages, sortPickedFiles } from '../../../../../src/features/tools/import/pipeline';

const b64 = (text: string) => btoa(String.fromCharCode(...new TextEncoder().encode(text)));
const toast = () => document.getElementById('vellamAppToast')?.textContent ?? '';

function host(answer: () => unknown) {
  window.__VELLAM_HOST__ = { core: { invoke: async (cmd: string) => (cmd === 'import_pick_folder_files' ? answer() : null) } };
}

describe('folder pick through the desktop host', () => {
  afterEach(() => {
    delete window.__VELLAM_HOST__;
  });

  it('turns the host\'s files into browser files with their type by name', async () => {
    host(() => [{ name: '第1章.TXT', data_base64: b64('第一章') }, { name: '稿.docx', data_base64: b64('PK') }, { name: 'a.md', data_base64: '' }]);
    const files = (await pickImportFolderFiles()) as File[];
    expect(files.map((f) => [f.name, f.type, f.size])).toEqual([['第1章.TXT', 'text/plain', 9], ['稿.docx', DOCX_MIME, 2], ['a.md', 'text/markdown', 0]]);
    expect(new TextDecoder().decode(await files[0].arrayBuffer())).toBe('第一章');
  });

  it('names the files the host skipped for their size, so the import lists them', async () => {
    host(() => [{ name: '全本.txt', data_base64: '', skipped: true, size: 40 * 1024 * 1024 }, { name: '短.txt', data_base64: b64('短') }]);
    const files = (await pickImportFolderFiles())!;
    expect(files.map((f) => [f.name, f.size])).toEqual([['全本.txt', 40 * 1024 * 1024], ['短.txt', 3]]);
    expect(skippedMessages(sortPickedFiles(files))).toEqual(['已跳过 1 个超过 32MB 限制的文件：全本.txt']);
  });

  it('gives null for a cancel or an empty folder, and shows the host\'s error', async () => {
    host(() => null);
    expect(await pickImportFolderFiles()).toBeNull();
    host(() => []);
    expect(await pickImportFolderFiles()).toBeNull();
    host(() => { throw '所选文件夹内没有可用的 .txt、.md 或 .docx 文件'; });
    expect(await pickImportFolderFiles()).toBeNull();
    expect(toast()).toBe('所选文件夹内没有可用的 .txt、.md 或 .docx 文件');
  });
});

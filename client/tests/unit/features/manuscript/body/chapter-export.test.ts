import { describe, expect, it } from 'vitest';
import type { HostResult } from '../../../../../src/platform/bridge';
import {
  buildMergedText, ExportSelection, saveExportFile, type ExportFile, type ExportSaveEnv,
} from '../../../../../src/features/manuscript/body/chapter-export';
import { chapter } from './fixtures';

const text = (file: ExportFile) => (file.ok ? new TextDecoder().decode(file.bytes) : file.message);

describe('merged export with chapter titles', () => {
  it('puts each title and a blank line before its text; titles start after a blank line', () => {
    const chapters = [chapter('第1章 起', '甲'), chapter('', ''), chapter('', '乙\n'), chapter('终章', '丙')];
    const selection = new ExportSelection(chapters);
    const titled = buildMergedText('书', chapters, (c) => selection.titleOf(c.id));
    expect(text(titled)).toBe('第1章 起\n\n甲\n\n第3章\n\n乙\n\n终章\n\n丙');
    // without the option the plain merge stays as it was
    expect(text(buildMergedText('书', chapters))).toBe('甲乙\n丙');
    expect(buildMergedText('书', [chapters[1]], () => '第2章')).toEqual({ ok: false, message: '所选章节均无正文' });
  });
});

describe('saving an export', () => {
  const file = { ok: true as const, fileName: '书_正文.txt', bytes: new TextEncoder().encode('甲'), mimeType: 'text/plain' };

  async function save(desktop: boolean, host: HostResult<unknown>) {
    const events: string[] = [];
    const env: ExportSaveEnv = {
      isDesktop: desktop,
      hostSave: async (fileName, data) => { events.push(`host ${fileName} ${data}`); return host; },
      download: (f) => events.push(`download ${f.fileName}`),
      toast: (t, kind) => events.push(`${kind} ${t}`),
    };
    return { result: await saveExportFile(file, env), events };
  }

  const cases: [string, boolean, HostResult<unknown>, string | null, string[]][] = [
    ['the host saves into the picked folder and the path is reported', true, { ok: true, value: '/home/w/导出/书_正文.txt' },
      '/home/w/导出/书_正文.txt', ['host 书_正文.txt 55Sy', 'info 正文已导出：/home/w/导出/书_正文.txt']],
    ['a cancelled picker saves nothing', true, { ok: true, value: null }, null, ['host 书_正文.txt 55Sy']],
    ['a host without the command falls back to a download', true, { ok: false, error: 'command NOT FOUND' }, null,
      ['host 书_正文.txt 55Sy', 'info 导出接口未就绪，将改用浏览器方式保存', 'download 书_正文.txt', 'info 已保存到默认下载位置']],
    ['a host failure is shown, then the file is downloaded', true, { ok: false, error: '保存正文失败：磁盘已满' }, null,
      ['host 书_正文.txt 55Sy', 'error 保存正文失败：磁盘已满', 'download 书_正文.txt', 'info 已保存到默认下载位置']],
    ['a plain browser downloads as before', false, { ok: true, value: '/never' }, null, ['download 书_正文.txt']],
  ];
  it.each(cases)('%s', async (_name, desktop, host, result, events) => {
    expect(await save(desktop, host)).toEqual({ result, events });
  });
});

import { beforeAll, describe, expect, it } from 'vitest';
import { unzipSync, strFromU8 } from 'fflate';
import { createProject, isValidSyncCode } from '../../../../src/core/model';
import { base64ToBytes, bytesToBase64 } from '../../../../src/core/base64';
import { buildChapterZip, buildMergedText, ExportSelection } from '../../../../src/features/manuscript/body/chapter-export';
import { projectFileName, safeFileName } from '../../../../src/core/file-names';
import { decodeProjectBytes, encodeProjectFile } from '../../../../src/core/model/project-file';
import { projectFilePassphrase } from '../../../../src/core/model/project-file-key';
import { importProjectAsNew } from '../../../../src/core/model/project-import';
import { registerProjectRepair } from '../../../../src/core/model';
import { manuscriptRepair } from '../../../../src/features/manuscript/body/repairs';
import { chapter } from '../../features/manuscript/body/fixtures';

const json = (value: unknown) => new TextEncoder().encode(JSON.stringify(value));

function sampleProject() {
  const project = createProject('长夜/未明?');
  project.outlines = [chapter('第1章 起', '　　正文😀', { novelMarkers: [{ start: 0, end: 2, colorKey: 'pink' }] })];
  return project;
}

describe('project file', () => {
  it('round-trips through the encrypted envelope', async () => {
    const project = sampleProject();
    const bytes = await encodeProjectFile(project);
    const envelope = JSON.parse(new TextDecoder().decode(bytes));
    expect(envelope).toMatchObject({ format: 'vellam-project-file', version: 1, cipher: 'AES-256-GCM' });
    expect(base64ToBytes(envelope.iv)).toHaveLength(12);
    expect(JSON.stringify(envelope)).not.toContain('正文');
    const decoded = await decodeProjectBytes('作品.VELLAM', bytes);
    expect(decoded).toEqual({ ok: true, project: JSON.parse(JSON.stringify(project)) });
  });

  it('gives the exported copy a sync code without touching the local project', async () => {
    const project = sampleProject();
    project.syncCode = '';
    const decoded = await decodeProjectBytes('a.vellam', await encodeProjectFile(project));
    expect(decoded.ok && isValidSyncCode(decoded.project.syncCode)).toBe(true);
    expect(project.syncCode).toBe('');
  });

  it('refuses a file with one changed ciphertext byte', async () => {
    const envelope = JSON.parse(new TextDecoder().decode(await encodeProjectFile(sampleProject())));
    const sealed = base64ToBytes(envelope.ciphertext)!;
    sealed[5] ^= 0x01;
    envelope.ciphertext = bytesToBase64(sealed);
    expect(await decodeProjectBytes('a.vellam', json(envelope))).toEqual({ ok: false, message: '项目文件已损坏或不是栖文导出的文件' });
  });

  it.each([
    ['a.vellam', new TextEncoder().encode('not json'), '无法读取项目文件，文件可能已损坏'],
    ['a.vellam', json({ format: 'other' }), '不是有效的栖文项目文件'],
    ['a.vellam', json({ format: 'vellam-project-file', iv: 'AAAA' }), '项目文件结构不完整'],
    ['a.json', new TextEncoder().encode('{'), '无法解析项目文件'],
    ['a.json', json([1, 2]), '无效的项目文件'],
    ['a.json', json({ name: '甲', outlines: [] }), '项目文件缺少大纲或栏目数据'],
    ['a.json', json({ name: '  ', outlines: [], columns: [] }), '项目文件缺少作品名称'],
  ])('%s refused: %s', async (name, bytes, message) => {
    expect(await decodeProjectBytes(name, bytes)).toEqual({ ok: false, message });
  });

  it('reads plain JSON as an inner document or a bare project', async () => {
    const bare = { name: '裸项目', outlines: [], columns: [] };
    expect(await decodeProjectBytes('x.json', json(bare))).toEqual({ ok: true, project: bare });
    const inner = { format: 'vellam-project', version: 1, project: bare };
    expect(await decodeProjectBytes('x.txt', json(inner))).toEqual({ ok: true, project: bare });
  });

  it('uses a pass phrase of the documented form', () => {
    const phrase = projectFilePassphrase();
    expect(phrase).toHaveLength(29);
    expect(phrase.slice(0, 23)).toMatch(/^[\x20-\x7e]{22}:$/);
    expect(phrase.slice(23)).toMatch(/^[\u4e00-\u9fff]{6}$/);
  });
});

describe('import as new', () => {
  // Importing runs the import checks and load repairs of the installed features.
  beforeAll(() => { registerProjectRepair(manuscriptRepair); });

  it('importing the same file three times gives the copy names and fresh sync codes', async () => {
    const decoded = await decodeProjectBytes('a.vellam', await encodeProjectFile(sampleProject()));
    if (!decoded.ok) throw new Error(decoded.message);
    const local: { name: string; syncCode: string; id: string }[] = [];
    const results = [0, 1, 2].map(() => {
      const r = importProjectAsNew(decoded.project, local);
      if (!r.ok) throw new Error(r.message);
      local.push(r.project);
      return r;
    });
    expect(results.map((r) => [r.project.name, r.asCopy])).toEqual([
      ['长夜/未明?', false], ['长夜/未明?（副本）', true], ['长夜/未明?（副本2）', true],
    ]);
    expect(results[0].project.syncCode).toBe(decoded.project.syncCode);
    expect(new Set(local.map((p) => p.syncCode)).size).toBe(3);
    expect(new Set(local.map((p) => p.id)).size).toBe(3);
  });

  it('repairs the types the store relies on at once', () => {
    const broken = {
      name: '坏数据', columns: [], volumes: 'x', characters: [1, { id: 'c' }],
      outlines: [{ id: 7, title: 12, content: null, order: '3', novelMarkers: [{ start: 'a' }] }, 'junk', { id: 'dup' }, { id: 'dup' }],
    };
    const r = importProjectAsNew(broken, []);
    if (!r.ok) throw new Error(r.message);
    const [first, , third] = r.project.outlines;
    expect(r.project.outlines).toHaveLength(3);
    expect(first).toMatchObject({ title: '12', content: '', order: 3, novelMarkers: [], volumeId: 'vol_body' });
    expect(typeof first.id).toBe('string');
    expect(third.id).not.toBe('dup');
    expect(r.project.volumes.map((v) => v.id)).toEqual(['vol_body', 'vol_derivative']);
    expect(r.project.characters).toEqual([{ id: 'c', changelog: [] }]);
    expect(r.problems.length).toBeGreaterThan(0);
  });

  it('drops a cover and map images that point outside the app, and says so', async () => {
    const project = sampleProject();
    project.coverImage = 'https://tracker.example.cn/c.jpg';
    project.maps[0].url = 'http://tracker.example.cn/m.png';
    const decoded = await decodeProjectBytes('外链.json', json(project));
    if (!decoded.ok) throw new Error(decoded.message);
    const r = importProjectAsNew(decoded.project, []);
    if (!r.ok) throw new Error(r.message);
    expect([r.project.coverImage, r.project.maps[0].url]).toEqual(['', '']);
    expect(r.problems).toEqual(expect.arrayContaining([expect.stringContaining('书封'), expect.stringContaining('地图')]));
    expect(JSON.stringify(r.project)).not.toContain('tracker.example.cn');
  });
});

describe('file names', () => {
  it.each([
    ['a/b:c?', 'a_b_c_.vellam'],
    ['   ', '未命名作品.vellam'],
    ['..', '未命名作品.vellam'],
  ])('%j → %s', (name, file) => {
    expect(projectFileName(name)).toBe(file);
  });
  it('never yields "." or ".."', () => {
    expect(safeFileName('.', 'x')).toBe('x');
    expect(safeFileName(' \u0001 ', '章节')).toBe('_');
  });
});

describe('chapter export', () => {
  const chapters = [chapter('第1章 起', '甲'), chapter('第2章', ''), chapter('第3章 问?', '乙'), chapter('', '丙')];

  it('numbers only exported chapters, with UTF-8 names in the archive', () => {
    const zip = buildChapterZip('书', chapters);
    if (!zip.ok) throw new Error(zip.message);
    expect(zip.fileName).toBe('书_正文.zip');
    const entries = unzipSync(zip.bytes);
    expect(Object.keys(entries)).toEqual(['01.第1章 起.txt', '02.第3章 问_.txt', '03.第3章.txt']);
    expect(strFromU8(entries['02.第3章 问_.txt'])).toBe('乙');
    // General-purpose flag bit 11 (UTF-8 names) in the first local header.
    const flags = zip.bytes[6] | (zip.bytes[7] << 8);
    expect(flags & 0x800).toBe(0x800);
  });

  it('merges texts with nothing between them; all-empty selections are refused', () => {
    const merged = buildMergedText('', [chapter('a', '甲'), chapter('b', '乙')]);
    expect(merged.ok && [merged.fileName, new TextDecoder().decode(merged.bytes)]).toEqual(['project_正文.txt', '甲乙']);
    expect(buildMergedText('书', [chapters[1]])).toEqual({ ok: false, message: '所选章节均无正文' });
    expect(buildChapterZip('书', [chapters[1]])).toEqual({ ok: false, message: '所选章节均无正文' });
  });

  it('dialog checks: empty chapters disabled, mixed state, nothing checked disables export', () => {
    const s = new ExportSelection(chapters);
    expect(s.rows.map((r) => [r.title, r.enabled])).toEqual([['第1章 起', true], ['第2章', false], ['第3章 问?', true], ['第4章', true]]);
    expect(s.selectAllState).toBe('checked');
    s.set(chapters[0].id, false);
    expect(s.selectAllState).toBe('mixed');
    s.invert();
    expect(s.checkedIds).toEqual([chapters[0].id]);
    s.setAll(false);
    expect([s.buttonsDisabled, s.errorText]).toEqual([true, '请至少选择一章']);
  });
});

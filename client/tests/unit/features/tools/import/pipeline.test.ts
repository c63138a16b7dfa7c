import { describe, expect, it } from 'vitest';
import { strToU8, zipSync } from 'fflate';
import { createProject, type Project } from '../../../../../src/core/model';
import {
  ImportError, MAX_FILE_BYTES, MAX_TOTAL_BYTES, runSmartImport, sortPickedFiles, skippedMessages, type ImportHost, type ImportRequest, type PickedFile,
} from '../../../../../src/features/tools/import/pipeline';

const file = (name: string, content: string | Uint8Array, size?: number): PickedFile => {
  const bytes = typeof content === 'string' ? new TextEncoder().encode(content) : content;
  return { name, size: size ?? bytes.length, arrayBuffer: async () => bytes.slice().buffer };
};
const sized = (name: string, size: number): PickedFile => ({ name, size, arrayBuffer: async () => new ArrayBuffer(0) });
const chapterText = (n: number) => `第${n}章 第${n}个标题\n这是第${n}章的正文，写得足够长，不会被当作空章节丢弃。\n`;

function host(projects: Project[] = []) {
  const log = { progress: [] as [number, string][], alerts: [] as string[], tips: [] as string[], saved: 0 };
  const h: ImportHost = {
    projects: () => projects,
    loadProject: async (id) => projects.find((p) => p.id === id) ?? null,
    addProject: (p) => projects.push(p),
    saveProjects: () => { log.saved++; },
    progress: (pct, status) => log.progress.push([pct, status]),
    tip: (t) => log.tips.push(t),
    alert: async (m) => { log.alerts.push(m); },
    wait: async () => undefined,
  };
  return { h, log, projects };
}

async function failure(files: PickedFile[], req: ImportRequest, h: ImportHost): Promise<string> {
  try {
    await runSmartImport(files, req, h);
  } catch (e) {
    return e instanceof ImportError ? e.message : `other: ${String(e)}`;
  }
  return 'no error';
}

describe('picked files', () => {
  it('skips legacy .doc, too large files and files past the total cap, and names them', () => {
    const big = Math.floor(MAX_TOTAL_BYTES / 3);
    const sorted = sortPickedFiles([
      sized('a.txt', 1_048_577), sized('旧稿.DOC', 10), sized('图.png', 10), sized('巨.txt', MAX_FILE_BYTES + 1),
      sized('b.md', big), sized('c.docx', big), sized('d.txt', big), sized('e.txt', 10),
    ]);
    expect(sorted.usable.map((f) => f.name)).toEqual(['a.txt', 'b.md', 'c.docx', 'e.txt']);
    expect(skippedMessages(sorted)).toEqual([
      '已跳过 1 个旧版 .doc 文件（请另存为 .docx 后再导入）',
      '已跳过 1 个超过 32MB 限制的文件：巨.txt',
      '所选文件合计超过 64MB，已跳过 1 个文件：d.txt',
    ]);
  });
});

describe('runSmartImport', () => {
  it('imports a 20 MB book into a new project named after the file, with progress on the way', async () => {
    const unit = chapterText(1).replace(/第1章 第1个标题\n/, '');
    const text = Array.from({ length: 2000 }, (_, i) => `第${i + 1}章 标题\n${unit.repeat(200)}`).join('');
    const bytes = new TextEncoder().encode(text);
    expect(bytes.length).toBeGreaterThan(20_000_000);
    const { h, log, projects } = host();
    const out = await runSmartImport([file('长篇.txt', bytes), sized('旧.doc', 5)], { mode: 'new' }, h);
    expect(projects).toHaveLength(1);
    expect(projects[0].name).toBe('长篇');
    expect(out).toMatchObject({ projectId: projects[0].id, count: 2000, note: '' });
    expect(projects[0].outlines[1999].title).toBe('第2000章 标题');
    expect(log.alerts).toEqual(['已跳过 1 个旧版 .doc 文件（请另存为 .docx 后再导入）']);
    const pct = log.progress.map(([p]) => p);
    expect(pct).toEqual([...pct].sort((a, b) => a - b));
    expect(log.progress.at(-1)).toEqual([100, '分章导入完成，共 2000 章']);
    expect(log.tips[0]).toMatch(/^当前共 [\d,]+ 字（约 \d+\.\d 万字），将先分章导入（可离线）。$/);
  }, 30_000);

  it('names a new project from the request, else the file, and reads .docx files', async () => {
    const xml = `<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>${[1, 2]
      .map((n) => `<w:p><w:r><w:t>第${n}章</w:t></w:r></w:p><w:p><w:r><w:t>这是第${n}章的正文，写得足够长，不会被丢弃。</w:t></w:r></w:p>`).join('')}</w:body></w:document>`;
    const { h, projects } = host();
    await runSmartImport([file('稿.docx', zipSync({ 'word/document.xml': strToU8(xml) }))], { mode: 'new', projectName: ' 我的书 ' }, h);
    expect(projects[0].name).toBe('我的书');
    expect(projects[0].outlines.map((c) => [c.title, c.content])).toEqual([
      ['第1章', '　　这是第1章的正文，写得足够长，不会被丢弃。'], ['第2章', '　　这是第2章的正文，写得足够长，不会被丢弃。'],
    ]);
  });

  it('writes into an existing project with the placement note', async () => {
    const target = createProject('旧作');
    target.outlines = [{ id: 'a', title: '第1章 旧', content: '', order: 1, novelOnly: true, volumeId: 'vol_body' }];
    const { h, log } = host([target]);
    const out = await runSmartImport([file('第1章 补.txt', '补写的内容'), file('第2章.txt', '新的一章')], { mode: 'existing', projectId: target.id }, h);
    expect(target.outlines.map((c) => c.title)).toEqual(['第1章 旧', '第1章 补', '第2章']);
    expect(out.note).toBe('（1 章置于对应章号下方，1 章续写于末尾）');
    expect(log.progress.at(-1)?.[1]).toBe('分章导入完成，共 2 章 （1 章置于对应章号下方，1 章续写于末尾）');
    expect(log.saved).toBe(1);
  });

  it('fails with the message for each problem', async () => {
    const p = createProject('x');
    const cases: [string, PickedFile[], ImportRequest, string][] = [
      ['no target', [file('a.txt', '字')], { mode: 'existing' }, '请先选择要导入的目标项目'],
      ['unknown target', [file('a.txt', '字')], { mode: 'existing', projectId: 'gone' }, '目标项目不存在，请重新选择'],
      ['nothing picked', [], { mode: 'new' }, '未选择文件'],
      ['nothing usable', [file('a.pdf', 'x'), file('b.doc', 'x')], { mode: 'new' }, '未找到可用的 .txt、.md 或 .docx 文件'],
      ['blank text', [file('a.txt', ' \n\u3000\n'), file('b.md', '')], { mode: 'new' }, '未能读取到有效文本内容'],
      ['broken docx', [file('坏.docx', 'PK不是压缩包')], { mode: 'new' }, '「坏.docx」：不是有效的 .docx 文件'],
      ['unreadable', [{ name: 'a.txt', size: 1, arrayBuffer: () => Promise.reject(new Error('EIO')) }], { mode: 'new' }, '文件读取失败'],
    ];
    for (const [label, files, req, message] of cases) expect(await failure(files, req, host([p]).h), label).toBe(message);
  });

  it('reports a target deleted while the files were read', async () => {
    const p = createProject('x');
    const { h } = host([p]);
    h.loadProject = async () => null;
    expect(await failure([file('a.txt', '一些文字')], { mode: 'existing', projectId: p.id }, h)).toBe('目标项目不存在');
  });
});

// On the desktop a backup's bytes go to the host's backup route as a request body; a host
// without the route gets them through the command path, and the host's own refusal is not
// mistaken for a missing route. The host is stood in for by its injected API and by answers to
// the page's fetch in the shapes the host gives.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createProject } from '../../../../../src/core/model';
import { bytesToBase64 } from '../../../../../src/core/base64';
import { BackupService } from '../../../../../src/features/project-manager/backups/service';
import { HostBackupTarget, type UploadReply } from '../../../../../src/features/project-manager/backups/targets';

const FILE = '20261215T040000000Z.vellam';
const LIST = [{ file_name: FILE, saved_at: '2026-12-15T04:00:00.000Z', size: 3 }];
const ENTRIES = [{ id: FILE, projectId: 'p_1', savedAt: '2026-12-15T04:00:00.000Z', size: 3 }];

const json = (status: number, body: unknown) =>
  new Response(JSON.stringify(body), { status, headers: { 'Content-Type': 'application/json; charset=utf-8' } });
const pageMissing = () => new Response('未找到页面文件', { status: 404, headers: { 'Content-Type': 'text/plain; charset=utf-8' } });

let commands: [string, Record<string, unknown>][];
let requests: [string, string][];

function host(answer: (url: string, init?: RequestInit) => Response | Promise<Response>) {
  vi.stubGlobal('fetch', async (url: string, init?: RequestInit) => {
    requests.push([init?.method ?? 'GET', String(url)]);
    return answer(String(url), init);
  });
}

beforeEach(() => {
  commands = [];
  requests = [];
  window.__VELLAM_HOST__ = {
    core: {
      invoke: async (cmd: string, args?: Record<string, unknown>) => {
        commands.push([cmd, args ?? {}]);
        return cmd === 'backup_read_project' ? { file_name: FILE, data_base64: bytesToBase64(new Uint8Array([7, 8])) } : LIST;
      },
    },
  };
});
afterEach(() => {
  delete window.__VELLAM_HOST__;
  vi.unstubAllGlobals();
});

describe('the host backup target', () => {
  it('sends the bytes to the route and reads them back from it, with no command', async () => {
    host((_url, init) => (init?.method === 'POST' ? json(200, LIST) : new Response(new Uint8Array([7, 8]))));
    const target = new HostBackupTarget();
    expect(await target.save('p_1', new Uint8Array([1, 2, 3]))).toEqual(ENTRIES);
    expect(await target.read(ENTRIES[0])).toEqual(new Uint8Array([7, 8]));
    expect(requests.map(([m, u]) => [m, new URL(u).pathname])).toEqual([['POST', '/__host/backups/p_1'], ['GET', `/__host/backups/p_1/${FILE}`]]);
    expect(commands).toEqual([]);
  });

  it.each([
    ['the route answers a page 404', () => pageMissing()],
    ['the fetch fails', () => Promise.reject(new TypeError('Load failed'))],
  ])('falls back to the commands when %s, and stops trying the route', async (_, answer) => {
    host(answer);
    const target = new HostBackupTarget();
    expect(await target.save('p_1', new Uint8Array([1, 2, 3]))).toEqual(ENTRIES);
    expect(commands).toEqual([['backup_save_project', { projectId: 'p_1', dataBase64: bytesToBase64(new Uint8Array([1, 2, 3])) }]]);
    expect(await target.read(ENTRIES[0])).toEqual(new Uint8Array([7, 8]));
    expect(requests).toHaveLength(1);
    expect(target.uploadUrl('p_1')).toBeUndefined();
  });

  it("passes the host's refusal on instead of retrying through a command", async () => {
    host(() => json(500, { error: '自动备份失败：磁盘空间不足。' }));
    await expect(new HostBackupTarget().save('p_1', new Uint8Array([1]))).rejects.toThrow('自动备份失败：磁盘空间不足。');
    expect(commands).toEqual([]);
  });
});

describe('a backup the encoding worker sent itself', () => {
  function service(uploaded: UploadReply) {
    const project = createProject('书');
    const target = new HostBackupTarget();
    const save = vi.spyOn(target, 'save');
    const reports: string[] = [];
    const written: unknown[] = [];
    const encodeOptions: unknown[] = [];
    const s = new BackupService({
      target,
      encode: async (_p, options) => {
        encodeOptions.push(options);
        return { bytes: new Uint8Array([1]), uploaded };
      },
      project: () => project,
      flush: () => undefined,
      report: (m) => reports.push(m),
      written: (_id, entries) => written.push(entries),
    });
    return { project, s, save, reports, written, encodeOptions };
  }

  it("takes the host's answer as the list; nothing is sent again", async () => {
    const { project, s, save, written, encodeOptions } = service({ ok: true, value: LIST });
    await s.backupNow(project.id);
    expect(encodeOptions).toEqual([{ base64: false, upload: new URL(`/__host/backups/${project.id}`, location.origin).href }]);
    expect(save).not.toHaveBeenCalled();
    expect(written).toEqual([ENTRIES.map((e) => ({ ...e, projectId: project.id }))]);
  });

  it("reports the host's refusal and keeps the project marked", async () => {
    const { project, s, save, reports } = service({ ok: false, error: '项目文件过大，无法备份' });
    s.changed(project.id);
    await s.backupChanged();
    expect(save).not.toHaveBeenCalled();
    expect(reports).toEqual(['自动备份失败：项目文件过大，无法备份']);
    expect(s.pending()).toEqual([project.id]);
    s.dispose();
  });
});

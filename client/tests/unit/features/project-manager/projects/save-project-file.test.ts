import { describe, expect, it } from 'vitest';
import type { HostResult } from '../../../../../src/platform/bridge';
import { saveProjectFile, type FolderHandle, type SaveEnv } from '../../../../../src/features/project-manager/projects/save-project-file';

interface FolderScript { permission?: PermissionState; request?: PermissionState; failWrite?: boolean }

/** A folder handle that records what was written into it (and whether a failed write was abandoned). */
function folder(name: string, script: FolderScript = {}) {
  const files = new Map<string, Uint8Array>();
  const log: string[] = [];
  const handle: FolderHandle = {
    name,
    queryPermission: async () => script.permission ?? 'granted',
    requestPermission: async () => script.request ?? script.permission ?? 'granted',
    getFileHandle: async (file) => ({
      createWritable: async () => {
        let pending: Uint8Array | null = null;
        return {
          write: async (data) => {
            if (script.failWrite) throw new Error('磁盘已满');
            pending = new Uint8Array(data as Uint8Array);
          },
          close: async () => { files.set(file, pending!); },
          abort: async () => { log.push('abort'); },
        };
      },
    }),
  };
  return { handle, files, log };
}

interface Scenario {
  desktop?: boolean;
  host?: HostResult<unknown>;
  picker?: 'none' | 'cancel' | 'fail' | ReturnType<typeof folder>;
  remembered?: ReturnType<typeof folder>;
  confirm?: boolean;
}

async function run(s: Scenario) {
  const events: string[] = [];
  let remembered: FolderHandle | null = s.remembered?.handle ?? null;
  const env: SaveEnv = {
    isDesktop: !!s.desktop,
    hostSave: async (fileName, data) => {
      events.push(`host ${fileName} ${data}`);
      return s.host ?? { ok: true, value: null };
    },
    pickFolder: s.picker === undefined || s.picker === 'none' ? undefined : async () => {
      events.push('pick');
      if (s.picker === 'cancel') throw new DOMException('cancelled', 'AbortError');
      if (s.picker === 'fail') throw new Error('');
      return (s.picker as ReturnType<typeof folder>).handle;
    },
    rememberedFolder: async () => remembered,
    rememberFolder: async (h) => { remembered = h; events.push(`remember ${h.name}`); },
    confirmPick: async () => { events.push('ask'); return s.confirm ?? true; },
    download: (_bytes, fileName) => events.push(`download ${fileName}`),
    toast: (text, kind) => events.push(`${kind} ${text}`),
  };
  const result = await saveProjectFile(new Uint8Array([1, 2, 3]), '书.vellam', env);
  return { result, events, remembered };
}

describe('saving a project file', () => {
  it.each<[string, Scenario, string | null, string[]]>([
    ['the host saves into the folder the writer picked', { desktop: true, host: { ok: true, value: '/home/林/书.vellam' } },
      '/home/林/书.vellam', ['host 书.vellam AQID']],
    ['a cancelled host picker falls through to a download on the desktop', { desktop: true, host: { ok: true, value: null } },
      null, ['host 书.vellam AQID', 'download 书.vellam', 'info 已保存到默认下载位置']],
    ['a host without the command says the interface is not ready', { desktop: true, host: { ok: false, error: 'Command export_save_vellam_to_folder NOT FOUND' } },
      null, ['host 书.vellam AQID', 'info 导出接口未就绪，将改用浏览器方式保存', 'download 书.vellam', 'info 已保存到默认下载位置']],
    ['another host failure is shown as an error, then downloaded', { desktop: true, host: { ok: false, error: '' } },
      null, ['host 书.vellam AQID', 'error 导出失败', 'download 书.vellam', 'info 已保存到默认下载位置']],
    ['a plain browser without a folder picker downloads at once', {},
      null, ['download 书.vellam', 'info 当前环境无法选择文件夹，已保存到默认下载位置']],
    ['a browser that cancels the folder pick saves nothing', { picker: 'cancel' },
      null, ['ask', 'pick']],
    ['a browser where the writer declines to choose a folder saves nothing', { picker: 'cancel', confirm: false },
      null, ['ask']],
    ['a failing picker reports its default message', { picker: 'fail' },
      null, ['ask', 'pick', 'error 选择文件夹失败']],
    ['on the desktop a cancelled folder pick still downloads', { desktop: true, picker: 'cancel' },
      null, ['host 书.vellam AQID', 'ask', 'pick', 'download 书.vellam', 'info 已保存到默认下载位置']],
  ])('%s', async (_label, scenario, location, events) => {
    const r = await run(scenario);
    expect(r.result).toBe(location);
    expect(r.events).toEqual(events);
  });

  it('asks for a folder once, remembers it and writes there; the next save goes straight to it', async () => {
    const exports = folder('导出');
    const first = await run({ picker: exports });
    expect(first.result).toBe('导出/书.vellam');
    expect(first.events).toEqual(['ask', 'pick', 'remember 导出']);
    expect([...exports.files.get('书.vellam')!]).toEqual([1, 2, 3]);

    const again = await run({ picker: folder('别处'), remembered: exports });
    expect(again.result).toBe('导出/书.vellam');
    expect(again.events).toEqual([]);
  });

  it('a remembered folder that lost its permission is replaced by a new pick', async () => {
    const stale = folder('旧', { permission: 'prompt', request: 'denied' });
    const fresh = folder('新');
    const r = await run({ picker: fresh, remembered: stale });
    expect(r.result).toBe('新/书.vellam');
    expect(r.remembered).toBe(fresh.handle);
    expect(stale.files.size).toBe(0);
  });

  it('refuses a picked folder without write permission and does not remember it', async () => {
    const r = await run({ picker: folder('只读', { permission: 'prompt', request: 'denied' }) });
    expect(r.result).toBeNull();
    expect(r.events).toEqual(['ask', 'pick', 'error 未获得文件夹写入权限']);
    expect(r.remembered).toBeNull();
  });

  it('a failed write abandons the swap file, keeps the older file and reports the error', async () => {
    const full = folder('满', { failWrite: true });
    const r = await run({ picker: full });
    expect(r.result).toBeNull();
    expect(r.events.at(-1)).toBe('error 磁盘已满');
    expect(full.log).toEqual(['abort']);
    expect(full.files.size).toBe(0);
  });
});

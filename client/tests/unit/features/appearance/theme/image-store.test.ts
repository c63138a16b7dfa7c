import { beforeEach, describe, expect, it, vi } from 'vitest';
import { applyDraft, draftFromSettings, draftOps, MSG_SAVE_IMAGE_FAILED, type ThemeDraft } from '../../../../../src/features/appearance/theme/draft';
import { THEME_BLOB_KEY, THEME_HANDLE_KEY, type HandleDb } from '../../../../../src/features/appearance/theme/handle-db';
import { themeHostStore, type ThemeImageInfo } from '../../../../../src/features/appearance/theme/host-store';
import { INLINE_FALLBACK_NAME, loadStoredImage, type ImageEnv } from '../../../../../src/features/appearance/theme/image-source';
import { readThemeSettings, THEME_KEYS } from '../../../../../src/features/appearance/theme/settings';
import type { HostResult } from '../../../../../src/platform/host-api';
import type { HostCommand } from '../../../../../src/platform/commands';

const info = (name: string): ThemeImageInfo => ({ absolute_path: `/data/theme/${name}`, file_name: name, mime: 'image/webp' });

/** A host store over a tiny in-memory folder: staged and active files, like the real one. */
function fakeHost(start: { staged?: string; active?: string } = {}, failCommit = false) {
  const files = { ...start };
  const calls: string[] = [];
  const call = async ({ name: cmd }: HostCommand<object, unknown>): Promise<HostResult<unknown>> => {
    calls.push(cmd);
    const ok = (v: unknown) => ({ ok: true, value: v }) as HostResult<unknown>;
    switch (cmd) {
      case 'theme_bg_get_staging': return ok(files.staged ? info(files.staged) : null);
      case 'theme_bg_get_active': return ok(files.active ? info(files.active) : null);
      case 'theme_bg_commit_staging':
        if (failCommit) return { ok: false, error: 'Permission denied (os error 13)' };
        if (files.staged) { files.active = files.staged.replace('pending', 'background'); delete files.staged; }
        return ok(files.active ? info(files.active) : null);
      case 'theme_bg_discard_staging': delete files.staged; return ok(null);
      case 'theme_bg_clear_all': delete files.staged; delete files.active; return ok(null);
      default: return { ok: false, error: `unknown ${cmd}` };
    }
  };
  return { store: themeHostStore(call), files, calls };
}

function memoryDb(): HandleDb & { data: Map<string, unknown> } {
  const data = new Map<string, unknown>();
  return { data, get: async (k) => data.get(k), put: async (k, v) => { data.set(k, v); }, delete: async (k) => { data.delete(k); } };
}

function env(patch: Partial<ImageEnv> = {}): ImageEnv {
  return {
    host: null,
    assetUrl: (p) => `asset://localhost${p}`,
    db: memoryDb(),
    storage: localStorage,
    objectUrl: (b) => `blob:test/${(b as File).name ?? b.size}`,
    fetchBlob: async () => new Blob(['x'], { type: 'image/png' }),
    ...patch,
  };
}

beforeEach(() => localStorage.clear());

describe('loading the stored image', () => {
  it('inside the host a staged file is shown first and counts as pending', async () => {
    const host = fakeHost({ staged: 'pending.webp', active: 'background.jpg' });
    const img = await loadStoredImage({ v: 2, kind: 'host-file', name: 'x', mime: 'image/jpeg' }, env({ host: host.store }));
    expect(img).toMatchObject({ src: 'asset://localhost/data/theme/pending.webp', pending: true });
    // a pending image makes a dirty draft, so 应用背景 commits it
    expect(draftFromSettings(readThemeSettings(localStorage), img).dirty).toBe(true);
  });

  it('inside the host a host-file record shows the active file, or nothing', async () => {
    const rec = { v: 2, kind: 'host-file', name: 'x', mime: 'image/jpeg' } as const;
    expect(await loadStoredImage(rec, env({ host: fakeHost({ active: 'background.jpg' }).store }))).toMatchObject({ name: 'background.jpg', pending: false });
    expect(await loadStoredImage(rec, env({ host: fakeHost().store }))).toBeNull();
  });

  it('an inline data URL is converted to stored bytes', async () => {
    const e = env();
    localStorage.setItem(THEME_KEYS.image, 'data:image/png;base64,AAAA');
    await (e.db as ReturnType<typeof memoryDb>).put(THEME_HANDLE_KEY, { old: true });
    const img = await loadStoredImage(readThemeSettings(localStorage).image, e);
    expect(img?.src).toMatch(/^blob:/);
    const db = (e.db as ReturnType<typeof memoryDb>).data;
    expect(db.get(THEME_BLOB_KEY)).toBeInstanceOf(Blob);
    expect(db.has(THEME_HANDLE_KEY)).toBe(false);
    expect(JSON.parse(localStorage.getItem(THEME_KEYS.image)!)).toEqual({ v: 2, kind: 'idb-blob', name: 'background', mime: 'image/png' });
  });

  it('a failed conversion shows the data URL as it is', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const url = 'data:image/png;base64,AAAA';
    const img = await loadStoredImage({ v: 1, kind: 'inline', dataUrl: url }, env({ fetchBlob: () => Promise.reject(new Error('quota')) }));
    expect(img).toEqual({ src: url, name: INLINE_FALLBACK_NAME, pending: false });
  });

  it('a file handle whose permission is refused shows nothing and keeps the record', async () => {
    const e = env();
    const handle = { queryPermission: async () => 'prompt', requestPermission: async () => 'denied', getFile: async () => new File(['x'], 'a.png') };
    await e.db.put(THEME_HANDLE_KEY, handle);
    localStorage.setItem(THEME_KEYS.image, JSON.stringify({ v: 2, kind: 'file-handle', name: 'a.png', mime: 'image/png' }));
    expect(await loadStoredImage(readThemeSettings(localStorage).image, e)).toBeNull();
    expect(localStorage.getItem(THEME_KEYS.image)).not.toBeNull();
  });
});

describe('applying a draft', () => {
  const clean = () => draftFromSettings(readThemeSettings(localStorage), null);
  const file = new File(['png'], 'sea.png', { type: 'image/png' });
  const browserImage = (handle: unknown = null) => ({ kind: 'browser' as const, file, handle, src: 'blob:x', name: 'sea.png', mime: 'image/png' });

  it('a clean draft writes nothing', async () => {
    expect(await applyDraft(clean(), { storage: localStorage, host: null, db: memoryDb() })).toEqual({ ok: true });
    expect(localStorage.length).toBe(0);
  });

  it('stores a custom pair, card override and chrome; choosing a preset drops the pair', async () => {
    let d: ThemeDraft = draftOps.setCanvasColor(clean(), 'to', '#112233');
    d = draftOps.setCardColor(d, '#fefefe');
    d = draftOps.setChromeColor(d, '#334455');
    await applyDraft(d, { storage: localStorage, host: null, db: memoryDb() });
    expect(readThemeSettings(localStorage)).toMatchObject({
      key: 'custom', custom: { canvasFrom: '#e8e2d6', canvasTo: '#112233' }, cardOverride: '#fefefe', chrome: '#334455', transparency: false,
    });
    await applyDraft(draftOps.setChromeDefault(draftOps.choosePreset(d, 'sage'), true), { storage: localStorage, host: null, db: memoryDb() });
    expect(localStorage.getItem(THEME_KEYS.custom)).toBeNull();
    expect(localStorage.getItem(THEME_KEYS.chrome)).toBeNull();
    expect(localStorage.getItem(THEME_KEYS.bg)).toBe('sage');
  });

  it('in a browser a picked file is kept as bytes, or as its handle', async () => {
    const db = memoryDb();
    const d = draftOps.setView(draftOps.setImage(draftOps.setOpacitySlider(clean(), 150), browserImage()), { zoom: 9, panX: 0.2, panY: -0.1 });
    expect(await applyDraft(d, { storage: localStorage, host: null, db })).toEqual({ ok: true });
    expect(db.data.get(THEME_BLOB_KEY)).toBe(file);
    expect(readThemeSettings(localStorage)).toMatchObject({
      image: { v: 2, kind: 'idb-blob', name: 'sea.png', mime: 'image/png' }, opacity: 1, zoom: 5, panX: 0.2, panY: -0.1, transparency: true,
    });
    const handle = { getFile: async () => file };
    await applyDraft(draftOps.setImage(clean(), browserImage(handle)), { storage: localStorage, host: null, db });
    expect(db.data.get(THEME_HANDLE_KEY)).toBe(handle);
    expect(db.data.has(THEME_BLOB_KEY)).toBe(false);
    expect(readThemeSettings(localStorage).image).toMatchObject({ kind: 'file-handle' });
  });

  it('inside the host a staged image is committed; a failing commit reports and stores no image', async () => {
    const host = fakeHost({ staged: 'pending.webp', active: 'background.jpg' });
    const staged = { kind: 'host' as const, info: info('pending.webp'), src: 'asset://x', name: 'pending.webp' };
    await applyDraft(draftOps.setImage(clean(), staged), { storage: localStorage, host: host.store, db: memoryDb() });
    expect(host.files).toEqual({ active: 'background.webp' });
    expect(readThemeSettings(localStorage).image).toEqual({ v: 2, kind: 'host-file', name: 'background.webp', mime: 'image/webp' });

    localStorage.clear();
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const failing = fakeHost({ staged: 'pending.png' }, true);
    expect(await applyDraft(draftOps.setImage(clean(), staged), { storage: localStorage, host: failing.store, db: memoryDb() }))
      .toEqual({ ok: false, error: MSG_SAVE_IMAGE_FAILED });
    expect(localStorage.getItem(THEME_KEYS.image)).toBeNull();
    expect(localStorage.getItem(THEME_KEYS.transparency)).toBeNull();
  });

  it('without an image the record, the store and the view keys are cleared', async () => {
    const host = fakeHost({ active: 'background.jpg' });
    for (const [k, v] of [[THEME_KEYS.image, '{"v":2,"kind":"host-file"}'], [THEME_KEYS.zoom, '2'], [THEME_KEYS.opacity, '0.5'], [THEME_KEYS.panX, '0.1']]) localStorage.setItem(k!, v!);
    const shown = { src: 'asset://a', name: 'background.jpg', pending: false };
    const d = draftOps.clearImage(draftFromSettings(readThemeSettings(localStorage), shown));
    expect(d).toMatchObject({ image: null, opacity: 1, zoom: 1, panX: 0, panY: 0, dirty: true });
    await applyDraft(d, { storage: localStorage, host: host.store, db: memoryDb() });
    expect(host.calls).toContain('theme_bg_clear_all');
    expect(host.files).toEqual({});
    for (const k of [THEME_KEYS.image, THEME_KEYS.zoom, THEME_KEYS.opacity, THEME_KEYS.panX]) expect(localStorage.getItem(k)).toBeNull();
    expect(localStorage.getItem(THEME_KEYS.transparency)).toBe('false');
  });

  it('a host error reaches the page as a value', async () => {
    const store = themeHostStore(async () => ({ ok: false, error: '请选择 JPG / PNG / WebP 图片' }));
    expect(await store.pickStaging()).toEqual({ ok: false, error: '请选择 JPG / PNG / WebP 图片' });
  });
});

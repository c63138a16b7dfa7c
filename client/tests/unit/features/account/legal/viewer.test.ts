import { afterEach, describe, expect, it, vi } from 'vitest';
import { closeLegalViewer, openLegalViewer } from '../../../../../src/features/account/legal';
import { openInHost } from '../../../../../src/features/account/legal/docs';
import type { HostCaller } from '../../../../../src/platform';

const viewer = () => document.getElementById('legalViewerOverlay')!;
const full = () => viewer().classList.contains('legal-viewer--full');

afterEach(() => closeLegalViewer());

describe('"在新标签页打开" inside the desktop host', () => {
  it.each([
    ['a web address goes to the desktop browser', 'https://site.example.cn/legal/terms.html', { ok: true, value: null }, true, false],
    ['a web address the host refuses fills the window instead', 'http://site.example.cn/legal/terms.html', { ok: false, error: '不支持打开此链接' }, true, true],
    ['the app\'s own page fills the window', 'vellam://app/legal/terms.html', { ok: true, value: null }, false, true],
  ])('%s', async (_name, url, answer, called, expectFull) => {
    const call = vi.fn(async () => answer) as unknown as HostCaller;
    openLegalViewer('terms');
    await openInHost(url, call);
    expect(vi.mocked(call).mock.calls.map(([cmd, args]) => [cmd.name, args])).toEqual(
      called ? [['host_open_external', { url }]] : [],
    );
    expect(full()).toBe(expectFull);
    closeLegalViewer();
    openLegalViewer('privacy');
    expect(full()).toBe(false);
  });
});

// The built-in legal documents, their viewer (`legalViewerOverlay`) and the agreement box that
// links them. Any element with a `data-legal` slug opens the viewer.
//
// "在新标签页打开": a browser opens the page in a new tab. The desktop host refuses new windows of
// the app's own pages and hands only web addresses to the desktop's browser, so there a web
// address goes out through `host_open_external` and the app's own page fills the window in the
// viewer instead.

import { html, nothing, render } from 'lit-html';
import { HOST_COMMANDS, HostBridge, type HostCaller } from '../../../platform';
import './legal.css';

export const MSG_AGREE = '请先阅读并同意用户服务协议与隐私政策';

export type LegalSlug = 'privacy' | 'terms' | 'privacy-collection' | 'third-party';

export interface LegalDoc { slug: LegalSlug; title: string; page: string }

export const LEGAL_DOCS: readonly LegalDoc[] = [
  { slug: 'privacy', title: '隐私政策', page: '/legal/privacy.html' },
  { slug: 'terms', title: '用户服务协议', page: '/legal/terms.html' },
  { slug: 'privacy-collection', title: '个人信息收集清单', page: '/legal/privacy-collection.html' },
  { slug: 'third-party', title: '第三方与开源声明', page: '/legal/third-party.html' },
];

/** The documents the agreement box names, in the order they are read. */
const AGREEMENT_DOCS: readonly LegalSlug[] = ['terms', 'privacy'];

export function legalDoc(slug: string): LegalDoc | undefined {
  return LEGAL_DOCS.find((d) => d.slug === slug);
}

/** The page's address, relative to the page application (served from the same origin). */
export function legalUrl(doc: LegalDoc): string {
  return `.${doc.page}`;
}

const VIEWER_ID = 'legalViewerOverlay';
const FULL_CLASS = 'legal-viewer--full';

// On the body, like the consent gate that opens it, so the viewer stacks above the gate.
function viewerHost(): HTMLElement {
  let el = document.getElementById(VIEWER_ID);
  if (!el) {
    el = document.createElement('div');
    el.id = VIEWER_ID;
    el.className = 'legal-viewer';
    el.hidden = true;
    document.body.append(el);
  }
  return el;
}

export function legalViewerOpen(): boolean {
  const el = document.getElementById(VIEWER_ID);
  return !!el && !el.hidden;
}

export function closeLegalViewer(): void {
  const el = document.getElementById(VIEWER_ID);
  if (!el || el.hidden) return;
  render(nothing, el);
  el.hidden = true;
  el.classList.remove(FULL_CLASS);
}

/** Whether an address goes to the desktop's browser (the host opens web addresses only). */
export function isWebAddress(url: string): boolean {
  try {
    return /^https?:$/.test(new URL(url, location.href).protocol);
  } catch {
    return false;
  }
}

/**
 * The viewer's "在新标签页打开" inside the host: a web address opens in the desktop's browser;
 * the app's own page (or a web address the host refused) fills the window in the viewer.
 */
export async function openInHost(url: string, call: HostCaller = HostBridge.caller): Promise<void> {
  if (isWebAddress(url)) {
    const r = await call(HOST_COMMANDS.openExternal, { url: new URL(url, location.href).href });
    if (r.ok) return;
    console.warn('[legal] 无法用系统浏览器打开', r.error);
  }
  document.getElementById(VIEWER_ID)?.classList.add(FULL_CLASS);
}

export function openLegalViewer(slug: string): void {
  const doc = legalDoc(slug);
  if (!doc) return;
  const el = viewerHost();
  el.classList.remove(FULL_CLASS);
  const url = legalUrl(doc);
  render(html`<div class="legal-viewer__backdrop" @click=${closeLegalViewer}></div>
    <section class="legal-viewer__sheet" role="dialog" aria-modal="true" aria-labelledby="legalViewerTitle">
      <header class="legal-viewer__head">
        <h2 id="legalViewerTitle" class="legal-viewer__title">${doc.title}</h2>
        <a class="legal-viewer__newtab" href=${url} target="_blank" rel="noopener" @click=${(e: MouseEvent) => {
          if (!HostBridge.isDesktop) return;
          e.preventDefault();
          void openInHost(url);
        }}>在新标签页打开</a>
        <button type="button" class="legal-viewer__close" title="关闭" aria-label="关闭" @click=${closeLegalViewer}>
          <i class="fa-solid fa-xmark" aria-hidden="true"></i></button>
      </header>
      <iframe class="legal-viewer__frame" title=${doc.title} src=${url} sandbox="allow-scripts allow-same-origin"></iframe>
    </section>`, el);
  el.hidden = false;
  el.querySelector<HTMLElement>('.legal-viewer__close')?.focus();
}

function legalLink(slug: LegalSlug) {
  const doc = legalDoc(slug)!;
  return html`<a href=${legalUrl(doc)} class="legal-link" data-legal=${slug}>《${doc.title}》</a>`;
}

/** "我已阅读并同意《用户服务协议》与《隐私政策》" with a checkbox. */
export function agreementBox(checked: boolean, onChange: (checked: boolean) => void, id = '') {
  const links = AGREEMENT_DOCS.map((slug, i) => {
    const sep = i === 0 ? nothing : i === AGREEMENT_DOCS.length - 1 ? ' 与 ' : ' 、 ';
    return html`${sep}${legalLink(slug)}`;
  });
  return html`<label class="legal-agree">
    <input type="checkbox" id=${id || nothing} class="legal-agree__box" .checked=${checked}
      @change=${(e: Event) => onChange((e.target as HTMLInputElement).checked)} />
    <span>我已阅读并同意${links}</span>
  </label>`;
}

/** Wires every `data-legal` element of the page to the viewer, and Escape to close it. */
export function installLegalLinks(): void {
  document.addEventListener('click', (e) => {
    const el = (e.target as Element | null)?.closest?.<HTMLElement>('[data-legal]');
    if (!el || !legalDoc(el.dataset.legal ?? '')) return;
    e.preventDefault();
    e.stopPropagation();
    openLegalViewer(el.dataset.legal!);
  }, true);
  document.addEventListener('keydown', (e) => {
    if (e.key === 'Escape' && legalViewerOpen()) {
      e.stopPropagation();
      closeLegalViewer();
    }
  }, true);
}

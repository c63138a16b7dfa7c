// The broadcast hub in the project manager's header (carousel, tabs, list) and the full-window
// reading layer. Texts are placed as text; cover images go through the CSS object model with
// checked addresses.

import { html, nothing, render } from 'lit-html';
import { openLegalViewer } from '../../account/legal';
import {
  CATEGORIES, carouselItems, categoryOf, coverAddress, cut, inCategory, itemKey, kindLabel, placeholderBody,
  type BroadcastItem, type Category,
} from './feeds';

const pad = (n: number) => String(n).padStart(2, '0');

function dateParts(i: BroadcastItem, position: number): [number, number, number] | null {
  const m = /^(\d{4})-(\d{1,2})-(\d{1,2})/.exec(i.date);
  if (m) return [Number(m[1]), Number(m[2]), Number(m[3])];
  if (i.date) return null;
  const d = new Date(Date.now() - position * 86400000);
  return [d.getFullYear(), d.getMonth() + 1, d.getDate()];
}

const monthDay = (i: BroadcastItem, pos: number) => {
  const p = dateParts(i, pos);
  return p ? `${pad(p[1])}/${pad(p[2])}` : i.date;
};

/** Sets a background image through the style object, only for a checked address. */
function coverStyle(el: Element | undefined, url: string): void {
  if (!(el instanceof HTMLElement)) return;
  const safe = coverAddress(url);
  el.style.removeProperty('background-image');
  if (safe) el.style.setProperty('background-image', `url("${safe.replace(/["\\\n\r]/g, (c) => encodeURIComponent(c))}")`);
}

const SECURITY_BODY = [
  ['一、妥善保管登入信息', ['为栖文设置单独的密码，不与其它网站共用。', '任何人索要验证码或登入链接都不要转交，栖文工作人员不会向你索取。', '在公共或共用电脑上写作后，请记得退出登入。']],
  ['二、警惕冒充与诈骗', ['冒充客服、编辑或平台工作人员的私信，请先通过官方渠道核实。', '“免费会员”“高额稿酬”等好得不像真的承诺，多半是圈套。', '来历不明的链接与附件不要点开。']],
  ['三、保护个人隐私', ['账号资料请如实填写，便于找回账号。', '尽量在可信的网络环境中登入与同步。', '收到异常登入提醒时，请及时修改密码并移除陌生设备。']],
  ['四、设备与自动登入', ['只在私人设备上开启自动登入。', '离开电脑时不要让已登入的窗口无人看管。']],
] as const;

function securityNotice() {
  return html`<div class="bc-article__rich">
    <p>致各位创作者：</p>
    <p>作品与账号是每一位写作者最珍贵的资产。为守护大家的创作成果与个人隐私，我们发出以下倡议：</p>
    ${SECURITY_BODY.map(([head, points]) => html`<h4>${head}</h4><ul>${points.map((p) => html`<li>${p}</li>`)}</ul>`)}
    <p class="bc-tip">温馨提示：栖文工作人员在任何情况下都不会向你索要密码或验证码。</p>
    <p>如遇账号异常，请联系客服邮箱 support@qiwen.example。</p>
    <p>愿每一个故事都安然落笔。</p>
    <p class="bc-sign">—— 栖文织语书房</p>
  </div>`;
}

// ---- hub ----

interface HubState { tab: Category; slide: number; timer: ReturnType<typeof setInterval> | null; hover: boolean }
const hub: HubState = { tab: 'news', slide: 0, timer: null, hover: false };

function activeCategory(items: readonly BroadcastItem[], wanted: Category): Category {
  if (inCategory(items, wanted).length) return wanted;
  return CATEGORIES.find((c) => inCategory(items, c.id).length)?.id ?? 'news';
}

export function renderHub(host: HTMLElement, items: readonly BroadcastItem[], open: (key?: string, cat?: Category) => void): void {
  host.hidden = items.length === 0;
  if (!items.length) {
    render(nothing, host);
    return;
  }
  const slides = carouselItems(items);
  if (hub.slide >= slides.length) hub.slide = 0;
  hub.tab = activeCategory(items, hub.tab);
  const list = inCategory(items, hub.tab);
  const redraw = () => renderHub(host, items, open);
  const restart = () => {
    if (hub.timer) clearInterval(hub.timer);
    hub.timer = null;
    if (slides.length >= 2 && !hub.hover) {
      hub.timer = setInterval(() => {
        if (!host.isConnected) return;
        hub.slide = (hub.slide + 1) % slides.length;
        redraw();
      }, 5000);
    }
  };
  const move = (step: number) => {
    hub.slide = (hub.slide + step + slides.length) % slides.length;
    restart();
    redraw();
  };
  const current = slides[hub.slide];
  render(html`<div class="bc-hub" aria-label="公告与活动">
    ${current ? html`<div class="bc-carousel" @mouseenter=${() => { hub.hover = true; restart(); }} @mouseleave=${() => { hub.hover = false; restart(); }}>
      <button type="button" class="bc-slide ${coverAddress(current.coverUrl) ? 'has-cover' : `bc-slide--${current.legalDoc ?? (current.noticeDoc ? 'security' : `s${hub.slide % 4}`)}`}"
        aria-label=${`查看：${current.title}`} @click=${() => open(itemKey(current))}>
        <span class="bc-slide__eyebrow">栖文 · ${current.noticeDoc ? '倡议' : kindLabel(current)}</span>
        <strong class="bc-slide__title">${current.title}</strong>
        <span class="bc-slide__summary">${coverAddress(current.coverUrl) ? cut(current.summary, 52) : current.summary.replace(/\s+/g, ' ')}</span>
      </button>
      ${slides.length > 1 ? html`<div class="bc-dots">
        <button type="button" class="bc-nav" aria-label="上一张" @click=${() => move(-1)}>‹</button>
        ${slides.map((_, i) => html`<button type="button" class="bc-dot ${i === hub.slide ? 'is-active' : ''}" aria-label=${`第 ${i + 1} 张`}
          @click=${() => { hub.slide = i; restart(); redraw(); }}></button>`)}
        <button type="button" class="bc-nav" aria-label="下一张" @click=${() => move(1)}>›</button></div>` : nothing}
    </div>` : nothing}
    <div class="bc-tabs" role="tablist">${CATEGORIES.map((c) => html`<button type="button" role="tab" class="bc-tab ${c.id === hub.tab ? 'is-active' : ''}"
      aria-selected=${c.id === hub.tab} @click=${() => { hub.tab = c.id; redraw(); }}>${c.label}</button>`)}</div>
    <ul class="bc-list">${list.length ? list.map((i, pos) => html`<li><button type="button" class="bc-row" @click=${() => open(itemKey(i))}>
        <span class="bc-row__title">${i.title}</span>${i.summary ? html`<span class="bc-row__summary">${cut(i.summary, 40)}</span>` : nothing}
        <span class="bc-row__date">${monthDay(i, pos)}</span></button></li>`)
      : html`<li class="bc-empty">暂无${CATEGORIES.find((c) => c.id === hub.tab)?.label}</li>`}</ul>
  </div>`, host);
  coverStyle(host.querySelector('.bc-slide.has-cover') ?? undefined, current?.coverUrl ?? '');
  if (!hub.timer) restart();
}

// ---- reading layer ----

interface LayerState { category: Category; selected: string | null }
const layer: LayerState = { category: 'notice', selected: null };
const LAYER_ID = 'pmBroadcastWindow';

export function layerOpen(): boolean {
  return Boolean(document.getElementById(LAYER_ID) && !document.getElementById(LAYER_ID)!.hidden);
}

export function closeLayer(): void {
  const el = document.getElementById(LAYER_ID);
  if (el) el.hidden = true;
  document.body.classList.remove('pm-broadcast-layer-open');
}

export function openLayer(items: readonly BroadcastItem[], key?: string, category?: Category): void {
  if (!items.length) return;
  const item = key ? items.find((i) => itemKey(i) === key) : undefined;
  if (item) {
    layer.category = categoryOf(item) ?? 'notice';
    layer.selected = key!;
  } else if (category) {
    layer.category = category;
  }
  let el = document.getElementById(LAYER_ID);
  if (!el) {
    el = document.createElement('section');
    el.id = LAYER_ID;
    el.className = 'bc-layer';
    el.setAttribute('aria-label', '公告与推广');
    document.body.append(el);
  }
  el.hidden = false;
  document.body.classList.add('pm-broadcast-layer-open');
  renderLayer(items);
}

export function renderLayer(items: readonly BroadcastItem[]): void {
  const el = document.getElementById(LAYER_ID);
  if (!el || el.hidden) return;
  layer.category = activeCategory(items, layer.category);
  const list = inCategory(items, layer.category);
  if (!list.some((i) => itemKey(i) === layer.selected)) layer.selected = list[0] ? itemKey(list[0]) : null;
  const pos = list.findIndex((i) => itemKey(i) === layer.selected);
  const sel = pos >= 0 ? list[pos] : undefined;
  const redraw = () => renderLayer(items);
  const digest = (i: BroadcastItem) => (i.legalDoc ? i.summary : cut(i.summary || i.body || placeholderBody(itemKey(i)), 72));
  const label = CATEGORIES.find((c) => c.id === layer.category)?.label ?? '';
  const parts = sel ? dateParts(sel, pos) : null;
  const cover = sel ? coverAddress(sel.coverUrl) : null;
  render(html`<header class="bc-layer__head">
      <button type="button" class="vl-btn" aria-label="返回项目" @click=${closeLayer}><i class="fa-solid fa-arrow-left" aria-hidden="true"></i></button>
      <h2>公告与推广</h2>
      <div class="bc-tabs">${CATEGORIES.map((c) => {
        const n = inCategory(items, c.id).length;
        return html`<button type="button" class="bc-tab ${c.id === layer.category ? 'is-active' : ''}" ?disabled=${n === 0}
          @click=${() => { layer.category = c.id; layer.selected = inCategory(items, c.id)[0] ? itemKey(inCategory(items, c.id)[0]) : null; redraw(); }}>
          ${c.mark} ${c.label}${n ? html` <small>${n}</small>` : nothing}</button>`;
      })}</div>
    </header>
    <div class="bc-layer__body">
      <ul class="bc-layer__list">${list.length ? list.map((i, p) => html`<li><button type="button"
          class="bc-entry ${itemKey(i) === layer.selected ? 'is-selected' : ''}" @click=${() => { layer.selected = itemKey(i); redraw(); }}>
          <span class="bc-entry__mark">${i.type === 'ad' ? '🎉' : i.slot === 'promo' ? '📣' : '📢'}</span>
          <span class="bc-entry__title">${i.title}</span><span class="bc-entry__digest">${digest(i)}</span>
          <span class="bc-entry__meta">${kindLabel(i)} · ${monthDay(i, p)}</span></button></li>`)
        : html`<li class="bc-empty">${items.length ? `暂无${label}` : '暂无公告与推广内容'}</li>`}</ul>
      <article class="bc-article">${sel ? html`
        <h3>${sel.title}</h3>
        <p class="bc-article__meta">作者 ${sel.author || '栖文织语书房'} · ${parts ? `${parts[0]}年${pad(parts[1])}月${pad(parts[2])}日` : sel.date}</p>
        ${cover ? html`<div class="bc-article__cover"></div>` : nothing}
        ${sel.legalDoc ? html`<p>${sel.summary}</p><button type="button" class="vl-btn vl-btn--primary" @click=${() => openLegalViewer(sel.legalDoc!)}>阅读全文</button>`
          : sel.noticeDoc ? securityNotice()
            : html`<div class="bc-article__text">${sel.body || placeholderBody(itemKey(sel))}</div>`}
        ${/^https?:\/\//i.test(sel.href) ? html`<p><a href=${sel.href} target="_blank" rel="noopener noreferrer">阅读原文</a></p>` : nothing}`
        : html`<p class="bc-empty">${items.length ? (list.length ? '选择左侧条目阅读正文' : `暂无${label}`) : '暂无公告与推广内容'}</p>`}</article>
    </div>`, el);
  if (cover && sel) coverStyle(el.querySelector('.bc-article__cover') ?? undefined, sel.coverUrl);
  el.querySelector('.bc-entry.is-selected')?.scrollIntoView?.({ block: 'nearest' });
}

// Broadcast items: read from the remote configuration's feeds, always after the three built-in
// notices; their categories, the carousel's choice and the placeholder body (no markup here).

import { isRecord } from '../../../core/storage';

export type Slot = 'promo' | 'activity' | 'info';
export type Category = 'news' | 'activity' | 'notice';

export interface BroadcastItem {
  slot: Slot;
  type: 'ad' | 'notice';
  text: string;
  title: string;
  summary: string;
  body: string;
  href: string;
  coverUrl: string;
  author: string;
  date: string;
  publishMode: 'now' | 'scheduled';
  legalDoc?: 'privacy' | 'terms';
  noticeDoc?: 'account-security';
}

export const CATEGORIES: ReadonlyArray<{ id: Category; label: string; mark: string }> = [
  { id: 'news', label: '推广', mark: '📣' },
  { id: 'activity', label: '活动', mark: '🎉' },
  { id: 'notice', label: '公告', mark: '📢' },
];

const builtIn = (text: string, title: string, summary: string, doc: Partial<BroadcastItem>): BroadcastItem => ({
  slot: 'info', type: 'notice', text, title, summary, body: '', href: '', coverUrl: '', author: '栖文织语书房',
  date: '2026-06-14', publishMode: 'now', ...doc,
});

export const BUILT_IN: readonly BroadcastItem[] = [
  builtIn('《隐私政策》', '隐私政策', '说明栖文如何收集、使用与保护您的信息；您在栖文创作的作品著作权归您本人所有。注册、登入与使用云同步、AI 辅助等功能前，请阅读并同意本政策。', { legalDoc: 'privacy' }),
  builtIn('《用户服务协议》', '用户服务协议', '约定您与栖文之间关于软件使用、账号安全、创作内容、云同步、AI 辅助与会员服务的权利义务。注册或登入前请阅读并同意本协议。', { legalDoc: 'terms' }),
  builtIn('《账号安全防盗倡议》', '账号安全防盗', '倡议每一位创作者妥善保管登入信息，勿向他人泄露密码与验证码，警惕冒充客服与陌生链接，在私人设备上再开启自动登入，共同守护作品与个人隐私。', { noticeDoc: 'account-security' }),
];

const t = (v: unknown) => (typeof v === 'string' ? v.trim() : typeof v === 'number' ? String(v) : '');

function enabled(feed: Record<string, unknown>): boolean {
  return !(feed.enabled === false || feed.enabled === '0' || feed.enabled === 0);
}

function localToday(now: Date): string {
  const p = (n: number) => String(n).padStart(2, '0');
  return `${now.getFullYear()}-${p(now.getMonth() + 1)}-${p(now.getDate())}`;
}

export function normaliseItem(raw: Record<string, unknown>, slot: Slot): BroadcastItem {
  const text = t(raw.text) || t(raw.title);
  return {
    slot,
    type: raw.type === 'ad' ? 'ad' : 'notice',
    text,
    title: t(raw.title) || t(raw.text),
    summary: t(raw.summary),
    body: t(raw.body),
    href: t(raw.href),
    coverUrl: t(raw.coverUrl),
    author: t(raw.author),
    date: t(raw.date),
    publishMode: raw.publishMode === 'scheduled' ? 'scheduled' : 'now',
  };
}

/** Every item: the built-in notices, then the enabled feeds' published items. */
export function readBroadcasts(config: unknown, now: Date = new Date()): BroadcastItem[] {
  const feeds: Array<{ slot: Slot; feed: Record<string, unknown> | null }> = [];
  if (isRecord(config)) {
    const list = Array.isArray(config.broadcastFeeds) ? config.broadcastFeeds.filter(isRecord) : [];
    if (list.length) {
      (['promo', 'activity', 'info'] as Slot[]).forEach((slot, i) => {
        // a feed without a slot of its own stands at its position; one with a slot only there
        const byPosition = list[i] && !t(list[i].slot) ? list[i] : null;
        feeds.push({ slot, feed: list.find((f) => f.slot === slot) ?? byPosition });
      });
    } else if (isRecord(config.broadcastFeed)) {
      feeds.push({ slot: 'info', feed: config.broadcastFeed });
    }
  }
  const today = localToday(now);
  const items: BroadcastItem[] = [...BUILT_IN];
  for (const { slot, feed } of feeds) {
    if (!feed || !enabled(feed) || !Array.isArray(feed.items)) continue;
    for (const raw of feed.items.filter(isRecord)) {
      if (!t(raw.text) && !t(raw.title)) continue;
      if (raw.publishMode === 'scheduled') {
        const day = t(raw.date).slice(0, 10);
        if (!day || day > today) continue;
      }
      items.push(normaliseItem(raw, slot));
    }
  }
  return items;
}

export const itemKey = (i: BroadcastItem) => `${i.slot}|${i.type}|${i.text}`;

export function kindLabel(i: BroadcastItem): string {
  return i.type === 'ad' ? '活动' : i.slot === 'promo' ? '推广' : '公告';
}

export function categoryOf(i: BroadcastItem): Category | null {
  if (i.type === 'ad') return 'activity';
  if (i.slot === 'promo') return 'news';
  if (i.slot === 'info') return 'notice';
  return null;
}

export function inCategory(items: readonly BroadcastItem[], c: Category): BroadcastItem[] {
  return items.filter((i) => categoryOf(i) === c);
}

/** A cover address that may be shown: a web address, or a path of this site ("//host" is another host). */
export function coverAddress(url: string): string | null {
  if (!url) return null;
  if (/^https?:\/\//i.test(url) || (url.startsWith('/') && !url.startsWith('//') && !url.startsWith('/\\'))) {
    try {
      const u = new URL(url, 'http://local.invalid/');
      return u.protocol === 'http:' || u.protocol === 'https:' ? (url.startsWith('/') ? u.pathname + u.search : u.href) : null;
    } catch {
      return null;
    }
  }
  return null;
}

/** Up to six slides, without repeating a key, in the order of preference. */
export function carouselItems(items: readonly BroadcastItem[]): BroadcastItem[] {
  const out: BroadcastItem[] = [];
  const seen = new Set<string>();
  const take = (pred: (i: BroadcastItem) => boolean) => {
    for (const i of items) {
      if (out.length >= 6) return;
      if (pred(i) && !seen.has(itemKey(i))) {
        seen.add(itemKey(i));
        out.push(i);
      }
    }
  };
  take((i) => Boolean(i.legalDoc || i.noticeDoc || (i.summary && i.slot === 'info')));
  take((i) => Boolean(coverAddress(i.coverUrl)));
  take((i) => i.type === 'ad');
  take((i) => i.slot === 'promo');
  take(() => true);
  return out;
}

const SENTENCES = [
  '长篇写作最怕节奏失衡，分卷规划能让高潮与铺垫各得其所。',
  '大纲、设定、地图与正文放在同一个工作流里，改动一处便能想到其余。',
  '伏笔不妨顺着人物与地点去追，哪一条线断了一目了然。',
  '云同步按项目合并，换一台电脑也能接着上次的段落写下去。',
  '桌面版的参考窗口可以悬在一旁，查设定时不必离开正文。',
  '自定义主题背景，让书房的光线合乎你此刻的心境。',
  '智能导入能把旧稿拆成章节，省下整理的工夫。',
  '版本更新的说明都会放在公告层里，随时可以翻看。',
  '少一次打断，就多一段连贯的文字。',
  '先把世界搭起来，再去排大纲，人物才有落脚的地方。',
  '多线并行的故事，用地图标出各自的位置会清楚得多。',
  '正文的修订在审核期间仍保留在本机，不会丢失。',
  '启动更快一点，落笔就更早一点。',
  '先写完一卷再回头打磨，往往比反复修改开头更有收获。',
  '活动的完整规则请点「阅读原文」查看。',
];

/** A body generated from the item's key, the same on every run. */
export function placeholderBody(key: string): string {
  let h = 2166136261;
  for (let i = 0; i < key.length; i += 1) {
    h ^= key.charCodeAt(i);
    h = Math.imul(h, 16777619) >>> 0;
  }
  let state = h === 0 ? 1 : h;
  const draw = () => {
    state = (Math.imul(state, 1664525) + 1013904223) >>> 0;
    return state / 4294967296;
  };
  const paragraphs: string[] = [];
  const count = 6 + Math.floor(5 * draw());
  for (let p = 0; p < count; p += 1) {
    const n = 3 + Math.floor(4 * draw());
    let text = '';
    for (let s = 0; s < n; s += 1) text += SENTENCES[Math.floor(15 * draw())];
    paragraphs.push(text);
  }
  return paragraphs.join('\n\n');
}

export function cut(text: string, n: number): string {
  const chars = Array.from(text);
  return chars.length > n ? `${chars.slice(0, n).join('')}…` : text;
}

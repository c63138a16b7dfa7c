import { describe, expect, it } from 'vitest';
import {
  BUILT_IN, carouselItems, categoryOf, coverAddress, inCategory, itemKey, placeholderBody, readBroadcasts,
} from '../../../../src/features/cloud/broadcasts/feeds';

const now = new Date(2026, 5, 20, 12);
const feeds = (items: unknown[], slot = 'info') => ({ broadcastFeeds: [{ slot, items }] });

describe('reading the feeds', () => {
  it('shows built-ins first; a scheduled item only from its date on, and one without a date never', () => {
    const list = readBroadcasts(feeds([
      { text: '明日活动', publishMode: 'scheduled', date: '2026-06-21' },
      { text: '今日活动', publishMode: 'scheduled', date: '2026-06-20 09:00' },
      { text: '无日期', publishMode: 'scheduled' },
      { title: '  ', text: '' },
      { title: '只有标题' },
    ]), now);
    expect(list.slice(0, 3)).toEqual(BUILT_IN);
    expect(list.slice(3).map((i) => [i.text, i.title])).toEqual([['今日活动', '今日活动'], ['只有标题', '只有标题']]);
  });

  it('a disabled feed gives nothing; a single feed becomes the info feed', () => {
    expect(readBroadcasts({ broadcastFeeds: [{ slot: 'promo', enabled: '0', items: [{ text: 'x' }] }] }, now)).toHaveLength(3);
    const single = readBroadcasts({ broadcastFeed: { items: [{ text: '通知' }] } }, now);
    expect(single.at(-1)).toMatchObject({ slot: 'info', type: 'notice', text: '通知' });
  });

  it('a notice in slot "activity" is in no category but can reach the carousel; equal keys count once', () => {
    const list = readBroadcasts({ broadcastFeeds: [
      { slot: 'promo', items: [] },
      { slot: 'activity', items: [{ text: '活动公告' }, { text: '活动公告' }] },
    ] }, now);
    const item = list.find((i) => i.text === '活动公告')!;
    expect(categoryOf(item)).toBeNull();
    expect((['news', 'activity', 'notice'] as const).some((c) => inCategory(list, c).includes(item))).toBe(false);
    const slides = carouselItems(list).map(itemKey);
    expect(slides.filter((k) => k === itemKey(item))).toHaveLength(1);
    expect(new Set(slides).size).toBe(slides.length);
  });
});

describe('addresses and bodies', () => {
  it.each([
    ['https://cdn.example.cn/a.jpg', 'https://cdn.example.cn/a.jpg'],
    ['/banners/a.png', '/banners/a.png'],
    ['//evil.example/a.png', null],
    ['/\\evil.example/a.png', null],
    ['javascript:alert(1)', null],
    ['data:image/png;base64,AAAA', null],
  ])('cover %s', (url, expected) => expect(coverAddress(url)).toBe(expected));

  it('the placeholder body is the same on every run and differs by key', () => {
    const a = placeholderBody('info|notice|甲');
    expect(placeholderBody('info|notice|甲')).toBe(a);
    expect(placeholderBody('info|notice|乙')).not.toBe(a);
    const paragraphs = a.split('\n\n');
    expect(paragraphs.length).toBeGreaterThanOrEqual(6);
    expect(paragraphs.length).toBeLessThanOrEqual(10);
  });
});

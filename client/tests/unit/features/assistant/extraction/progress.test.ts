import { afterEach, describe, expect, it, vi } from 'vitest';
import { addFeedLine, newProgress, ProgressAnimation } from '../../../../../src/features/assistant/extraction';
import { easeInOut } from '../../../../../src/features/assistant/extraction/progress';

afterEach(() => { vi.useRealTimers(); });

describe('the progress feed and animation', () => {
  it('keeps the last eight lines and never repeats the previous one', () => {
    const p = newProgress();
    for (const l of ['a', 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i']) addFeedLine(p, l);
    expect(p.feed).toEqual(['b', 'c', 'd', 'e', 'f', 'g', 'h', 'i']);
  });

  it('eases through the held phase, creeps in the AI phase and stops where it stands', () => {
    vi.useFakeTimers();
    const p = newProgress();
    const anim = new ProgressAnimation(p, () => undefined);
    anim.start();
    expect(p).toMatchObject({ pct: 12, step: 0, sub: '读取章节正文', feed: ['分段扫描章节结构…'] });
    vi.advanceTimersByTime(360);
    expect(p.pct).toBeCloseTo(12 + 8 * easeInOut(360 / 700));
    vi.advanceTimersByTime(360); // the 700 ms hold is over: the creeping AI phase begins
    expect(p).toMatchObject({ step: 1, sub: 'AI 深度分析' });
    expect(p.feed.at(-1)).toBe('通读情节因果链…');
    const before = p.pct;
    vi.advanceTimersByTime(1200);
    expect(p.pct).toBeCloseTo(Math.min(34, before + 10 * 0.35));
    anim.stop();
    const stopped = { ...p, feed: [...p.feed] };
    vi.advanceTimersByTime(5000);
    expect(p).toEqual(stopped);
  });
});

import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  assistantAvailable, assistantStatusNotice, buildSystemPrompt, friendlyAiError, personaSummary, personaText,
  registerInductionPrompts, THINK_END, THINK_START,
} from '../../../../../src/features/assistant/transport';
import { assistantReady, resetPage, useConfig } from '../relay-fixture';

const online = (on: boolean) => vi.spyOn(navigator, 'onLine', 'get').mockReturnValue(on);

beforeEach(() => {
  resetPage();
});

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  registerInductionPrompts(null);
});

describe('availability', () => {
  it.each<[string, () => void, boolean, string | null]>([
    ['ready (gateway)', () => assistantReady(), true, null],
    ['provider named instead of gateway', () => { assistantReady(); useConfig({ features: {}, ai: { provider: { model: 'm' } } }); }, true, null],
    ['signed out', () => useConfig({ features: {}, ai: { mode: 'gateway' } }), false, '请登入。'],
    ['offline', () => { assistantReady(); online(false); }, true, '请检查网络。'],
    ['gateway without its feature table', () => { assistantReady(); useConfig({ ai: { mode: 'gateway' } }); }, true, '请检查网络。'],
    ['maintenance with a message', () => { assistantReady(); useConfig({ features: {}, ai: { mode: 'gateway' }, maintenance: { enabled: true, message: '22 点恢复' } }); }, false, '22 点恢复'],
    ['maintenance without one', () => { assistantReady(); useConfig({ features: {}, ai: { mode: 'gateway' }, maintenance: { enabled: true } }); }, false, '系统维护中，小栖暂不可用。'],
    ['no relay and no provider', () => { assistantReady(); useConfig({ features: {}, ai: {} }); }, false, null],
  ])('%s', (_name, arrange, available, notice) => {
    arrange();
    expect(assistantAvailable()).toBe(available);
    expect(assistantStatusNotice()).toBe(notice);
  });

  it.each<[string, boolean, string | null]>([
    ['请先登录后再使用 AI 功能', true, '请登入。'],
    ['AUTH_REQUIRED', true, '请登入。'],
    ['TypeError: Failed to fetch', true, '请检查网络。'],
    ['网络错误', true, '请检查网络。'],
    ['AI 服务暂时不可用，请稍后再试', false, '请检查网络。'],
    ['AI 服务暂时不可用，请稍后再试', true, null],
  ])('friendlyAiError(%s) online=%s', (text, isOnline, expected) => {
    online(isOnline);
    expect(friendlyAiError(text)).toBe(expected);
  });
});

describe('persona chips', () => {
  it('one chip is its persona; several fuse in table order; default and unknown ids add nothing', () => {
    expect(personaText(['default', 'nope'])).toBe('');
    const one = personaText(['edit']);
    expect(one.split('\n')[0]).toBe('【小栖芯片 · 文稿润色】');
    expect(one.split('\n').filter((l) => l.startsWith('- '))).toHaveLength(3);

    const fused = personaText(['theme', 'default', 'character']).split('\n');
    expect(fused.slice(0, 4)).toEqual([
      '【小栖芯片 · 融合分析】', '当前叠加：角色塑形、主题思辨（共 2 枚）',
      '请综合以下专长维度分析问题；回答时可分点标注视角（如「角色角度」「叙事角度」），各取所长、避免重复同义表述。', '',
    ]);
    expect(fused[4]).toBe('【小栖芯片 · 角色塑形】');
    expect(personaSummary(['theme', 'character'])).toMatchObject({ mode: '融合模式', title: '角色塑形 + 主题思辨', taglines: '动机、弧光与人物一致性 · 主题、价值冲突与象征' });
    expect(personaSummary([])).toMatchObject({ mode: '通用模式', title: '通用助手' });
  });
});

describe('system prompt', () => {
  it('frames a single pack: name, rules, markers on their own lines, strategy, persona, material last', () => {
    const p = buildSystemPrompt('## 角色卡\n- [角色] 林晚', '`雾\\城`', { chipIds: ['narrative'] }, 'pack');
    const lines = p.split('\n');
    expect(lines[0]).toBe('你是小说创作软件「栖文」中的创作助手「小栖」，当前项目名称为「雾城」。');
    expect(lines[2]).toBe('你只能依据下方【项目资料】回答用户问题。严格遵守：');
    expect(lines).toContain(THINK_START);
    expect(lines).toContain(THINK_END);
    expect(lines.indexOf(THINK_END)).toBe(lines.indexOf(THINK_START) + 2);
    const order = ['6. **输出格式', '【回复策略 · 按用户意图分流】', '【小栖芯片 · 叙事视角】', '\n【项目资料】\n', '- [角色] 林晚'].map((s) => p.indexOf(s));
    expect(order.every((at, i) => at >= 0 && (i === 0 || at > order[i - 1]))).toBe(true);
    expect(p.endsWith('【项目资料】\n## 角色卡\n- [角色] 林晚')).toBe(true);
  });

  it('a digest has its own rules and heading; task blocks come in their order', () => {
    registerInductionPrompts({ layoutBlock: () => '【归纳排版】', existingEntriesIndex: () => '【已有条目索引】', defaultPrompt: () => '' });
    const p = buildSystemPrompt('摘录', '', { smartSummaryAction: 'characters', bodyTidyAction: 'locate', chipIds: ['theme'] }, 'digest');
    expect(p).toContain('当前项目名称为「未命名」');
    expect(p).toContain('下方【资料摘录】来自对项目全部资料阅读后的汇总，是唯一可信来源。严格遵守：');
    expect(p).not.toContain('【项目资料】\n');
    const order = ['【小栖芯片 · 主题思辨】', '【归纳排版】', '【全文查找修改 · 检索定位 · 输出排版】', '【已有条目索引】', '【资料摘录】\n摘录'].map((s) => p.indexOf(s));
    expect(order.every((at, i) => at >= 0 && (i === 0 || at > order[i - 1]))).toBe(true);
    expect(buildSystemPrompt('x', 'n', { bodyTidyAction: 'findEdit' })).toContain('【全文查找修改 · 输出排版】');
  });
});

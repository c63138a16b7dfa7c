import { render } from 'lit-html';
import { describe, expect, it } from 'vitest';
import { layoutSummary, renderAssistantMarkdown } from '../../../../../src/features/assistant/workbench/markdown';

function draw(text: string, streaming = false): HTMLElement {
  const host = document.createElement('div');
  render(renderAssistantMarkdown(text, { streaming }), host);
  return host.firstElementChild as HTMLElement;
}
const tags = (el: Element) => [...el.children].map((c) => c.tagName.toLowerCase());

describe('assistant Markdown', () => {
  it('never lets model text become markup', () => {
    const evil = '<img src=x onerror="alert(1)"> **<script>alert(2)</script>** [链接](javascript:alert(3)) `<b>`';
    const el = draw(evil);
    expect(el.querySelector('img, script, a, b')).toBeNull();
    expect(el.textContent).toContain('<img src=x onerror="alert(1)">');
    expect(el.querySelector('strong')!.textContent).toBe('<script>alert(2)</script>');
    expect(el.querySelector('code')!.textContent).toBe('<b>');
  });

  it('reads the block forms line by line', () => {
    const el = draw([
      '**## 结论**', '林渊是主角。', '接着说明', '',
      '林渊', '定位：主角', '**动机**：复仇',
      '- 一', '* 二', '1. 甲', '2) 乙', '> 引文', '> 续', '---', '### 小节',
    ].join('\n'));
    expect(tags(el)).toEqual(['h2', 'p', 'div', 'div', 'div', 'ul', 'ol', 'blockquote', 'hr', 'h3']);
    expect(el.querySelector('p')!.textContent).toBe('林渊是主角。 接着说明');
    expect(el.querySelector('.xq-md__name')!.textContent).toBe('林渊');
    expect([...el.querySelectorAll('.xq-md__label')].map((e) => e.textContent)).toEqual(['定位', '动机']);
    expect(el.querySelectorAll('.xq-md__value')[1].textContent).toBe('复仇');
    expect(el.querySelectorAll('ul li')).toHaveLength(2);
    expect(el.querySelector('blockquote')!.textContent).toBe('引文 续');
  });

  it.each([
    ['***重点***', 'strong > em', '重点'],
    ['**粗** 与 *斜*', 'em', '斜'],
    ['a_b_c 与 _斜体_', 'em', '斜体'],
  ])('inline %s', (text, selector, inner) => {
    expect(draw(text).querySelector(selector)!.textContent).toBe(inner);
  });

  it('leaves snake_case and lone asterisks alone', () => {
    const el = draw('变量 user_name_id 和 2 * 3 * 4');
    expect(el.querySelector('em, strong')).toBeNull();
  });

  it('renders an unfinished bold while streaming', () => {
    expect(draw('结论：**林渊', true).querySelector('strong')!.textContent).toBe('林渊');
    expect(draw('结论：**林渊', false).querySelector('strong')).toBeNull();
  });
});

describe('summary layout', () => {
  it.each([
    ['林渊 定位：主角 动机：复仇', '林渊\n定位：主角\n动机：复仇'],
    ['前文 ## 角色\n\n\n\n后文', '前文\n\n## 角色\n\n后文'],
    ['### 已在行首', '### 已在行首'],
    ['能力表现：剑术', '能力表现：剑术'],
  ])('%j', (input, expected) => {
    expect(layoutSummary(input)).toBe(expected);
  });
});

/**
 * 智能归纳 from the editor head: the open chapter is analysed in one request and everything the
 * model found is written at once, with a progress dialog (`novelExtractBackdrop`) that ends in the
 * report, or in "归纳失败" with the reason. Closing the dialog aborts the request.
 */
import { html, render } from 'lit-html';
import { showAlert, showConfirm } from '../../../core/shell';
import { store } from '../../../core/store';
import { dismissOn, mountOverlay } from '../../../core/overlay';
import { requireFeature } from '../../../services';
import { listCharacters } from '../../bible/characters';
import { bodyModule } from '../../manuscript/body';
import { aiChat, aiGate, isCancelled } from '../pipeline';
import { OPEN_FULL_SUMMARY_EVENT } from '../workbench';
import { applyExtraction, type ExtractionReport } from './apply';
import { parseExtractionReply } from './data';
import { addFeedLine, newProgress, ProgressAnimation, progressBlock, type ProgressState } from './progress';
import { BODY_LIMIT, buildExtractionPrompt } from './prompt';
import { reportTemplate } from './report';

export const EXTRACT_FEATURE = 'ai.extract';
export const CONFIRM_TEXT = 'AI 将分析当前章节，提取角色、设定、大纲、细纲、关系及地标，并展示归纳报告。是否继续？';
export const NO_BODY = '当前章节无正文';
const WRITE_STEPS: [number, string][] = [
  [90, '正在写入角色卡…'], [92, '正在同步世界观设定…'], [93, '正在登记疆域地标…'], [95, '正在更新人物关系（含敌对）…'],
  [96, '正在整理大纲…'], [98, '正在整理细纲…'],
];

type Stage = { kind: 'progress' } | { kind: 'failed'; message: string } | { kind: 'report'; report: ExtractionReport };

interface Dialog {
  el: HTMLElement;
  abort: AbortController;
  progress: ProgressState;
  animation: ProgressAnimation;
  stage: Stage;
  busy: boolean;
  undismiss: () => void;
}

let dialog: Dialog | null = null;

export function closeExtractionDialog(): void {
  const d = dialog;
  if (!d) return;
  dialog = null;
  d.animation.stop();
  if (d.busy) d.abort.abort();
  d.undismiss();
  render(html``, d.el);
  d.el.remove();
}

function draw(d: Dialog): void {
  if (dialog !== d) return;
  const stage = d.stage;
  const body = stage.kind === 'report'
    ? reportTemplate(stage.report, closeExtractionDialog)
    : stage.kind === 'failed'
      ? html`<div class="xq-extract-fail"><h3><i class="fa-solid fa-triangle-exclamation" aria-hidden="true"></i> 归纳失败</h3>
          <p>${stage.message}</p>
          <div class="xq-extract-actions"><button type="button" class="vl-btn" id="novelExtractFailBtn" @click=${closeExtractionDialog}>关闭</button></div></div>`
      : progressBlock(d.progress, '智能归纳');
  render(html`<div class="xq-extract-panel" role="dialog" aria-modal="true" aria-label="智能归纳">
    ${stage.kind === 'progress' ? html`<button type="button" class="xq-extract-close" title="关闭" aria-label="关闭"
      @click=${closeExtractionDialog}>×</button>` : ''}
    ${body}</div>`, d.el);
}

function openDialog(): Dialog {
  closeExtractionDialog();
  const el = mountOverlay('div', { id: 'novelExtractBackdrop', className: 'xq-extract-backdrop' });
  const progress = newProgress();
  const d: Dialog = {
    el, abort: new AbortController(), progress, stage: { kind: 'progress' }, busy: true,
    animation: new ProgressAnimation(progress, () => draw(d)),
    undismiss: dismissOn({ escape: () => { if (!d.busy) closeExtractionDialog(); } }),
  };
  el.addEventListener('mousedown', (e) => { if (e.target === el && !d.busy) closeExtractionDialog(); });
  dialog = d;
  draw(d);
  return d;
}

function step(d: Dialog, pct: number, stepIndex: number, line?: string, sub?: string): void {
  d.progress.pct = pct;
  d.progress.step = stepIndex;
  if (sub !== undefined) d.progress.sub = sub;
  if (line) addFeedLine(d.progress, line);
  draw(d);
}

const pause = () => new Promise((r) => setTimeout(r, 60));

/** The editor head's 智能归纳: analyses the open chapter and writes the result. */
export async function runChapterExtraction(): Promise<void> {
  if (!requireFeature(EXTRACT_FEATURE) || !aiGate()) return;
  const body = bodyModule();
  body.flush();
  const project = store.currentProject();
  const chapterId = body.editor.chapterId;
  const chapter = project?.outlines?.find((o) => o.id === chapterId);
  const text = String(chapter?.content ?? '');
  if (!project || !chapter || !text.trim()) {
    await showAlert(NO_BODY).catch(() => undefined);
    return;
  }
  const go = await showConfirm(CONFIRM_TEXT, {
    extraText: '打开小栖全文归纳',
    extraAction: () => window.dispatchEvent(new CustomEvent(OPEN_FULL_SUMMARY_EVENT)),
  }).catch(() => false);
  if (!go) return;
  const title = String(chapter.title ?? '').trim() || '本章';
  const d = openDialog();
  try {
    step(d, 8, 0, `正在读取《${title}》正文（${text.length} 字）…`, '读取章节正文');
    const sent = text.slice(0, BODY_LIMIT);
    step(d, 12, 1, text.length > BODY_LIMIT ? `已载入正文前 ${BODY_LIMIT} 字` : '已载入全部正文');
    step(d, 14, 1, '正在请求 AI 深度分析…', 'AI 深度分析');
    d.animation.start();
    const reply = await aiChat([{ role: 'user', content: buildExtractionPrompt(sent, listCharacters()) }], {
      feature: EXTRACT_FEATURE, temperature: 0.3, maxTokens: 3500, signal: d.abort.signal,
    });
    d.animation.stop();
    if (dialog !== d) return;
    step(d, 86, 2, 'AI 已返回，正在解析 JSON…', '解析归纳结构');
    const data = parseExtractionReply(reply);
    addFeedLine(d.progress, `角色 ${data.characters.length} 条`);
    addFeedLine(d.progress, `设定 ${data.settings.length} 条`);
    addFeedLine(d.progress, `主线 ${data.main_outlines.length} 条 · 细纲 ${data.detail_outlines.length} 条`);
    addFeedLine(d.progress, `关系 ${data.relations.length} 条 · 地标 ${data.locations.length} 条`);
    for (const [pct, line] of WRITE_STEPS) {
      step(d, pct, 3, line, '写入各功能模块');
      await pause();
      if (dialog !== d) return;
    }
    const report = applyExtraction(data, { id: chapter.id, title });
    step(d, 100, 3, '归纳完成！');
    d.busy = false;
    d.stage = { kind: 'report', report };
    draw(d);
  } catch (e) {
    d.animation.stop();
    d.busy = false;
    const message = e instanceof Error ? e.message : String(e ?? '');
    if (dialog !== d) return;
    if (isCancelled(e) || d.abort.signal.aborted || message.includes('取消')) {
      closeExtractionDialog();
      return;
    }
    d.stage = { kind: 'failed', message: message || '请求失败' };
    draw(d);
  }
}


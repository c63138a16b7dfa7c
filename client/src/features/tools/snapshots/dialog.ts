/**
 * 章节快照 (`chapterSnapshotBackdrop`): the open chapter's snapshots, newest first, with time,
 * name and size; 拍摄快照 keeps one under a name the writer gives; 对比 marks, character by
 * character, what changed between a snapshot and the text now; 恢复 puts a snapshot's text back
 * as one undoable step (the text it replaces is kept as a snapshot first).
 */
import { html, nothing, render, type TemplateResult } from 'lit-html';
import { dismissOn, mountOverlay } from '../../../core/overlay';
import { isDialogOpen, showAlert, showConfirm, showPrompt, showToast } from '../../../core/shell';
import { openChapterInEditor, rewriteOpenChapter } from '../../manuscript/body';
import { diffChars, diffStats, type DiffPart } from './char-diff';
import { SNAPSHOTS_PER_CHAPTER, snapshotSize, type ChapterSnapshot, type SnapshotStore } from './snapshot-store';
import { snapshotFailure } from './messages';
import './snapshots.css';

export const MSG_NO_CHAPTER = '请先打开一个章节';
export const MSG_OTHER_CHAPTER = '该快照不属于当前打开的章节';

let backdrop: HTMLElement | null = null;
let undismiss: (() => void) | null = null;

/** "2026-12-15 16:20:42" in the writer's time zone. */
export function formatSnapshotTime(iso: string): string {
  const d = new Date(iso);
  if (!Number.isFinite(d.getTime())) return iso;
  const p = (n: number) => String(n).padStart(2, '0');
  return `${d.getFullYear()}-${p(d.getMonth() + 1)}-${p(d.getDate())} ${p(d.getHours())}:${p(d.getMinutes())}:${p(d.getSeconds())}`;
}

export function closeSnapshotDialog(): void {
  if (!backdrop) return;
  undismiss?.();
  undismiss = null;
  render(nothing, backdrop);
  backdrop.remove();
  backdrop = null;
}

export function snapshotDialogOpen(): boolean {
  return backdrop !== null;
}

function diffView(parts: readonly DiffPart[]): TemplateResult[] {
  return parts.map((p) => (p.op === 0 ? html`${p.text}` : p.op === 1 ? html`<ins>${p.text}</ins>` : html`<del>${p.text}</del>`));
}

export async function openSnapshotDialog(snapshots: SnapshotStore): Promise<void> {
  closeSnapshotDialog();
  const open = openChapterInEditor();
  if (!open) {
    await showAlert(MSG_NO_CHAPTER).catch(() => undefined);
    return;
  }
  const { projectId, chapterId } = open;
  let list: ChapterSnapshot[] = [];
  let comparing: { snapshot: ChapterSnapshot; parts: DiffPart[] } | null = null;
  let error = '';

  const el = mountOverlay('div', { id: 'chapterSnapshotBackdrop', className: 'export-novel-backdrop' });
  el.addEventListener('mousedown', (e) => { if (e.target === el) closeSnapshotDialog(); });
  backdrop = el;
  undismiss = dismissOn({
    escape: (e) => {
      if (isDialogOpen()) return false;
      e.stopPropagation();
      closeSnapshotDialog();
    },
  });

  const reload = async () => {
    try {
      list = await snapshots.list(projectId, chapterId);
      error = '';
    } catch (e) {
      error = snapshotFailure(e, '读取快照失败');
    }
    if (backdrop === el) draw();
  };

  const take = async () => {
    const current = openChapterInEditor();
    if (current?.chapterId !== chapterId) return;
    const name = await showPrompt('给这个快照起个名字：', `快照 ${formatSnapshotTime(new Date().toISOString())}`, { title: '拍摄快照' })
      .catch(() => null);
    if (name === null) return;
    try {
      await snapshots.add({ projectId, chapterId, chapterTitle: current.title, kind: 'manual', name, text: current.text });
      showToast('快照已保存');
    } catch (e) {
      showToast(snapshotFailure(e), 'error');
    }
    await reload();
  };

  const compare = (snapshot: ChapterSnapshot) => {
    const current = openChapterInEditor();
    if (current?.chapterId !== snapshot.chapterId) {
      error = MSG_OTHER_CHAPTER;
    } else {
      comparing = { snapshot, parts: diffChars(snapshot.text, current.text) };
    }
    draw();
  };

  const restore = async (snapshot: ChapterSnapshot) => {
    const ok = await showConfirm(
      `将本章正文恢复为快照「${snapshot.name}」（${formatSnapshotTime(snapshot.createdAt)}）？恢复前的正文会先保存为快照，也可以用撤销找回。`,
      { title: '恢复快照', confirmText: '恢复' },
    ).catch(() => false);
    if (!ok) return;
    const current = openChapterInEditor();
    if (current?.projectId !== snapshot.projectId || current.chapterId !== snapshot.chapterId) {
      error = MSG_OTHER_CHAPTER;
      draw();
      return;
    }
    if (!rewriteOpenChapter('restore', snapshot.text)) return;
    showToast(`已恢复快照「${snapshot.name}」`);
    closeSnapshotDialog();
  };

  const remove = async (snapshot: ChapterSnapshot) => {
    const ok = await showConfirm(`删除快照「${snapshot.name}」？`, { title: '删除快照', confirmText: '删除', danger: true }).catch(() => false);
    if (!ok) return;
    try {
      await snapshots.remove(snapshot);
    } catch (e) {
      showToast(snapshotFailure(e, '删除快照失败'), 'error');
    }
    await reload();
  };

  const row = (s: ChapterSnapshot) => html`<li class="snapshot-row" data-snapshot-id=${s.id}>
    <span class="snapshot-row__time">${formatSnapshotTime(s.createdAt)}</span>
    <span class="snapshot-row__name ${s.kind === 'manual' ? '' : 'is-auto'}" title=${s.name}>${s.name}</span>
    <span class="snapshot-row__size">${snapshotSize(s).toLocaleString('zh-CN')} 字</span>
    <span class="snapshot-row__actions">
      <button type="button" class="vl-btn" data-action="compare" @click=${() => compare(s)}>对比</button>
      <button type="button" class="vl-btn" data-action="restore" @click=${() => void restore(s)}>恢复</button>
      <button type="button" class="vl-btn vl-btn--ghost" data-action="delete" title="删除快照" aria-label="删除快照"
        @click=${() => void remove(s)}><i class="fa-regular fa-trash-can" aria-hidden="true"></i></button>
    </span>
  </li>`;

  const listBody = () => html`
    <div class="snapshot-tools">
      <span class="snapshot-tools__note">共 ${list.length} 个快照（每章保留最近 ${SNAPSHOTS_PER_CHAPTER} 个）。一键排版、全部替换、应用校对、合并章节、采用镜像文件和导入覆盖之前会自动拍摄。</span>
      <button type="button" class="vl-btn vl-btn--primary" id="snapshotTakeBtn" @click=${() => void take()}>
        <i class="fa-solid fa-camera" aria-hidden="true"></i> 拍摄快照</button>
    </div>
    ${list.length
      ? html`<ul class="snapshot-list" id="snapshotList">${list.map(row)}</ul>`
      : html`<p class="snapshot-empty">本章还没有快照</p>`}`;

  const compareBody = (c: { snapshot: ChapterSnapshot; parts: DiffPart[] }) => {
    const { added, removed } = diffStats(c.parts);
    return html`
      <div class="snapshot-compare-meta">
        <span>快照「${c.snapshot.name}」（${formatSnapshotTime(c.snapshot.createdAt)}）→ 当前正文</span>
        <span id="snapshotDiffStats">${added || removed ? `新增 ${added} 字，删除 ${removed} 字` : '与当前正文相同'}</span>
        <span class="snapshot-legend"><ins>新增</ins> <del>删除</del></span>
      </div>
      <div class="snapshot-diff" id="snapshotDiff">${diffView(c.parts)}</div>
      <footer class="export-novel-actions">
        <button type="button" class="vl-btn" @click=${() => { comparing = null; draw(); }}>返回列表</button>
        <button type="button" class="vl-btn vl-btn--primary" id="snapshotRestoreBtn" @click=${() => void restore(c.snapshot)}>恢复此快照</button>
      </footer>`;
  };

  const draw = () => {
    render(html`<div class="export-novel-panel snapshot-panel" role="dialog" aria-modal="true" aria-labelledby="snapshotTitle">
      <header class="export-novel-head">
        <h2 id="snapshotTitle">${comparing ? '快照对比' : '章节快照'}</h2>
        <button type="button" class="export-novel-close" title="关闭" aria-label="关闭" @click=${closeSnapshotDialog}>
          <i class="fa-solid fa-xmark" aria-hidden="true"></i></button>
      </header>
      <p class="export-novel-meta"><span>章节：${open.title.trim() || '未命名章节'}</span></p>
      ${comparing ? compareBody(comparing) : listBody()}
      <p class="export-novel-error" id="snapshotError" role="alert">${error}</p>
    </div>`, el);
  };
  draw();
  await reload();
}

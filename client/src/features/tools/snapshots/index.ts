/**
 * Chapter snapshots: a copy of a chapter's text is kept before every wholesale rewrite the shell
 * announces (一键排版, 全部替换, applying a proofreading fix, merging, adopting a mirrored file, an
 * import overlay, restoring a snapshot), and on request from the body toolbar's 快照 button, whose
 * dialog lists, compares and restores them. Snapshots stay in this installation (never part of
 * the project record, so never exported or synced); a deleted project's snapshots go with it.
 */
import { html } from 'lit-html';
import { onChapterRewrite, onLeaveWorkspace, showToast, type ChapterRewrite } from '../../../core/shell';
import { store } from '../../../core/store';
import { registerBodyTool } from '../../manuscript/body';
import { closeSnapshotDialog, openSnapshotDialog } from './dialog';
import { snapshotFailure } from './messages';
import { SnapshotStore } from './snapshot-store';

export { diffChars, diffStats, type DiffPart } from './char-diff';
export { SnapshotStore, SNAPSHOTS_PER_CHAPTER, KIND_NAMES, type ChapterSnapshot } from './snapshot-store';

function chapterTitle(projectId: string, chapterId: string): string {
  try {
    const chapter = store.projects.find((p) => p.id === projectId)?.outlines.find((e) => e.id === chapterId);
    return String(chapter?.title ?? '');
  } catch {
    return ''; // the project's chapters are still loading
  }
}

/** Keeps the text a rewrite is about to replace (empty texts are not worth a snapshot). */
export function snapshotBeforeRewrite(snapshots: SnapshotStore, r: ChapterRewrite): Promise<unknown> {
  if (!r.text) return Promise.resolve(null);
  return snapshots
    .add({ projectId: r.projectId, chapterId: r.chapterId, chapterTitle: chapterTitle(r.projectId, r.chapterId), kind: r.kind, text: r.text })
    .catch((e: unknown) => {
      console.warn('[snapshots] 自动快照失败', e);
      showToast(snapshotFailure(e), 'error');
    });
}

let installed: SnapshotStore | null = null;

/** This window's snapshot store (the one the feature installed). */
export function chapterSnapshots(): SnapshotStore {
  installed ??= new SnapshotStore();
  return installed;
}

export function installChapterSnapshots(): void {
  const snapshots = chapterSnapshots();
  onChapterRewrite((r) => { void snapshotBeforeRewrite(snapshots, r); });
  onLeaveWorkspace(() => closeSnapshotDialog());
  store.onProjectRemoved((projectId) => {
    snapshots.removeProject(projectId).catch((e: unknown) => console.warn('[snapshots] 清理已删除项目的快照失败', e));
  });
  registerBodyTool({
    id: 'snapshots',
    slot: 'toolbarAfterFind',
    order: 5,
    render: (ctx) => (ctx.chapterId
      ? html`<button type="button" class="novel-toolbar-btn" id="novelSnapshotBtn" title="章节快照：拍摄、对比与恢复"
          @click=${() => void openSnapshotDialog(snapshots)}><i class="fa-solid fa-clock-rotate-left" aria-hidden="true"></i><span>快照</span></button>`
      : null),
  });
}

/**
 * The chapter file mirror: every chapter of the open project kept as a document file in a folder
 * the writer chose (存储 pane), read back when a project or a chapter opens. Only the main window
 * mirrors; module and tool windows leave the files to it.
 */
import { html, render } from 'lit-html';
import {
  addSettingsSection, onFlushEdits, onLeaveWorkspace, onProjectOpening, pageParams, registerCache,
} from '../../../core/shell';
import { store } from '../../../core/store';
import { HostBridge } from '../../../platform';
import { bodyModule, registerBodyTool } from '../../manuscript/body';
import { clearPdfFontCache } from './pdf';
import { canPickFolder, pageRootEnv } from './root';
import { createMirrorService, type MirrorService } from './service';
import { lapsedBanner, renderStorageSection } from './view';
import './mirror.css';

export { cjkPdf, wrapLine } from './pdf';

let service: MirrorService | null = null;

/** The mirror of this window (created on first use). */
export function chapterMirror(): MirrorService {
  service ??= createMirrorService(pageRootEnv(HostBridge.isDesktop && HostBridge.invoke ? HostBridge.caller : null));
  return service;
}

/** Shows chapters whose text came back from their files, unless the writer is typing in them. */
function showAdopted(projectId: string, ids: string[]): void {
  if (!ids.length || store.currentProjectId !== projectId) return;
  store.touchProject();
  const body = bodyModule();
  if (body.editor.chapterId && ids.includes(body.editor.chapterId) && !body.editor.dirty && body.shown()) body.render();
}

export function installChapterMirror(): void {
  const m = chapterMirror();
  const env = pageRootEnv(HostBridge.isDesktop && HostBridge.invoke ? HostBridge.caller : null);
  const canPick = canPickFolder(env);

  addSettingsSection({ pane: 'storage', order: 20, render: (host) => renderStorageSection(host, m, canPick) });
  registerCache('PDF 字体', clearPdfFontCache);

  if (pageParams().role.kind !== 'main') return;

  store.onProjectChange(() => m.changed());
  onFlushEdits(() => void m.flushWrites());
  onLeaveWorkspace(() => m.flushWrites());
  window.addEventListener('pagehide', () => void m.flushWrites());

  onProjectOpening(async (projectId) => {
    const project = store.projects.find((p) => p.id === projectId);
    if (!project || !m.enabled()) return;
    const changed = await m.refreshProject(project);
    if (changed.length && store.currentProjectId === projectId) store.touchProject();
  });

  // A chapter shown in the editor: the previous one's file is written, this one's read back.
  let shownChapter: string | null = null;
  registerBodyTool({
    id: 'chapterMirror',
    slot: 'belowToolbar',
    render: () => lapsedBanner(m, canPick, () => bodyModule().render()),
    mounted: (_el, ctx) => {
      const redrawBanner = m.onStateChange(() => {
        const slot = ctx.host.querySelector<HTMLElement>('[data-tool="chapterMirror"]');
        if (slot) render(lapsedBanner(m, canPick, () => bodyModule().render()) ?? html``, slot);
      });
      const { projectId, chapterId } = ctx;
      if (projectId && chapterId && chapterId !== shownChapter) {
        shownChapter = chapterId;
        const project = store.projects.find((p) => p.id === projectId);
        if (project && m.enabled()) {
          void m.refreshChapter(project, chapterId)
            .then((ids) => showAdopted(projectId, ids))
            .catch((e: unknown) => console.warn('[mirror] 读取章节失败', e));
        }
      }
      return redrawBanner;
    },
  });
}

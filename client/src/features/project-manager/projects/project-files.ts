// 导出项目 and 导入项目 in the project manager: a project written as a project file through the
// saving chain, and a chosen project file (or plain JSON project) added as a new project. The
// project list changes only after a successful decode; every failure is reported in Chinese.

import { decodeProjectFile, PROJECT_FILE_MEDIA_TYPE, encodeProjectFile } from '../../../core/model/project-file';
import { importProjectAsNew } from '../../../core/model/project-import';
import { projectFileName } from '../../../core/file-names';
import { store } from '../../../core/store';
import { showAlert } from '../../../core/shell/dialogs';
import { flushEdits, projectRemote } from '../../../core/shell/contributions';
import { showToast } from '../../../core/shell/toast';
import { requestGridRender } from './grid';
import { pickFiles } from './pick-files';
import { saveProjectFile } from './save-project-file';

export const PROJECT_FILE_ACCEPT = ['.vellam', '.json', PROJECT_FILE_MEDIA_TYPE, 'application/json'].join(',');
export const MSG_IMPORT_BAD_FORMAT = '文件格式不正确';
export const MSG_IMPORTED = '项目已导入，可打开继续创作';
export const MSG_EXPORT_UNKNOWN = '未知错误';
export const MSG_PROJECT_MISSING = '项目不存在或已删除';

const importedAsCopy = (name: string) => `已导入为「${name}」（与本机已有作品识别码相同，已作副本处理）`;
const messageOf = (e: unknown): string => (e instanceof Error ? e.message : typeof e === 'string' ? e : '');

export async function exportProjectFile(projectId: string): Promise<void> {
  // A project's chapters may still be on their way in just after start-up: wait for them.
  const project = store.isProjectLoaded(projectId)
    ? store.projects.find((p) => p.id === projectId)
    : await store.loadProject(projectId).catch(() => null);
  if (!project) {
    await showAlert(`导出失败：${MSG_PROJECT_MISSING}`, { danger: true }).catch(() => undefined);
    return;
  }
  try {
    if (store.currentProjectId === projectId) flushEdits();
    store.saveProjects();
    const bytes = await encodeProjectFile(project);
    const location = await saveProjectFile(bytes, projectFileName(project.name));
    if (location) showToast(`项目文件已导出：${location}`);
  } catch (e) {
    console.error('[projects] 导出项目失败', e);
    await showAlert(`导出失败：${messageOf(e) || MSG_EXPORT_UNKNOWN}`, { danger: true }).catch(() => undefined);
  }
}

/** Adds a chosen file as a new project; resolves to the new project's id, or null when it was refused. */
export async function importProjectFile(file: File): Promise<string | null> {
  const fail = async (message: string) => {
    await showAlert(`导入失败：${message || MSG_IMPORT_BAD_FORMAT}`, { danger: true }).catch(() => undefined);
    return null;
  };
  try {
    const decoded = await decodeProjectFile(file);
    if (!decoded.ok) return fail(decoded.message);
    const imported = importProjectAsNew(decoded.project, store.projects);
    if (!imported.ok) return fail(imported.message);
    if (imported.problems.length > 0) console.info('[projects] 导入的项目已修复', imported.problems);
    store.addProject(imported.project);
    projectRemote()?.added(imported.project.id);
    requestGridRender();
    showToast(imported.asCopy ? importedAsCopy(imported.project.name) : MSG_IMPORTED);
    return imported.project.id;
  } catch (e) {
    console.error('[projects] 导入项目失败', e);
    return fail(messageOf(e));
  }
}

export async function importProjectFromPicker(): Promise<void> {
  const [file] = (await pickFiles({ accept: PROJECT_FILE_ACCEPT })) ?? [];
  if (file) await importProjectFile(file);
}

// Start-up of the page application in any window: dialogs, desktop chrome, splash, the stored
// projects, the first screen, and the events the shell listens to. Features add their
// contributions before `bootApplication` runs.

import { HostBridge } from '../../platform/bridge';
import { HOST_COMMANDS } from '../../platform/commands';
import { startDesktopChrome } from '../../platform/chrome';
import { store, type LibraryNotice } from '../store';
import { createProject } from '../model';
import { installAlertShim } from './alert-shim';
import { readAppSettings } from './app-settings';
import { installContextMenuSuppression } from './context-menu';
import { chooseFirstScreen } from './first-screen';
import { renderPopoutWithoutProject } from './module-view';
import { openProject, showHome, switchModule } from './navigation';
import { pageParams } from './page-params';
import { applyModulePopoutFrame, installModulePopoutButtons, showToolWindow, startModulePopoutMode } from './popout';
import { flushEdits, homeScreen } from './contributions';
import { showProjectManagerScreen, showWorkspaceScreen } from './screens';
import { registerSettingsModule } from './settings-screen';
import { installSidebarCollapse, renderSidebar, setSidebarNavigator } from './sidebar';
import { finishBootSplash, splashShownAt, startBootSplash } from './splash';
import { subscribeShellEvents } from './events';
import { showAlert, showConfirm } from './dialogs';
import { showToast } from './toast';
import { installUndoKeys } from './undo-keys';

export const STARTUP_FAILURE_HINT = '可尝试刷新页面或重启应用；若问题持续，请在开发者工具的控制台查看详细错误。你的项目数据仍保存在本机。';

/** A start-up milestone for the desktop host's start-up trace (and the browser's profiler). */
const markStartup = (name: string) => performance.mark?.(`vellam:${name}`);

async function chooseAndShowFirstScreen(): Promise<void> {
  await store.init();
  markStartup('storage-open');
  store.loadProjects();
  const notice = store.libraryNotice();
  if (notice) void tellLibraryNotice(notice);
  if (store.projects.length === 0) {
    store.addProject(createProject('我的小说'));
  }
  const params = pageParams();
  const screen = chooseFirstScreen({
    role: params.role,
    projectParam: params.projectId,
    lastProjectId: store.lastProjectId(),
    openLastProjectOnLaunch: readAppSettings().openLastProjectOnLaunch,
    exists: (id) => store.projects.some((p) => p.id === id),
  });
  switch (screen.kind) {
    case 'tool': {
      if (screen.projectId) {
        store.setCurrentProject(screen.projectId);
        store.rememberLastProject(screen.projectId);
      }
      showToolWindow(screen.tool, screen.projectId, screen.message);
      return;
    }
    case 'open':
      if (await openProject(screen.projectId)) return;
      showHome();
      return;
    case 'popoutEmpty':
      showWorkspaceScreen();
      renderPopoutWithoutProject(screen.message);
      return;
    case 'manager':
      showHome();
      markStartup('project-manager-shown');
  }
}

/** Says what could not be read of the stored library and offers its untouched backup as a file. */
async function tellLibraryNotice(notice: LibraryNotice): Promise<void> {
  const exportBackup = async () => {
    try {
      const text = await notice.backupText();
      const url = URL.createObjectURL(new Blob([text], { type: 'application/json' }));
      const a = Object.assign(document.createElement('a'), { href: url, download: notice.fileName });
      document.body.append(a);
      a.click();
      a.remove();
      setTimeout(() => URL.revokeObjectURL(url), 60_000);
      showToast(`备份已导出：${notice.fileName}`);
    } catch (e) {
      console.error('[boot] 导出项目库备份失败', e);
      void showAlert('备份导出失败，原始数据仍保留在本机。', { danger: true }).catch(() => undefined);
    }
  };
  const wantsExport = await showConfirm(notice.message, {
    title: '项目库读取异常', confirmText: '导出备份', cancelText: '稍后再说', danger: true,
  }).catch(() => false);
  if (wantsExport) await exportBackup();
}

function rememberOpenProject(): void {
  const id = store.currentProjectId;
  if (id) store.rememberLastProject(id);
}

/** Saves what is pending before the page or window goes away. */
async function flushBeforeExit(): Promise<void> {
  flushEdits();
  rememberOpenProject();
  await store.flush();
}

export async function bootApplication(): Promise<void> {
  installAlertShim();
  installContextMenuSuppression();
  startDesktopChrome();
  startBootSplash(undefined, splashShownAt());
  const role = pageParams().role;
  applyModulePopoutFrame(role);
  registerSettingsModule();
  setSidebarNavigator((target) => switchModule(target));
  installSidebarCollapse();
  installUndoKeys(() => store.currentProjectId !== null);
  store.onSaveError((message) => showToast(message, 'error'));
  window.addEventListener('pagehide', () => void flushBeforeExit());
  HostBridge.onCloseRequested(() => flushBeforeExit());

  try {
    await chooseAndShowFirstScreen();
  } catch (e) {
    console.error('[shell] 界面加载异常', e);
    showProjectManagerScreen();
    homeScreen()?.showFailure(`⚠️ 界面加载异常：${e instanceof Error ? e.message : String(e)}`, STARTUP_FAILURE_HINT);
  }
  subscribeShellEvents();
  renderSidebar();
  if (role.kind === 'main') installModulePopoutButtons();
  else startModulePopoutMode(role);

  await finishBootSplash();
  markStartup('boot-ready');
  if (HostBridge.isDesktop) {
    const r = await HostBridge.call(HOST_COMMANDS.bootReady);
    if (!r.ok) console.info('[host] boot_ready 未被宿主接受', r.error);
  }
}

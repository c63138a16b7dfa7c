/**
 * Automatic backups of projects: each project that changed is written as a project file ten
 * minutes into writing, when its workspace closes and when the desktop window closes — on the
 * desktop into the host's backup folder, in a browser into the browser's storage — and rotated
 * (last 10, and one a day for a week). A project card's 备份记录 lists a project's backups and
 * restores one as a new project.
 */
import type { Project } from '../../../core/model';
import { addProjectCardAction, flushEdits, onLeaveWorkspace, showToast } from '../../../core/shell';
import { pageParams } from '../../../core/shell/page-params';
import { store } from '../../../core/store';
import { HostBridge } from '../../../platform/bridge';
import { backupWritten, closeBackupDialog, openBackupDialog } from './dialog';
import { encodeBackup } from './encode';
import { BackupService } from './service';
import { pageBackupTarget } from './targets';

export { backupsToDrop, KEEP_LATEST, DAILY_DAYS } from './rotation';

function loadedProject(id: string): Project | null {
  return store.isProjectLoaded(id) ? store.projects.find((p) => p.id === id) ?? null : null;
}

export function installProjectBackups(): void {
  const target = pageBackupTarget();
  const service = new BackupService({
    target,
    encode: encodeBackup,
    project: loadedProject,
    flush: flushEdits,
    report: (message) => showToast(message, 'error'),
    written: backupWritten,
  });
  addProjectCardAction({ label: '备份记录', icon: 'fa-solid fa-clock-rotate-left', run: (id) => openBackupDialog(id, target, service) });
  onLeaveWorkspace(() => {
    closeBackupDialog();
    void service.backupChanged();
  });
  // Other windows change projects too, but only the main window writes backups.
  if (pageParams().role.kind !== 'main') return;
  store.onProjectChange(() => {
    const id = store.currentProjectId;
    if (id) service.changed(id);
  });
  HostBridge.onCloseRequested(() => service.backupChanged());
  if (!HostBridge.isDesktop) {
    document.addEventListener('visibilitychange', () => {
      if (document.visibilityState === 'hidden' && service.pending().length) void service.backupChanged();
    });
  }
}

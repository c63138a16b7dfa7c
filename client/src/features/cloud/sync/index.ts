// Cloud sync of projects: pairs local projects with their cloud copies, pulls newer copies,
// uploads the open project 2500 ms after a change, and shows the state in the sync bar, on the
// project cards and in the workspace. Other features reach it through `cloudSync`.

import './sync.css';
import {
  flushEdits, homeScreen, isProjectManagerShown, pageParams, isWorkspaceShown, openProject, returnToProjects, onHomeRendered, onProjectOpening, setProjectRemote, showConfirm,
  showProjectsReplaced, type ProjectRemote,
} from '../../../core/shell';
import { writeSidebarCollapsed } from '../../../core/shell/app-settings';
import { store } from '../../../core/store';
import { ApiClient, onUserChange, signedIn } from '../../../services';
import { bakeCover } from '../../project-manager/projects';
import { openAuthView } from '../../account/sign-in';
import { SyncApi } from './api';
import { SyncEngine, type SyncSummary } from './engine';
import { applyPulledPrefs } from './prefs';
import { alertFailure, askConflict, cardBadges, renderChip, renderSyncBar } from './views';
import type { CloudEntry } from './records';

export type { CloudEntry, SyncSummary };

function setNavCollapsed(collapsed: boolean): void {
  writeSidebarCollapsed(collapsed);
  document.getElementById('appContainer')?.classList.toggle('nav-collapsed', collapsed);
}

let reopenId: string | null = null;

export const engine = new SyncEngine({
  store,
  api: new SyncApi(),
  signedIn,
  deviceId: () => ApiClient.deviceId(),
  flushEdits,
  askConflict,
  bakeCover: async (p) => {
    const r = await bakeCover(p.coverImage, p.coverTransform);
    if (!r.ok) return false;
    p.coverImage = r.dataUrl;
    p.coverTransform = null;
    return true;
  },
  releaseProject: async (id) => {
    if (store.currentProjectId !== id || !isWorkspaceShown()) return false;
    if (!(await returnToProjects())) throw new Error('项目仍在编辑中，未能载入云端版本');
    reopenId = id;
    return true;
  },
  projectsReplaced: (ids, reopen) => {
    const id = reopenId;
    reopenId = null;
    if (reopen && id) void openProject(id);
    else if (ids.length) showProjectsReplaced(ids);
  },
  applyPrefs: (prefs) => { applyPulledPrefs(prefs, setNavCollapsed); },
});

/** What the user center and other features use of sync. */
export const cloudSync = {
  available: () => engine.available(),
  summary: (): SyncSummary => engine.summary(),
  entries: (): readonly CloudEntry[] => engine.list,
  hasLocal: (uid: string) => store.projects.some((p) => p.id === uid),
  refresh: () => engine.refresh(),
  download: (uid: string) => engine.download(uid),
  uploadAll: () => engine.uploadAll(),
  deleteCloud: (uid: string) => confirmDeleteCloud(uid),
  onChange: (fn: () => void) => engine.onChange(fn),
};

async function confirmDeleteCloud(uid: string): Promise<boolean> {
  const ok = await showConfirm('确定从云端删除该项目？本地若仍有副本需另行删除。', {
    title: '删除云端项目', confirmText: '删除', danger: true,
  }).catch(() => false);
  if (!ok) return false;
  await engine.deleteCloud(uid);
  return true;
}

const remote: ProjectRemote = {
  available: () => engine.available(),
  isPaired: (id) => {
    const p = store.projects.find((x) => x.id === id);
    return p ? engine.isPaired(p) : false;
  },
  badges: (id) => cardBadges(engine, id),
  remoteOnly: () => engine.mergedList().flatMap((e) => (e.kind === 'cloud'
    ? [{ id: e.entry.projectUid, name: e.entry.name, modifiedAt: e.entry.clientModifiedAt || e.entry.updatedAt }]
    : [])),
  added: (id) => engine.projectAdded(id),
  upload: async (id) => {
    if (engine.state(id)?.status === 'conflict') {
      await engine.promptConflict(id);
      return;
    }
    if (!(await engine.upload(id, { manual: true }))) {
      if (engine.uploadRunning()) throw new Error('正在同步其它项目，请稍后再试');
      throw new Error(engine.state(id)?.message || '上传失败');
    }
  },
  deleteLocal: (id) => engine.deleteLocal(id),
  forget: (id) => engine.forgetProject(id),
  download: (uid) => engine.download(uid),
  deleteRemote: (uid) => confirmDeleteCloud(uid),
  refresh: () => engine.refresh(),
  coverRejection: async (id) => {
    if (!engine.available()) return null;
    await engine.refreshOverview();
    return engine.coverRejection(id);
  },
};

function fireEvents(): void {
  const detail = { summary: engine.summary(), currentProjectId: store.currentProjectId, globalMessage: engine.globalMessage };
  window.dispatchEvent(new CustomEvent('vellam:cloud-sync-status', { detail }));
  window.dispatchEvent(new CustomEvent('vellam:cloud-projects', { detail: { projects: engine.list } }));
}

function syncAll(): void {
  void (async () => {
    try {
      await engine.refresh();
      await engine.uploadAll();
    } catch (e) {
      await alertFailure(e, '同步失败');
    }
  })();
}

function drawBar(): void {
  const host = document.getElementById('pmCloudSyncBar');
  if (host && isProjectManagerShown()) renderSyncBar(engine, host, syncAll);
}

function chipHost(): HTMLElement | null {
  let el = document.getElementById('sidebarCloudSync');
  if (el) return el;
  const anchor = document.querySelector('#appContainer .sidebar-project');
  if (!anchor) return null;
  el = document.createElement('button');
  el.id = 'sidebarCloudSync';
  el.setAttribute('type', 'button');
  anchor.insertAdjacentElement('afterend', el);
  return el;
}

function drawChip(): void {
  const host = chipHost();
  if (!host) return;
  renderChip(engine, host, store.currentProjectId, () => {
    if (!engine.available()) {
      openAuthView();
      return;
    }
    void engine.uploadCurrent().catch((e) => alertFailure(e, '同步失败'));
  });
}

let connectedToken: string | null = null;

function followSession(): void {
  const token = signedIn() ? ApiClient.token() : null;
  if (token && token !== connectedToken) {
    connectedToken = token;
    void engine.connect();
  } else if (!token && connectedToken !== null) {
    connectedToken = null;
    engine.disconnect();
  } else if (!token && engine.configured) {
    engine.disconnect();
  }
}

/** Before a project's workspace opens: a newer cloud copy of a clean project is taken first. */
async function pullOnOpen(id: string): Promise<void> {
  if (!engine.available()) return;
  const p = store.projects.find((x) => x.id === id);
  const m = engine.metaOf(id);
  const entry = p ? engine.cloudMatch(p) : undefined;
  if (!p || !m || !entry || m.syncVersion === null || entry.syncVersion === null || entry.syncVersion <= m.syncVersion) return;
  if (engine.state(id)?.status === 'conflict') return;
  await engine.pull(id, entry.projectUid).catch((e) => console.warn('[sync] 打开前拉取云端版本失败', e));
}

export function installCloudSync(): void {
  // Only the main window syncs. A detached window runs its own copy of the page over the same
  // storage; were it to sync too, its uploads would leave the main window's recorded version
  // behind and the next upload there would look like another device's conflict. Edits made in a
  // detached window reach the main window through storage, and it uploads them.
  if (pageParams().role.kind !== 'main') return;
  setProjectRemote(remote);
  engine.onChange(() => {
    fireEvents();
    drawBar();
    drawChip();
    if (isProjectManagerShown()) homeScreen()?.render();
  });
  onHomeRendered(drawBar);
  onProjectOpening(async (id) => {
    await pullOnOpen(id);
    queueMicrotask(drawChip);
  });
  store.onProjectChange(() => {
    engine.projectChanged();
  });
  store.onExternalChange((ids) => {
    for (const id of ids) if (store.projects.some((p) => p.id === id)) engine.projectChanged(id);
  });
  window.addEventListener('vellam:user-session', followSession);
  onUserChange(() => { if (!signedIn()) followSession(); });
  window.addEventListener('pagehide', () => {
    const id = store.currentProjectId;
    if (id && engine.state(id)?.status === 'pending') void engine.upload(id);
  });
  if (signedIn()) queueMicrotask(followSession);
}

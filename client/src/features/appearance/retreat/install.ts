// Retreat mode wired into the application: the controller over the open project, the shell's
// retreat hook (navigation guards), the slogan cache for 清理缓存, the editor's button and progress
// display, and in the main window the boot mend, the first quote and the capture-phase keys.

import { addNavigationGuard, onLeaveWorkspace, pageParams, registerCache, showAlert, showConfirm } from '../../../core/shell';
import { store } from '../../../core/store';
import { registerBodyTool } from '../../manuscript/body';
import { HostBridge } from '../../../platform/bridge';
import { bookLength } from './book';
import type { RetreatController } from './controller';
import { retreatEditorBindings } from './editor';
import { bootRetreat, createPageRetreat } from './page';
import { clearRetreatQuoteCache } from './quote';
import { endIfActive, retreatGuard } from './guard';
import { retreatFetchJson } from './service';

/** Clearing order among the run-time caches of 清理缓存 (after the assistant's and the correction results). */
const RETREAT_CACHE_ORDER = 40;

let controller: RetreatController | null = null;

/** This window's retreat controller (created by `installRetreat`). */
export function retreatController(): RetreatController | null {
  return controller;
}

function localStore(): Storage | null {
  try { return localStorage; } catch { return null; }
}

export function installRetreat(): void {
  registerCache('retreatSlogans', clearRetreatQuoteCache, RETREAT_CACHE_ORDER);
  if (pageParams().role.kind !== 'main') return;

  const c = createPageRetreat({
    bookLength: () => bookLength(store.currentProject()),
    confirm: (message) => showConfirm(message, { danger: true }).catch(() => false),
    fetchJson: retreatFetchJson,
  });
  controller = c;
  addNavigationGuard(retreatGuard(c, {
    alert: (message) => showAlert(message).then(() => undefined, () => undefined),
    confirm: (message) => showConfirm(message, { danger: true }).catch(() => false),
  }));
  onLeaveWorkspace(() => endIfActive(c));
  for (const tool of retreatEditorBindings(c, {
    desktop: () => HostBridge.isDesktop && HostBridge.invoke !== undefined,
    storage: localStore(),
  })) registerBodyTool(tool);
  c.installKeys();
  void bootRetreat(retreatFetchJson);
}

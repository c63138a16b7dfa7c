// Retreat mode wired into the application: the controller over the open project, the shell's
// retreat hook (navigation guards), the slogan cache for 清理缓存, the editor's button and progress
// display, and in the main window the boot mend, the first quote and the capture-phase keys.

import { pageParams, registerCache, setHook, showConfirm } from '../../core/shell';
import { store } from '../../core/store';
import { registerBodyTool } from '../../manuscript/ui';
import { HostBridge } from '../bridge';
import { bookLength } from './book';
import type { RetreatController } from './controller';
import { retreatEditorBindings } from './editor';
import { bootRetreat, createPageRetreat } from './page';
import { clearRetreatQuoteCache } from './quote';
import { retreatFetchJson } from './service';

let controller: RetreatController | null = null;

/** This window's retreat controller (created by `installRetreat`). */
export function retreatController(): RetreatController | null {
  return controller;
}

function localStore(): Storage | null {
  try { return localStorage; } catch { return null; }
}

export function installRetreat(): void {
  registerCache('retreatSlogans', clearRetreatQuoteCache);
  if (pageParams().role.kind !== 'main') return;

  const c = createPageRetreat({
    bookLength: () => bookLength(store.currentProject()),
    confirm: (message) => showConfirm(message, { danger: true }).catch(() => false),
    fetchJson: retreatFetchJson,
  });
  controller = c;
  setHook('retreat', { isActive: () => c.isActive(), goalReached: () => c.goalReached(), end: () => c.end() });
  for (const tool of retreatEditorBindings(c, {
    desktop: () => HostBridge.isDesktop && HostBridge.invoke !== undefined,
    storage: localStore(),
  })) registerBodyTool(tool);
  c.installKeys();
  void bootRetreat(retreatFetchJson);
}

// platform/: the page side of the desktop host. The bridge (`HostBridge`, the only reader of the
// injected host API), the page-drawn window chrome and its layout, the always-on-top pin, the
// retreat lock on the window controls, and `commands.ts`, the one table of host commands (with
// their argument and result types) and window labels, `host-bytes.ts`, the host's byte routes, and `tool-windows.ts`, the detached
// module and tool windows (host windows, or pop-ups in a browser). Nothing here imports from core/, services/
// or features/; a feature that needs the host calls a command of the table through HostBridge.

export { HostBridge, labelFromRoot } from './bridge';
export { HOST_BACKUP_ROUTE, fetchHostBytes, hostBytesUrl, postHostBytes } from './host-bytes';
export type { HostBytesResult } from './host-bytes';
export type { HostResult, HostWindowHandle, WindowOp } from './bridge';
export {
  HOST_COMMANDS, MAIN_WINDOW_LABEL, CORRECT_TOOL_LABEL, CHAR_DRAFT_TOOL_LABEL, WINDOW_COMMANDS,
  MODULE_POPOUT_TABS, isModulePopoutTab, modulePopoutLabel, modulePopoutTab, retreatShieldLabel,
} from './commands';
export type { ModulePopoutTab } from './commands';
export {
  OFFLINE_UI_PREFS_KEY, TOOL_SPECS, closeToolWindow, detachedPageUrl, installToolCloseCapture, isToolWindow,
  isToolWindowOpen, noteToolWindowClosed, openModulePopout, openToolWindow, readToolGeometry, sanitiseToolGeometry,
  saveToolGeometry, storeToolGeometry, toolKindOfPage, toolWindowExists,
} from './tool-windows';
export type { OpenOutcome, OpenToolOptions, ToolKind, ToolSpec, WindowGeometry } from './tool-windows';
export type { ArgsOf, HostCaller, HostCommand, ResultOf } from './commands';
export { refreshMaximizedState, setNavCollapsedChrome, startDesktopChrome } from './chrome';
export { DRAG_REGION_ATTR, ensureDragRails } from './chrome-dom';
export { runLayoutPass, scheduleLayoutPass, setPopoutModeReapplier } from './layout';
export { currentPinKey, pinStorageKey, readPinned, refreshPin, restorePin, showPinState, togglePin } from './pin';
export { isRetreatLocked, onRetreatLockReleased, setRetreatLock } from './retreat-lock';

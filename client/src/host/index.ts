// Page side of the desktop host: the bridge to the host and the page-drawn window chrome.

export { HostBridge, labelFromRoot } from './bridge';
export type { HostResult, HostWindowHandle, WindowOp } from './bridge';
export { refreshMaximizedState, setNavCollapsedChrome, startDesktopChrome } from './chrome';
export { DRAG_REGION_ATTR, ensureDragRails } from './chrome-dom';
export { runLayoutPass, scheduleLayoutPass, setPopoutModeReapplier } from './layout';
export { currentPinKey, pinStorageKey, readPinned, refreshPin, restorePin, showPinState, togglePin } from './pin';
export { isRetreatLocked, onRetreatLockReleased, setRetreatLock } from './retreat-lock';

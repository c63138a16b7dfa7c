// Keys while a retreat runs, listened to in the capture phase: Ctrl+Shift+Alt+Q ends the retreat at
// once (the emergency exit); Alt+Tab pressed inside the page is swallowed.

type KeyLike = Pick<KeyboardEvent, 'key' | 'code' | 'ctrlKey' | 'shiftKey' | 'altKey' | 'metaKey'>;

export function isEmergencyExit(e: KeyLike): boolean {
  return e.ctrlKey && e.shiftKey && e.altKey && (e.code === 'KeyQ' || e.key.toLowerCase() === 'q');
}

export function isAltTab(e: KeyLike): boolean {
  return e.altKey && e.key === 'Tab';
}

/** Installs the listener on `target`; returns its removal. */
export function installRetreatKeys(target: EventTarget, isActive: () => boolean, emergencyExit: () => void): () => void {
  const onKey = (ev: Event) => {
    const e = ev as KeyboardEvent;
    if (!isActive()) return;
    if (isEmergencyExit(e)) {
      e.preventDefault();
      e.stopPropagation();
      emergencyExit();
    } else if (isAltTab(e)) {
      e.preventDefault();
      e.stopPropagation();
    }
  };
  target.addEventListener('keydown', onKey, true);
  return () => target.removeEventListener('keydown', onKey, true);
}

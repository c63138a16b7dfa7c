// Shared helpers for the modules' static edit dialogs (elements with class `modal`).
// A shown modal has display "flex"; detached windows rely on that to tell shown from hidden.

export function showModal(id: string): void {
  const el = document.getElementById(id);
  if (el) el.style.display = 'flex';
}

export function hideModal(id: string): void {
  const el = document.getElementById(id);
  if (el) el.style.display = 'none';
}

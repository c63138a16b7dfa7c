// Shapes of the API object that the desktop host injects as `window.__VELLAM_HOST__`.
// Only bridge.ts reads the global; everything else goes through HostBridge.

export type Unlisten = () => void;

export interface HostPosition { x: number; y: number }
export interface HostSize { width: number; height: number }

export interface HostWindowHandle {
  label?: string;
  outerPosition?(): Promise<HostPosition>;
  innerPosition?(): Promise<HostPosition>;
  outerSize?(): Promise<HostSize>;
  innerSize?(): Promise<HostSize>;
  onResized?(cb: () => void): Unlisten | Promise<Unlisten>;
  onDestroyed?(cb: () => void): Unlisten | Promise<Unlisten>;
  minimize?(): Promise<unknown>;
  maximize?(): Promise<unknown>;
  unmaximize?(): Promise<unknown>;
  toggleMaximize?(): Promise<unknown>;
  isMaximized?(): Promise<boolean>;
  close?(): Promise<unknown>;
  setAlwaysOnTop?(value: boolean): Promise<unknown>;
  isAlwaysOnTop?(): Promise<boolean>;
  startDragging?(): Promise<unknown>;
}

export type HostInvoke = (cmd: string, args?: Record<string, unknown>) => Promise<unknown>;

export interface VellamHostApi {
  label?: string;
  core?: { invoke?: HostInvoke };
  invoke?: HostInvoke;
  convertFileSrc?(path: string): string;
  window?: { getCurrent?(): HostWindowHandle | undefined };
  onCloseRequested?(handler: () => void | Promise<void>): Unlisten;
}

/** Result of anything that crosses into the host: failures are values carrying the host's text. */
export type HostResult<T = unknown> = { ok: true; value: T } | { ok: false; error: string };

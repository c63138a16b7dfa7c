// The workspace's modules. Each feature registers its module with its sidebar place and options;
// the shell draws the sidebar from this list and never names a module itself.

/** Where a module's sidebar item sits: the scrolling list, the assistant's place apart, or the foot. */
export type SidebarPlace = 'list' | 'apart' | 'foot';

export interface ModuleRenderer {
  /** Draws the module into the fresh view element it is given; `resetPane` on a switch into it. */
  render(view: HTMLElement, opts: { resetPane?: boolean }): void;
  /** Runs when the module is left (switching modules, leaving the workspace). */
  leave?(): void;
  /** Another window changed the stored projects; without it the module is drawn again. */
  onExternalChange?(changedIds: readonly string[]): void;
}

export interface ModuleSpec {
  name: string;
  label: string;
  icon: string;
  place: SidebarPlace;
  /** Sidebar order within its place (ascending). */
  order: number;
  /** The main panel scrolls itself for this module instead of clipping. */
  scroll?: boolean;
  /** Behind a remote feature switch; `gateDefault` is its state when no switch source answers. */
  gated?: boolean;
  gateDefault?: boolean;
  /** Needs the network: offline it is hidden and refused with this message. */
  offlineMessage?: string;
  /** May be shown alone in a detached module window. */
  popout?: boolean;
  /** Without a renderer the module says it is not open yet until its feature draws it. */
  renderer?: ModuleRenderer;
}

const modules = new Map<string, ModuleSpec>();

/** Adds (or replaces) a module; a renderer may also come later through `setModuleRenderer`. */
export function registerModule(spec: ModuleSpec): void {
  modules.set(spec.name, { ...modules.get(spec.name), ...spec });
}

export function setModuleRenderer(name: string, renderer: ModuleRenderer | undefined): void {
  const spec = modules.get(name);
  if (spec) spec.renderer = renderer;
}

export function moduleSpec(name: string): ModuleSpec | undefined {
  return modules.get(name);
}

export function isModuleName(v: unknown): v is string {
  return typeof v === 'string' && modules.has(v);
}

export function isPopoutTab(v: unknown): v is string {
  return typeof v === 'string' && modules.get(v)?.popout === true;
}

/** The modules of one sidebar place, in order. */
export function modulesAt(place: SidebarPlace): ModuleSpec[] {
  return [...modules.values()].filter((m) => m.place === place).sort((a, b) => a.order - b.order);
}

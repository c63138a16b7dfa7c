/**
 * The skill-tree module's state and operations: the open tree inside the engine, the selection
 * (by node id, so it survives index changes), the view, and every edit, each ending with the tree
 * written back to the project record and `touchProject`. View-only changes are stored in the
 * record at once and saved debounced with `saveProjects`, which does not stamp the project.
 */
import type { SkillTreeEngine } from '@engine-wasm/skilltree.mjs';
import type { Project, SkillTree } from '../../../core/model';
import { showAlert, showConfirm, showPrompt, showToast } from '../../../core/shell';
import { store } from '../../../core/store';
import { TreeEngine, loadEngine, type EditResult, type EngineTree, type LayoutKind, type NodeInfo } from './engine';
import { indexById, isCard, isDraft, isEndpoint, isPlaced, nodeName, nodeX, nodeY, parseRoutes } from './model';
import {
  RENAMED_EMPTY, batchDeleteMessage, deleteNodeMessage, deleteTreeMessage, FULL_RELAYOUT_CONFIRM,
} from './texts';
import { TEMPLATES, currentTree, ensureSkillTrees, newTree, renamedLabel, treeLabel } from './trees';
import { DebouncedSave, revealCard, sanitiseView, toCanvas, type Box, type View } from './view';

export type EngineStatus = { kind: 'loading' } | { kind: 'failed'; error: string } | { kind: 'ready' };

/** A selected line: its two nodes by id and the grid point of its path nearest to the click. */
export interface LineSelection { from: string; to: string; x: number; y: number }

const EMPTY_TREE: EngineTree = { nodes: [], edges: [], layoutKind: null, schemaVersion: 2 };
const DEFAULT_CENTRE = { x: 320, y: 220 };

export class SkillTreeController {
  engineStatus: EngineStatus = { kind: 'loading' };
  /** Why the current tree could not be opened, or null. */
  treeError: string | null = null;
  tree: EngineTree = EMPTY_TREE;
  routes = new Map<number, number[]>();
  view: View = { scale: 1, offsetX: 0, offsetY: 0 };
  selection = new Set<string>();
  line: LineSelection | null = null;
  /** A press is in progress: panning to reveal the selected card waits for its release. */
  pressing = false;

  private engine: SkillTreeEngine | null = null;
  /** The engine's tree text as last written into the record, to tell edits that changed nothing. */
  private pulledText = '';
  private session: TreeEngine | null = null;
  private treeId: string | null = null;
  private readonly viewSave = new DebouncedSave(() => store.saveProjects());

  constructor(
    /** Redraws the canvas and, unless `canvasOnly`, re-renders the surrounding markup. */
    private readonly changed: (canvasOnly?: boolean) => void,
    /** Size of the canvas area and the right edge of the info panel, in screen pixels of the canvas. */
    private readonly geometry: () => { width: number; height: number; panelRight: number },
  ) {}

  // ---- lifecycle ---------------------------------------------------------------------------

  async start(): Promise<void> {
    if (this.engine) {
      this.openCurrent();
      return;
    }
    this.engineStatus = { kind: 'loading' };
    this.changed();
    const r = await loadEngine();
    if (!r.ok) {
      this.engineStatus = { kind: 'failed', error: r.error };
      this.changed();
      return;
    }
    this.engine = r.engine;
    this.engineStatus = { kind: 'ready' };
    this.openCurrent();
  }

  /** Leaves the module: pending view saved, session and selection dropped. */
  stop(): void {
    this.cancelDrag();
    this.viewSave.flush();
    this.session?.dispose();
    this.session = null;
    this.treeId = null;
    this.clearSelection(false);
  }

  project(): Project | null {
    return store.currentProject();
  }

  /** The record of the open tree (looked up each time: another window may have replaced the project). */
  record(): SkillTree | null {
    const p = this.project();
    return p && Array.isArray(p.skillTrees) ? p.skillTrees.find((t) => t.id === this.treeId) ?? null : null;
  }

  trees(): SkillTree[] {
    const p = this.project();
    return p && Array.isArray(p.skillTrees) ? p.skillTrees : [];
  }

  ready(): boolean {
    return this.session !== null && this.treeError === null;
  }

  /** Opens the project's current tree in the engine (snapping, repairing; saved when that changed anything). */
  openCurrent(): void {
    const project = this.project();
    if (!this.engine || !project) return;
    this.cancelDrag();
    this.viewSave.flush();
    if (ensureSkillTrees(project)) store.saveProjects();
    const record = currentTree(project);
    this.session?.dispose();
    this.session = new TreeEngine(this.engine);
    this.treeId = record.id;
    this.view = sanitiseView(record.viewScale, record.viewOffsetX, record.viewOffsetY);
    this.clearSelection(false);
    this.treeError = null;
    const r = this.session.load(record);
    if (!r.ok) {
      this.treeError = `该技能树数据无法读取：${r.error}`;
      this.tree = EMPTY_TREE;
      this.routes = new Map();
      this.changed();
      return;
    }
    for (const w of r.warnings) console.warn('[skilltree]', w);
    this.pull();
    if (r.changed) store.saveProjects();
    this.changed();
  }

  /** The record changed behind the engine (drafts written by the assistant, another window): read it again. */
  reload(): void {
    const project = this.project();
    if (!this.engine || !project) return;
    if (!this.trees().some((t) => t.id === this.treeId)) {
      this.openCurrent();
      return;
    }
    const keep = new Set(this.selection);
    const line = this.line;
    const view = this.view;
    this.openCurrent();
    this.view = view;
    for (const id of keep) if (this.nodeIndex(id) >= 0) this.selection.add(id);
    if (line && this.lineEdge() < 0) this.line = null;
    else this.line = line;
    this.changed();
  }

  // ---- engine results ----------------------------------------------------------------------

  /** Reads tree and routes from the engine and writes nodes, edges and layout into the record; true when the tree changed. */
  private pull(): boolean {
    if (!this.session) return false;
    const { text, tree } = this.session.tree();
    const changed = text !== this.pulledText;
    this.pulledText = text;
    this.tree = tree;
    this.routes = parseRoutes(this.session.routes());
    const record = this.record();
    if (!record) return changed;
    record.nodes = this.tree.nodes;
    record.edges = this.tree.edges;
    record.layoutKind = this.tree.layoutKind;
    record.schemaVersion = this.tree.schemaVersion;
    this.storeViewInRecord();
    return changed;
  }

  /** Ends an edit: on success the tree is stored and the project touched; failures are told in a toast. */
  private commit(r: EditResult, select: 'result' | 'keep' | 'clear' = 'result'): boolean {
    if (!r.ok) {
      showToast(r.error, 'error');
      return false;
    }
    const changed = this.pull();
    if (select === 'result') this.selectIndices(r.select);
    else if (select === 'clear') this.clearSelection(false);
    this.dropStale();
    if (changed) store.touchProject();
    else this.viewSave.schedule();
    this.changed();
    this.revealSelected();
    return true;
  }

  private dropStale(): void {
    for (const id of [...this.selection]) if (this.nodeIndex(id) < 0) this.selection.delete(id);
    if (this.line && this.lineEdge() < 0) this.line = null;
  }

  // ---- lookups -----------------------------------------------------------------------------

  nodeIndex(id: string): number {
    return this.tree.nodes.findIndex((n) => n.id === id);
  }

  selectedIndices(): number[] {
    return [...this.selection].map((id) => this.nodeIndex(id)).filter((i) => i >= 0);
  }

  /** The one selected placed card, or -1. */
  selectedCard(): number {
    if (this.selection.size !== 1) return -1;
    const i = this.nodeIndex([...this.selection][0]);
    const n = this.tree.nodes[i];
    return isPlaced(n) && isCard(n) ? i : -1;
  }

  /** Index of the selected line's edge, or -1. */
  lineEdge(): number {
    const l = this.line;
    if (!l) return -1;
    return this.tree.edges.findIndex((e) => e.from === l.from && e.to === l.to);
  }

  edgeIndexBetween(from: number, to: number): number {
    const a = this.tree.nodes[from]?.id;
    const b = this.tree.nodes[to]?.id;
    return this.tree.edges.findIndex((e) => e.from === a && e.to === b);
  }

  drafts(): number[] {
    return this.tree.nodes.map((n, i) => (isDraft(n) ? i : -1)).filter((i) => i >= 0);
  }

  nodeInfo(i: number): NodeInfo | null {
    return this.session?.nodeInfo(i) ?? null;
  }

  engineSession(): TreeEngine | null {
    return this.ready() ? this.session : null;
  }

  // ---- selection ---------------------------------------------------------------------------

  selectIndices(indices: number[]): void {
    this.selection = new Set(indices.map((i) => this.tree.nodes[i]?.id).filter((id): id is string => typeof id === 'string'));
    this.line = null;
  }

  selectOnly(i: number): void {
    this.selectIndices([i]);
    this.changed();
    this.revealSelected();
  }

  clearSelection(redraw = true): void {
    this.selection.clear();
    this.line = null;
    if (redraw) this.changed();
  }

  selectLine(edge: number, x: number, y: number): void {
    const e = this.tree.edges[edge];
    if (!e) return;
    this.selection.clear();
    this.line = { from: String(e.from), to: String(e.to), x, y };
    this.changed();
  }

  /** Pans the view just enough to show the one selected card right of the info panel. */
  revealSelected(): void {
    if (this.pressing) return;
    const i = this.selectedCard();
    if (i < 0) return;
    const { width, height, panelRight } = this.geometry();
    if (width <= 0 || height <= 0) return;
    const area: Box = { left: 0, top: 0, right: width, bottom: height };
    const n = this.tree.nodes[i];
    const next = revealCard(this.view, nodeX(n), nodeY(n), area, panelRight);
    if (next) this.setView(next);
  }

  // ---- view --------------------------------------------------------------------------------

  private storeViewInRecord(): void {
    const record = this.record();
    if (!record) return;
    record.viewScale = this.view.scale;
    record.viewOffsetX = this.view.offsetX;
    record.viewOffsetY = this.view.offsetY;
  }

  /** A view-only change: stored in the record now, saved (unstamped) a moment after the last one. */
  setView(v: View, saveNow = false): void {
    this.view = v;
    this.storeViewInRecord();
    this.viewSave.schedule();
    if (saveNow) this.viewSave.flush();
    this.changed(true);
  }

  canvasCentre(): { x: number; y: number } {
    const { width, height } = this.geometry();
    if (width <= 0 || height <= 0) return DEFAULT_CENTRE;
    return toCanvas(this.view, width / 2, height / 2);
  }

  /** "重置视图": fits the placed nodes; nothing happens without any. */
  fit(save = true): void {
    const { width, height } = this.geometry();
    if (!this.session || width <= 0 || height <= 0) return;
    const v = this.session.fit(width, height);
    if (!v) return;
    if (save) this.setView(v, true);
    else {
      this.view = v;
      this.storeViewInRecord();
    }
  }

  // ---- dragging (driven by the pointer input) ------------------------------------------------

  private dragging = false;

  beginDrag(nodes: number[]): boolean {
    if (!this.session || !this.ready()) return false;
    this.dragging = this.session.beginDrag(nodes);
    // The info panel steps aside while nodes move, so the dragged card stays in sight under the
    // pointer (it comes back on release, and the view then shows the card beside it).
    if (this.dragging) this.changed();
    return this.dragging;
  }

  /** Nodes are being dragged. */
  isDragging(): boolean {
    return this.dragging;
  }

  /** Moves the dragged nodes; returns the live routes of their lines, merged over the cached ones. */
  dragTo(dx: number, dy: number): void {
    if (!this.session || !this.dragging) return;
    const live = parseRoutes(this.session.dragTo(dx, dy), new Map(this.routes));
    this.tree = this.session.tree().tree;
    this.routes = live;
    this.changed(true);
  }

  linkTarget(): number {
    return this.session && this.dragging ? this.session.dragLinkTarget(this.view.scale) : -1;
  }

  endDrag(mode: 'move' | 'group' | 'link', target = -1): void {
    if (!this.session || !this.dragging) return;
    this.dragging = false;
    const r = this.session.endDrag(mode, target);
    if (r.ok && r.line) {
      const edge = this.edgeIndexAfter(r.line.from, r.line.to);
      this.commit(r, 'result');
      if (edge) this.line = { ...edge, x: NaN, y: NaN };
      this.changed();
      return;
    }
    this.commit(r, 'keep');
  }

  private edgeIndexAfter(from: number, to: number): { from: string; to: string } | null {
    const t = this.session?.tree().tree;
    const a = t?.nodes[from]?.id;
    const b = t?.nodes[to]?.id;
    return a && b ? { from: a, to: b } : null;
  }

  cancelDrag(): void {
    if (!this.session || !this.dragging) return;
    this.dragging = false;
    this.session.endDrag('cancel');
    this.tree = this.session.tree().tree;
    this.routes = parseRoutes(this.session.routes());
    this.changed();
  }

  // ---- edits -------------------------------------------------------------------------------

  addRootCard(x?: number, y?: number): void {
    const s = this.engineSession();
    if (!s) return;
    const c = x === undefined || y === undefined ? this.canvasCentre() : { x, y };
    this.commit(s.addRootCard(c.x, c.y));
  }

  addChild(i: number): void {
    const s = this.engineSession();
    if (s) this.commit(s.addChild(i));
  }

  extendEndpoint(i: number): void {
    const s = this.engineSession();
    if (s) this.commit(s.extendEndpoint(i));
  }

  togglePin(i: number): void {
    const s = this.engineSession();
    if (s) this.commit(s.setPinned(i, this.tree.nodes[i]?.pinned !== true), 'keep');
  }

  insertBranch(edge: number, x: number, y: number): void {
    const s = this.engineSession();
    if (s) this.commit(s.insertBranch(edge, x, y));
  }

  breakLine(edge: number, x: number, y: number): void {
    const s = this.engineSession();
    if (s) this.commit(s.breakLine(edge, x, y), 'clear');
  }

  async renameNode(i: number): Promise<void> {
    const n = this.tree.nodes[i];
    if (!n || !isCard(n)) return;
    const id = n.id;
    const answer = await showPrompt('为该支点命名', nodeName(n), { title: '重命名支点' }).catch(() => null);
    if (answer === null) return;
    this.setName(id, answer.trim() || RENAMED_EMPTY);
  }

  /** Sets a card's name by id (the index may have changed while a dialog was open). */
  setName(id: string, name: string): void {
    const s = this.engineSession();
    const i = this.nodeIndex(id);
    if (s && i >= 0 && nodeName(this.tree.nodes[i]) !== name) this.commit(s.rename(i, name), 'keep');
  }

  /** Sets or removes a card's introduction (a field the engine carries but does not edit). */
  setIntro(id: string, intro: string): void {
    const record = this.record();
    const node = record?.nodes.find((n) => n.id === id);
    if (!record || !node || (node.intro ?? '') === intro) return;
    if (intro) node.intro = intro;
    else delete node.intro;
    store.touchProject();
    this.reloadSessionFromRecord();
  }

  private reloadSessionFromRecord(): void {
    const record = this.record();
    if (!this.session || !record) return;
    const r = this.session.load(record);
    if (r.ok) this.pull();
    this.dropStale();
    this.changed();
  }

  async deleteNode(i: number): Promise<void> {
    const n = this.tree.nodes[i];
    if (!n) return;
    const id = n.id;
    const info = isCard(n) ? this.nodeInfo(i) : null;
    const message = deleteNodeMessage(isEndpoint(n), nodeName(n), (info?.descendants ?? 0) > 0);
    if (!(await showConfirm(message, { title: '删除', confirmText: '删除', danger: true }).catch(() => false))) return;
    const s = this.engineSession();
    const at = this.nodeIndex(id);
    if (s && at >= 0) this.commit(s.deleteNodes([at]), 'clear');
  }

  async deleteSelected(): Promise<void> {
    const ids = [...this.selection];
    if (ids.length === 0) return;
    const ok = await showConfirm(batchDeleteMessage(ids.length), { title: '批量删除', confirmText: '删除', danger: true }).catch(() => false);
    if (!ok) return;
    const s = this.engineSession();
    const indices = ids.map((id) => this.nodeIndex(id)).filter((i) => i >= 0);
    if (s && indices.length > 0) this.commit(s.deleteNodes(indices), 'clear');
  }

  copySelected(): void {
    const s = this.engineSession();
    const indices = this.selectedIndices().filter((i) => isPlaced(this.tree.nodes[i]));
    if (s && indices.length > 0) this.commit(s.copyNodes(indices));
  }

  async tidy(full: boolean): Promise<void> {
    if (!this.engineSession()) return;
    if (full && !(await showConfirm(FULL_RELAYOUT_CONFIRM, { title: '全部重排', confirmText: '重排' }).catch(() => false))) return;
    const s = this.engineSession();
    if (!s) return;
    const c = this.canvasCentre();
    const r = s.tidy(full, c.x, c.y);
    if (r.ok) this.fit(false);
    this.commit(r, 'keep');
  }

  // ---- drafts ------------------------------------------------------------------------------

  placeDraft(i: number): void {
    const s = this.engineSession();
    const c = this.canvasCentre();
    if (s) this.commit(s.placeDraft(i, c.x, c.y));
  }

  async deleteDraft(i: number): Promise<void> {
    const id = this.tree.nodes[i]?.id;
    if (!id) return;
    if (!(await showConfirm('删除该待编辑支点？', { title: '删除', confirmText: '删除', danger: true }).catch(() => false))) return;
    const s = this.engineSession();
    const at = this.nodeIndex(id);
    if (s && at >= 0) this.commit(s.deleteNodes([at]), 'keep');
  }

  // ---- trees -------------------------------------------------------------------------------

  switchTree(id: string): void {
    const project = this.project();
    if (!project || id === this.treeId || !this.trees().some((t) => t.id === id)) return;
    this.cancelDrag();
    this.storeViewInRecord();
    project.currentSkillTreeId = id;
    this.viewSave.cancel();
    store.saveProjects();
    this.openCurrent();
  }

  /** New tree, empty or from a template, named by the writer; it becomes current and is fitted. */
  async createTree(kind: LayoutKind | null): Promise<void> {
    const template = TEMPLATES.find((t) => t.kind === kind);
    const answer = await showPrompt('为技能树命名', template?.name ?? '新技能树', { title: '新建技能树' }).catch(() => null);
    const project = this.project();
    if (answer === null || !project || !this.engine) return;
    this.cancelDrag();
    this.storeViewInRecord();
    this.viewSave.cancel();
    const tree = newTree(answer.trim() || '新技能树');
    if (kind) {
      const probe = new TreeEngine(this.engine);
      try {
        const { width, height } = this.geometry();
        const c = width > 0 && height > 0 ? { x: width / 2, y: height / 2 } : DEFAULT_CENTRE;
        const loaded = probe.load(tree);
        const r = loaded.ok ? probe.applyTemplate(kind, c.x, c.y) : loaded;
        if (!r.ok) {
          showToast(r.error, 'error');
          return;
        }
        const t = probe.tree().tree;
        Object.assign(tree, { nodes: t.nodes, edges: t.edges, layoutKind: t.layoutKind, schemaVersion: t.schemaVersion });
      } finally {
        probe.dispose();
      }
    }
    project.skillTrees.push(tree);
    project.currentSkillTreeId = tree.id;
    this.openCurrent();
    this.fit(false);
    store.touchProject();
    this.changed();
  }

  async renameTree(id: string): Promise<void> {
    const tree = this.trees().find((t) => t.id === id);
    if (!tree) return;
    const answer = await showPrompt('修改技能树名称', tree.label ?? '', { title: '重命名技能树' }).catch(() => null);
    if (answer === null) return;
    const target = this.trees().find((t) => t.id === id);
    if (!target) return;
    target.label = renamedLabel(answer, target.label);
    store.touchProject();
    this.changed();
  }

  async deleteTree(id: string): Promise<void> {
    const tree = this.trees().find((t) => t.id === id);
    if (!tree) return;
    if (this.trees().length <= 1) {
      await showAlert('至少保留一棵技能树', { title: '无法删除', okText: '知道了' }).catch(() => undefined);
      return;
    }
    const ok = await showConfirm(deleteTreeMessage(treeLabel(tree)), { title: '删除技能树', confirmText: '删除', danger: true })
      .catch(() => false);
    const project = this.project();
    if (!ok || !project || project.skillTrees.length <= 1) return;
    project.skillTrees = project.skillTrees.filter((t) => t.id !== id);
    const wasCurrent = project.currentSkillTreeId === id;
    if (wasCurrent) project.currentSkillTreeId = project.skillTrees[0].id;
    store.touchProject();
    if (wasCurrent) this.openCurrent();
    else this.changed();
  }

  byId(): Map<string, number> {
    return indexById(this.tree);
  }
}

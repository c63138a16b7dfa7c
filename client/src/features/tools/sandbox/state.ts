// The board's record, a preference of this installation (not project data): the cards on the
// board, the two toggles and the writer's own templates, kept under `vellam_sandbox`. A missing or
// unreadable record gives the defaults; stored fields replace them one by one. The operations
// below change a record in memory; the view stores it after each one.

import { isRecord, readJson, writeKey } from '../../../core/storage';
import { topZ } from './geometry';
import { PRESETS, type Template, type TemplateCard } from './kinds';

export const SANDBOX_KEY = 'vellam_sandbox';

export interface BoardCard extends TemplateCard {
  id: string;
  minimized: boolean;
  maximized: boolean;
}

export interface CanvasState {
  cards: BoardCard[];
  gridSnap: boolean;
  showGrid: boolean;
}

export interface SandboxRecord {
  customLayouts: Template[];
  activeLayoutId: string | null;
  canvasState: CanvasState;
  preferences: { defaultGridSnap: boolean; defaultShowGrid: boolean };
}

export function defaultRecord(): SandboxRecord {
  return {
    customLayouts: [],
    activeLayoutId: null,
    canvasState: { cards: [], gridSnap: true, showGrid: true },
    preferences: { defaultGridSnap: true, defaultShowGrid: true },
  };
}

const BASE36 = '0123456789abcdefghijklmnopqrstuvwxyz';

function randomBase36(n: number): string {
  let s = '';
  for (let i = 0; i < n; i += 1) s += BASE36[Math.floor(Math.random() * 36)];
  return s;
}

/** "sb_" + base-36 milliseconds + "_" + six random base-36 characters. */
export function newCardId(): string {
  return `sb_${Date.now().toString(36)}_${randomBase36(6)}`;
}

export function newTemplateId(): string {
  return `tpl_${Date.now().toString(36)}_${randomBase36(6)}`;
}

const num = (v: unknown, fallback: number): number => (typeof v === 'number' && Number.isFinite(v) ? v : fallback);
const bool = (v: unknown, fallback: boolean): boolean => (typeof v === 'boolean' ? v : fallback);

function readTemplateCard(v: unknown): TemplateCard | null {
  if (!isRecord(v) || typeof v.moduleType !== 'string') return null;
  return {
    moduleType: v.moduleType,
    x: num(v.x, 0),
    y: num(v.y, 0),
    w: num(v.w, 240),
    h: num(v.h, 200),
    zIndex: Math.round(num(v.zIndex, 1)),
    props: isRecord(v.props) ? { ...v.props } : {},
  };
}

function readBoardCard(v: unknown): BoardCard | null {
  const card = readTemplateCard(v);
  if (!card || !isRecord(v)) return null;
  return {
    id: typeof v.id === 'string' && v.id ? v.id : newCardId(),
    ...card,
    minimized: bool(v.minimized, false),
    maximized: bool(v.maximized, false),
  };
}

const cardsOf = <T>(v: unknown, read: (c: unknown) => T | null): T[] =>
  (Array.isArray(v) ? v.map(read).filter((c): c is T => c !== null) : []);

function readTemplate(v: unknown): Template | null {
  if (!isRecord(v) || typeof v.id !== 'string' || !v.id) return null;
  return {
    id: v.id,
    name: typeof v.name === 'string' ? v.name : '',
    cards: cardsOf(v.cards, readTemplateCard),
    createdAt: typeof v.createdAt === 'string' ? v.createdAt : '',
  };
}

/** The record as stored, over the defaults; anything unreadable falls back to its default. */
export function parseRecord(stored: unknown): SandboxRecord {
  const rec = defaultRecord();
  if (!isRecord(stored)) return rec;
  if (Array.isArray(stored.customLayouts)) rec.customLayouts = cardsOf(stored.customLayouts, readTemplate);
  if (typeof stored.activeLayoutId === 'string' || stored.activeLayoutId === null) rec.activeLayoutId = stored.activeLayoutId;
  if (isRecord(stored.canvasState)) {
    const c = stored.canvasState;
    rec.canvasState = {
      cards: cardsOf(c.cards, readBoardCard),
      gridSnap: bool(c.gridSnap, true),
      showGrid: bool(c.showGrid, true),
    };
  }
  if (isRecord(stored.preferences)) {
    rec.preferences = {
      defaultGridSnap: bool(stored.preferences.defaultGridSnap, true),
      defaultShowGrid: bool(stored.preferences.defaultShowGrid, true),
    };
  }
  return rec;
}

export function readRecord(): SandboxRecord {
  return parseRecord(readJson(SANDBOX_KEY));
}

/** Stores the record; a failed write is logged and the board keeps working from memory. */
export function writeRecord(rec: SandboxRecord): void {
  let text: string;
  try {
    text = JSON.stringify(rec);
  } catch (e) {
    console.warn('[sandbox] 沙盒布局无法保存', e);
    return;
  }
  if (!writeKey(SANDBOX_KEY, text)) console.warn('[sandbox] 沙盒布局保存失败（本地存储不可用或已满）');
}

export function findTemplate(rec: SandboxRecord, id: string): Template | undefined {
  return PRESETS.find((p) => p.id === id) ?? rec.customLayouts.find((t) => t.id === id);
}

/** Replaces the board's cards by fresh copies of the template's and makes it the active one. */
export function loadTemplate(rec: SandboxRecord, template: Template): void {
  rec.canvasState.cards = template.cards.map((c) => ({
    id: newCardId(),
    moduleType: c.moduleType,
    x: c.x, y: c.y, w: c.w, h: c.h, zIndex: c.zIndex,
    props: { ...c.props },
    minimized: false,
    maximized: false,
  }));
  rec.activeLayoutId = template.id;
}

/** Appends the board as a new template named `name` and makes it the active one. */
export function saveTemplate(rec: SandboxRecord, name: string, now = new Date()): Template {
  const template: Template = {
    id: newTemplateId(),
    name,
    cards: rec.canvasState.cards.map(({ moduleType, x, y, w, h, zIndex, props }) => ({ moduleType, x, y, w, h, zIndex, props: { ...props } })),
    createdAt: now.toISOString(),
  };
  rec.customLayouts.push(template);
  rec.activeLayoutId = template.id;
  return template;
}

/** Removes a custom template (presets stay); the active one is cleared when it was this one. */
export function deleteTemplate(rec: SandboxRecord, id: string): boolean {
  const before = rec.customLayouts.length;
  rec.customLayouts = rec.customLayouts.filter((t) => t.id !== id);
  if (rec.customLayouts.length === before) return false;
  if (rec.activeLayoutId === id) rec.activeLayoutId = null;
  return true;
}

/** Puts a card on top of the others (the next z). */
export function bringToFront(rec: SandboxRecord, card: BoardCard): void {
  const top = topZ(rec.canvasState.cards);
  if (card.zIndex === top && rec.canvasState.cards.filter((c) => c.zIndex === top).length === 1) return;
  card.zIndex = top + 1;
}

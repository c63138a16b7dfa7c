/**
 * Places where other features plug into the body module: toolbar buttons (retreat, the outline
 * window), the editor head's tool buttons (naming, correction, extraction), the band below the
 * toolbar (the retreat display), and listeners of the text area's input (retreat progress,
 * writing statistics). A slot with nothing registered draws nothing.
 */
import type { TemplateResult } from 'lit-html';

export type BodySlot = 'toolbarCentre' | 'toolbarAfterFind' | 'belowToolbar' | 'editorHead';

export interface BodyContext {
  projectId: string | null;
  chapterId: string | null;
  /** The body element, for features that mount into a slot imperatively. */
  host: HTMLElement;
}

export interface BodyTool {
  id: string;
  slot: BodySlot;
  /** Lower comes first. */
  order?: number;
  render(ctx: BodyContext): TemplateResult | null;
  /** Called once the body is drawn (mounting, subscriptions); returns its clean-up. */
  mounted?(el: HTMLElement, ctx: BodyContext): (() => void) | void;
}

export interface BodyInput {
  chapterId: string;
  /** Characters typed (not pasted, dropped or inserted by the program). */
  typed: number;
  pasted: number;
  program: boolean;
}

const tools = new Map<string, BodyTool>();
const inputListeners = new Set<(input: BodyInput) => void>();

export function registerBodyTool(tool: BodyTool): void {
  tools.set(tool.id, tool);
}

export function unregisterBodyTool(id: string): void {
  tools.delete(id);
}

export function toolsIn(slot: BodySlot): BodyTool[] {
  return [...tools.values()].filter((t) => t.slot === slot).sort((a, b) => (a.order ?? 0) - (b.order ?? 0));
}

export function onBodyInput(listener: (input: BodyInput) => void): () => void {
  inputListeners.add(listener);
  return () => inputListeners.delete(listener);
}

export function announceInput(input: BodyInput): void {
  for (const listener of [...inputListeners]) {
    try {
      listener(input);
    } catch (e) {
      console.warn('[novelBody] 输入监听失败', e);
    }
  }
}

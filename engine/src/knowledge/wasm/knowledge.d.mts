// Types of the knowledge engine's WebAssembly module (hand-written beside its bindings).

export interface KnowledgeIndex {
  /** Stores an entry's title and searched text in `slot`, replacing what was there. */
  put(slot: number, title: string, text: string): void;
  remove(slot: number): void;
  clear(): void;
  has(slot: number): boolean;
  slotCount(): number;
  textUnits(): number;
  /** Text scores of `slots` for the question; `tokens` are the lower-case tokens joined by LF. */
  score(question: string, tokens: string, slots: Int32Array | number[]): Float64Array;
  /** Sets the slots that `scoreInput` scores, in the caller's order. */
  setScope(slots: Int32Array | number[]): void;
  /**
   * The input area (code units over the module's memory), at least `units` long. The view lapses
   * (length 0) when the memory grows.
   */
  inputArea(units: number): Uint16Array;
  /**
   * Scores the scope for the question in the first `questionUnits` units of the input area and the
   * LF-joined tokens in the `tokenUnits` after it; returns the number of scores (-1 when the
   * lengths do not fit the area).
   */
  scoreInput(questionUnits: number, tokenUnits: number): number;
  /**
   * The scores of the last `scoreInput`, a view over the module's memory: it lapses (length 0) when
   * the memory grows, and holds freed memory once the scope is set again.
   */
  scores(): Float64Array;
  delete(): void;
}

export interface KnowledgeEngine {
  KnowledgeIndex: { new (): KnowledgeIndex };
  /** Code units of the lower case, as String.prototype.toLowerCase gives it. */
  lowerCase(text: string): Uint16Array;
  /** Code units of the text without those of /\s/. */
  stripSpace(text: string): Uint16Array;
}

export default function createKnowledgeEngine(options?: Record<string, unknown>): Promise<KnowledgeEngine>;

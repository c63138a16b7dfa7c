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

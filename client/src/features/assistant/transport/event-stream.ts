// Reading the relay's event stream. The body is UTF-8 text in event-stream framing: events are
// separated by a blank line, lines inside an event by a line end. Line ends may be LF, CRLF or a
// lone CR (a CR at the end of one chunk waits for the next, in case an LF follows). "event:" names
// the event (the last one wins, default "message"); "data:" lines are concatenated, each trimmed;
// every other line (comments starting ":" included) is ignored.

export interface StreamEvent {
  event: string;
  data: string;
}

/** Cuts decoded text into event blocks, keeping the unfinished tail for the next piece. */
export class EventSplitter {
  private tail = '';
  private heldCR = false;

  /** Adds decoded text; returns the blocks it completed. */
  push(text: string): string[] {
    let s = (this.heldCR ? '\r' : '') + text;
    this.heldCR = s.endsWith('\r');
    if (this.heldCR) s = s.slice(0, -1);
    this.tail += s.replace(/\r\n?/g, '\n');
    const blocks = this.tail.split('\n\n');
    this.tail = blocks.pop() ?? '';
    return blocks;
  }

  /** The end of the body: what is left, when not blank, is a last block. */
  end(): string[] {
    const rest = this.tail;
    this.tail = '';
    this.heldCR = false;
    return rest.trim() ? [rest] : [];
  }
}

/** One block's event name and data (empty data: the block carries none). */
export function parseEventBlock(block: string): StreamEvent {
  let event = 'message';
  let data = '';
  for (const line of block.split('\n')) {
    if (line.startsWith('event:')) event = line.slice(6).trim();
    else if (line.startsWith('data:')) data += line.slice(5).trim();
  }
  return { event, data };
}

/**
 * Reads a body to its end and hands each event to `onEvent`. The decoder keeps an incomplete
 * multi-byte character for the next chunk. Aborting `signal` stops reading (the caller then sees
 * the signal aborted and reports why).
 */
export async function readEventStream(
  body: ReadableStream<Uint8Array>,
  onEvent: (e: StreamEvent) => void,
  signal?: AbortSignal,
): Promise<void> {
  const reader = body.getReader();
  const decoder = new TextDecoder('utf-8');
  const splitter = new EventSplitter();
  const stop = () => void reader.cancel().catch(() => undefined);
  signal?.addEventListener('abort', stop, { once: true });
  const emit = (blocks: string[]) => {
    for (const b of blocks) onEvent(parseEventBlock(b));
  };
  let finished = false;
  try {
    for (;;) {
      if (signal?.aborted) return;
      const { done, value } = await reader.read();
      if (done) break;
      emit(splitter.push(decoder.decode(value, { stream: true })));
    }
    finished = true;
    if (signal?.aborted) return;
    emit(splitter.push(decoder.decode()));
    emit(splitter.end());
  } finally {
    signal?.removeEventListener('abort', stop);
    // An event that failed the request (or an abort) leaves the body unread: let the service go.
    if (!finished) stop();
    else reader.releaseLock();
  }
}

// Ordered, coalescing writer: at most one write runs at a time, and of the values
// submitted meanwhile only the newest is written next. A value is never written
// after a newer one, because a newer submission replaces the waiting one.

export interface WriteOutcome<T> {
  committed(value: T): void;
  failed(error: unknown, value: T): void;
}

export class LatestValueWriter<T> {
  private waiting: { value: T } | null = null;
  private running = 0;
  private idleWaiters: Array<() => void> = [];

  constructor(
    private readonly write: (value: T) => Promise<void>,
    private readonly outcome: WriteOutcome<T>,
  ) {}

  submit(value: T): void {
    this.waiting = { value };
    if (this.running === 0) this.startWaiting();
  }

  /** Writes not yet durable: the running ones plus the waiting one. */
  count(): number {
    return this.running + (this.waiting ? 1 : 0);
  }

  /** Resolves when nothing is running or waiting (successes and failures alike). */
  drained(): Promise<void> {
    if (this.count() === 0) return Promise.resolve();
    return new Promise((resolve) => this.idleWaiters.push(resolve));
  }

  /**
   * Starts the waiting value now instead of after the running write (the page is going away).
   * Only for backends that apply writes in the order they were started, as IndexedDB does.
   */
  expedite(): void {
    if (this.waiting) this.startWaiting();
  }

  private startWaiting(): void {
    const next = this.waiting;
    if (!next) return;
    this.waiting = null;
    this.running += 1;
    let attempt: Promise<void>;
    try {
      attempt = this.write(next.value);
    } catch (error) {
      attempt = Promise.reject(error);
    }
    attempt.then(
      () => this.outcome.committed(next.value),
      (error: unknown) => this.outcome.failed(error, next.value),
    ).finally(() => {
      this.running -= 1;
      if (this.running > 0) return;
      if (this.waiting) {
        this.startWaiting();
        return;
      }
      const waiters = this.idleWaiters;
      this.idleWaiters = [];
      for (const resolve of waiters) resolve();
    });
  }
}

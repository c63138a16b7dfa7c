// How a failed snapshot reads for the writer.

export function snapshotFailure(error: unknown, what = '快照保存失败'): string {
  const name = typeof error === 'object' && error !== null && 'name' in error ? String((error as { name: unknown }).name) : '';
  if (name === 'QuotaExceededError') return `${what}：本地存储空间不足，正文没有受到影响。`;
  const detail = error instanceof Error && error.message ? error.message : name || String(error);
  return `${what}：${detail}`;
}

// User-facing texts of save failures.

export const QUOTA_MESSAGE = '保存失败：本地存储空间不足，最近的修改仍保留在窗口中，请导出项目备份后清理空间。';
export const NO_STORAGE_MESSAGE = '保存失败：当前环境无法使用本地存储，修改只保留在本窗口中，请导出项目备份。';

function errorName(error: unknown): string {
  return typeof error === 'object' && error !== null && 'name' in error ? String((error as { name: unknown }).name) : '';
}

export function saveErrorMessage(error: unknown): string {
  const name = errorName(error);
  if (name === 'QuotaExceededError') return QUOTA_MESSAGE;
  if (name === 'NotSupportedError') return NO_STORAGE_MESSAGE;
  if (name === 'DataCloneError' || error instanceof TypeError) {
    return '保存失败：项目数据中有无法保存的内容，最近的修改仍保留在窗口中，请导出项目备份。';
  }
  const detail = name || (error instanceof Error ? error.message : String(error));
  return `保存失败：写入本地存储时出错（${detail}），最近的修改仍保留在窗口中，下次保存时会自动重试。`;
}

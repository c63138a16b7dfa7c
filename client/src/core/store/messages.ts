// User-facing texts of save failures and of a stored list that could not be read.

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

/** What start-up found wrong with the stored list, for the writer; the backup can be saved as a file. */
export interface LibraryNotice {
  readonly message: string;
  /** A file name for the backup, dated today. */
  readonly fileName: string;
  /** The kept data as text (JSON), to save as that file. */
  backupText(): Promise<string>;
}

export type LibraryProblem = 'unreadable' | 'partly' | 'projects';

const NOTICE_TEXTS: Record<LibraryProblem, (count: number) => string> = {
  unreadable: () => '本机保存的项目库无法读取（数据可能已损坏）。原来的数据已原样保留为备份，没有被覆盖；现在显示的是新的空项目库。可以把备份导出为文件妥善保存，以便日后恢复。',
  partly: () => '本机保存的项目库中有部分内容无法读取，已跳过这些内容载入其余项目。读取前的原始数据已原样保留为备份，可以导出为文件妥善保存。',
  projects: (count) => `本机保存的项目库中有 ${count} 个项目无法读取，暂不显示。它们的数据仍原样保留在本机，没有被覆盖；可以把这些数据导出为文件妥善保存。`,
};

export function libraryNoticeFor(problem: LibraryProblem, backupText: () => Promise<string>, count = 0): LibraryNotice {
  const day = new Date().toISOString().slice(0, 10);
  return { message: NOTICE_TEXTS[problem](count), fileName: `栖文项目库备份-${day}.json`, backupText };
}

// The hand-off from an import to the assistant's induction ("导入后进行智能归纳"). The assistant
// registers the run; without it the import dialog offers no induction switch.

export interface ImportInductionOutcome {
  chapterCount: number;
  inducedCount: number;
  failedCount: number;
  /** The writer chose not to start the run (a large run is asked about first). */
  declined?: boolean;
}

export interface ImportInduction {
  /** Why induction cannot run now, or null when it can. */
  unavailableReason(): string | null;
  run(projectId: string, chapterIds: readonly string[]): Promise<ImportInductionOutcome>;
}

let induction: ImportInduction | null = null;

/** Registers the induction run after imports; returns its removal. */
export function registerImportInduction(source: ImportInduction): () => void {
  induction = source;
  return () => {
    if (induction === source) induction = null;
  };
}

export function importInduction(): ImportInduction | null {
  return induction;
}

export const MSG_INDUCTION_ALL_FAILED = '小栖归纳均未成功，请检查网络或联系管理员后重试';
export const MSG_INDUCTION_EMPTY = '小栖归纳未产生结果，请检查章节正文是否为空';

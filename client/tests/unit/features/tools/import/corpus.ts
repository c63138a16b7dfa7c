/// <reference types="node" />
// Where the real novels are: /work/shared/corpus, or ../shared/corpus beside the repository.
import { existsSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../../../../..');

export const CORPUS_DIR = [path.resolve(repo, '../shared/corpus'), '/work/shared/corpus'].find((d) => existsSync(path.join(d, '水浒传.txt'))) ?? null;

export const NO_CORPUS = CORPUS_DIR
  ? ''
  : `语料目录不存在（${path.resolve(repo, '../shared/corpus')} 与 /work/shared/corpus 都没有），跳过语料测试`;

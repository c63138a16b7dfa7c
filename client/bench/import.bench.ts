// Import benchmarks on the real novels (/work/shared/corpus or ../shared/corpus beside the repo):
// chapter detection of 1 MiB of text (goal: under 20 ms) and the whole text-to-chapters path of
// each novel (decode, detect, lay out). The Chromium figures of the app's own import run come from
// bench/import-bench.mjs. Run: npx vitest bench --dir bench import
import { existsSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { bench, describe } from 'vitest';
import { splitIntoChapters } from '../src/features/tools/import/chapters';
import { decodeText } from '../src/features/tools/import/decode';
import { projectFromChapters } from '../src/features/tools/import/placement';

const dir = [path.resolve(__dirname, '../../../shared/corpus'), '/work/shared/corpus'].find((d) => existsSync(path.join(d, '水浒传.txt')));
if (!dir) throw new Error('语料目录不存在（../shared/corpus 或 /work/shared/corpus），无法运行导入基准');
const NOVELS = ['三国演义.txt', '水浒传.txt', '西游记.txt'];
const bytes = Object.fromEntries(NOVELS.map((n) => [n, new Uint8Array(readFileSync(path.join(dir, n)))]));

// 1 MiB of text (UTF-16 code units ×2): the start of 水浒传, headings included
const oneMiB = decodeText(bytes['水浒传.txt']).slice(0, 512 * 1024);

describe('chapter detection', () => {
  bench('1 MiB of text', () => {
    splitIntoChapters([{ name: 'a.txt', content: oneMiB }]);
  });
});

describe('novel to chapters (decode, detect, lay out)', () => {
  for (const name of NOVELS) {
    bench(name, () => {
      projectFromChapters('x', splitIntoChapters([{ name, content: decodeText(bytes[name]) }]));
    });
  }
});

// Manuscript benchmarks: a book of 3,000 chapters / 3 million characters built from the real
// novels in /work/shared/corpus. Run: npx vitest bench --dir bench manuscript
// Goals: full-text search under 50 ms per query; chapter list model well under 100 ms.
import { readFileSync } from 'node:fs';
import { bench, describe } from 'vitest';
import { createProject, type OutlineItem } from '../src/core/model';
import { renumberForNewNumber, sortedChapters } from '../src/features/manuscript/body/book';
import { buildChapterList } from '../src/features/manuscript/body/chapter-list';
import { searchBook } from '../src/features/manuscript/body/search';

const CORPUS = '/work/shared/corpus';
const CHAPTERS = 3000;
const CHAPTER_CHARS = 1000;

function buildBook() {
  const text = ['三国演义.txt', '水浒传.txt', '西游记.txt']
    .map((f) => readFileSync(`${CORPUS}/${f}`, 'utf8').replace(/^\ufeff/, ''))
    .join('\n');
  const project = createProject('基准作品');
  const outlines: OutlineItem[] = [];
  for (let i = 0; i < CHAPTERS; i++) {
    const from = (i * CHAPTER_CHARS) % (text.length - CHAPTER_CHARS);
    outlines.push({
      id: `c${i}`, title: `第${i + 1}章 标题${i}`, summary: '', content: text.slice(from, from + CHAPTER_CHARS),
      order: i + 1, parentId: null, columnId: 'col_outline', novelOnly: true, volumeId: 'vol_body',
    });
  }
  project.outlines = outlines;
  return project;
}

const project = buildBook();
const book = sortedChapters(project);

describe('search over 3,000 chapters / 3 M characters', () => {
  bench('rare term (玄德)', () => {
    searchBook(book, '玄德');
  });
  bench('common term (的), every hit counted', () => {
    searchBook(book, '的');
  });
  bench('absent term', () => {
    searchBook(book, '量子计算机');
  });
  bench('ASCII term, case-insensitive', () => {
    searchBook(book, 'Chapter');
  });
});

describe('chapter list and renumbering over 3,000 chapters', () => {
  bench('chapter list model', () => {
    buildChapterList(project, { openChapterId: 'c10' });
  });
  bench('renumber after a title change', () => {
    const chapters = sortedChapters(project);
    const edited = chapters[2500];
    renumberForNewNumber(chapters, edited, 3);
    renumberForNewNumber(sortedChapters(project), edited, 2501);
  });
});

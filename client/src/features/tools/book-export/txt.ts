/**
 * The book as plain text: the title, then each volume title and each chapter title on its own
 * line before the chapter's paragraphs (indented by two ideographic spaces), blank lines between.
 */
import { advance, type BookPlan, type Progress } from './plan';

export async function bookToText(plan: BookPlan, progress?: Progress): Promise<Uint8Array> {
  const parts: string[] = [plan.title, ''];
  let done = 0;
  for (const v of plan.volumes) {
    parts.push('', v.title, '');
    for (const c of v.chapters) {
      parts.push('', c.title, '');
      for (const p of c.paragraphs) parts.push(`\u3000\u3000${p}`);
      done += 1;
      await advance(progress, done, plan.chapterCount);
    }
  }
  return new TextEncoder().encode(`${parts.join('\n').trim()}\n`);
}

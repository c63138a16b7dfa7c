import { createProject, type OutlineItem, type Project } from '../../../../../src/core/model';

let seq = 0;

/** A chapter entry as the chapter list makes them. */
export function chapter(title: string, content = '', extra: Partial<OutlineItem> = {}): OutlineItem {
  seq += 1;
  return {
    id: `ch${seq}`, title, summary: '', content, order: seq, parentId: null,
    columnId: 'col_outline', novelOnly: true, volumeId: 'vol_body', ...extra,
  };
}

/** A project whose chapters are `chapters` with orders 1..n in the given order. */
export function projectWith(chapters: OutlineItem[]): Project {
  const project = createProject('测试作品');
  chapters.forEach((c, i) => { c.order = i + 1; });
  project.outlines = chapters;
  return project;
}

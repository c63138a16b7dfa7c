// The write-back of a characters induction answer: each parsed person goes through the character
// step shared with chapter extraction (update in place with revealed names and growth records, or
// a new draft), then graph characters bind the relations their profiles name.

import { newEntityId } from '../../../core/model';
import { store } from '../../../core/store';
import { bindFromProfile, bookChapters, changeCast, isDraft, listCharacters } from '../../bible/characters';
import { applyCharacterStep, SUMMARY_SOURCE } from '../extraction';
import { parseCharacterInduction } from './parse';
import { pause } from './text';
import type { InductionControl, WriteResult } from './types';

/** The changelog title of the chapters an induction read. */
export function chaptersTitle(chapterIds: readonly string[] | undefined): string {
  const chapters = bookChapters(store.currentProject()?.outlines).filter((c) => chapterIds?.includes(c.id));
  const title = (c: { title?: unknown }) => String(c.title ?? '');
  if (!chapters.length) return '小栖归纳';
  if (chapters.length === 1) return title(chapters[0]) || '所选章节';
  if (chapters.length <= 3) return chapters.map(title).join('、');
  return `${title(chapters[0])}等${chapters.length}章`;
}

export async function writeCharacterInduction(reply: string, ctl: InductionControl): Promise<WriteResult> {
  const { entries, relations } = parseCharacterInduction(reply, listCharacters());
  if (!entries.length) return { ok: false, message: '未能从归纳结果中识别角色信息' };
  const placement = ctl.options.directWriteToGraph ? 'graph' : 'mergeExisting';
  const defaultChapterTitle = chaptersTitle(ctl.options.bodyChapterIds);
  let created = 0;
  let merged = 0;
  let relationCount = 0;
  for (let i = 0; i < entries.length; i++) {
    if (ctl.signal?.aborted) return { ok: false, message: '写入已取消' };
    const last = i === entries.length - 1;
    const report = changeCast((project) => applyCharacterStep(project, [entries[i]], last ? relations : [], { id: `xq_summary_${newEntityId()}`, title: '小栖归纳' }, {
      placement, source: SUMMARY_SOURCE, changelogTitle: '小栖归纳', changelogSummary: '角色信息更新', defaultChapterTitle,
    }));
    if (!report) return { ok: false, message: '未打开项目' };
    created += report.charactersNew.length;
    merged += report.charactersUpdated.length;
    relationCount += report.relationsAdded.length + report.relationsUpdated.length;
    const names = new Set([...report.charactersNew, ...report.charactersUpdated].map((c) => c.name));
    for (const c of listCharacters()) {
      if (!names.has(String(c.name ?? '')) || isDraft(c) || !c.description) continue;
      const bound = bindFromProfile(c.id, String(c.description));
      relationCount += (bound?.added ?? 0) + (bound?.updated ?? 0);
    }
    ctl.onItem?.({ current: i + 1, total: entries.length, label: entries[i].name, area: 'characters' });
    await pause(20);
  }
  const parts = [
    created ? `新建待编辑 ${created} 人` : '', merged ? `合并更新 ${merged} 人` : '', relationCount ? `关系 ${relationCount} 条` : '',
  ].filter(Boolean);
  const tail = placement === 'mergeExisting' && created ? '；新建角色在待编辑区，确认后可加入关系网' : '';
  return { ok: true, message: `已写入角色卡：${parts.join('、') || '已完成'}${tail}` };
}

// A small project for the knowledge tests: chapters, characters with relations, settings,
// outline cards, a landmark and a skill tree.
import { createProject, type OutlineItem, type Project } from '../../../../../src/core/model';

export function chapter(id: string, order: number, title: string, content = '', extra: Partial<OutlineItem> = {}): OutlineItem {
  return { id, order, title, content, summary: '', parentId: null, columnId: null, novelOnly: true, ...extra };
}

/** `n` chapters ch1…chN titled 第k章 with a short body each. */
export function chapters(n: number, body = (k: number) => `第${k}章的正文内容。`): OutlineItem[] {
  return Array.from({ length: n }, (_, i) => chapter(`ch${i + 1}`, i + 1, `第${i + 1}章`, body(i + 1)));
}

export function bookProject(): Project {
  const p = createProject('测试书');
  p.id = 'proj_k';
  p.characters = [
    { id: 'c1', name: '林澈', affiliation: '青云宗', abilities: '御剑', description: '少年剑客，外号「小剑仙」' },
    { id: 'c2', name: '苏晚', affiliation: '天音阁', description: '琴师' },
    { id: 'c3', name: '墨', description: '一字之名的黑衣人' },
  ];
  p.relations = [{ id: 'r1', sourceId: 'c1', targetId: 'c2', label: '师姐弟' }];
  p.settings = [
    { id: 's1', title: '灵脉', content: '天地灵气的脉络', parentId: null, order: 1, emoji: '' },
    { id: 's2', title: '灵脉分支', content: '支脉', parentId: 's1', order: 1, emoji: '' },
    { id: 's3', title: '秘闻', content: '草稿里的秘密设定', parentId: null, order: 2, emoji: '', status: 'draft' },
  ];
  p.outlines = [
    ...chapters(12),
    { id: 'o1', title: '第一卷 入门', summary: '林澈拜入青云宗', columnId: 'col_outline', novelOnly: false, parentId: null },
    { id: 'o2', title: '拜师', summary: '苏晚带路', columnId: 'col_detail', novelOnly: false, parentId: 'o1' },
  ];
  p.locations = [{ id: 'l1', name: '青云峰', description: '宗门所在' }];
  p.skillTrees = [{
    id: 't1', label: '剑诀', schemaVersion: 2, viewScale: 1, viewOffsetX: 0, viewOffsetY: 0, layoutKind: null, edges: [],
    nodes: [
      { id: 'n1', kind: 'card', name: '御剑术' },
      { id: 'n2', kind: 'card', name: '', parentId: 'n1' },
      { id: 'n3', kind: 'endpoint', name: '' },
    ],
  }];
  return p;
}

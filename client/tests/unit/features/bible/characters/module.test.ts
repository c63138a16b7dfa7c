import { afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { createProject, repairImported, repairProject, type Character, type Project } from '../../../../../src/core/model';
import { switchModule } from '../../../../../src/core/shell';
import { setCurrentModule } from '../../../../../src/core/shell/screens';
import { store } from '../../../../../src/core/store';
import {
  addCharacter, deleteCharacter, installCharacters, linkCharacters, openCharacterDetail, placeDraft,
} from '../../../../../src/features/bible/characters';

const person = (id: string, name: string, extra: Partial<Character> = {}): Character =>
  ({ id, name, affiliation: '未知', abilities: '未知', description: '', changelog: [], x: 10, y: 10, fontSize: 16, ...extra });

let p: Project;
const $ = <T extends HTMLElement>(sel: string) => document.querySelector<T>(sel)!;
const cards = () => [...document.querySelectorAll<HTMLElement>('.char-card')].map((c) => c.querySelector('.char-card__name')!.textContent);
const flush = () => new Promise((r) => setTimeout(r, 0));

async function answerDialog(ok: boolean): Promise<void> {
  await flush();
  $(ok ? '.vellam-app-dialog__ok' : '.vellam-app-dialog__cancel').click();
  await flush();
}

function typeInto(sel: string, value: string): void {
  const el = $<HTMLInputElement>(sel);
  el.value = value;
  el.dispatchEvent(new Event('input'));
}

beforeAll(async () => {
  await store.init();
  store.loadProjects();
  installCharacters();
});

beforeEach(async () => {
  document.body.innerHTML = `<div id="appContainer"><nav id="sidebarNav"></nav><main id="mainContent"></main></div>
    <div id="vellamAppDialog" hidden></div><div id="vellamAppToast" hidden></div>`;
  p = createProject('人物书');
  p.characters = [person('a', '主角'), person('b', '林青'), person('d', '草稿甲', { status: 'draft' })];
  p.relations = [];
  store.projects = [p];
  store.setCurrentProject(p.id);
  setCurrentModule(null);
  await switchModule('character');
});

afterEach(() => setCurrentModule(null));

describe('the character module', () => {
  it('shows graph cards and drafts apart, and redraws when records change', () => {
    expect(cards()).toEqual(['主角', '林青']);
    expect($('.char-drafts__list').textContent).toContain('草稿甲');
    addCharacter({ name: '新来者' });
    placeDraft('d');
    expect(cards()).toEqual(['主角', '林青', '草稿甲', '新来者']);
    expect($('.char-drafts__empty').textContent).toContain('暂无待编辑角色');
  });

  it('deleting a character removes every relation naming it and any draft bound to it', () => {
    p.characters.push(person('c', '苏瑶'), person('e', '草稿乙', { status: 'draft', mergeTargetId: 'b' }));
    p.relations.push(
      { id: 'r1', sourceId: 'a', targetId: 'b', label: '师徒' },
      { id: 'r2', sourceId: 'c', targetId: 'b', label: '宿敌' },
      { id: 'r3', sourceId: 'a', targetId: 'c', label: '朋友' },
    );
    expect(deleteCharacter('b')).toBe(true);
    expect(p.relations.map((r) => r.id)).toEqual(['r3']);
    expect(p.characters.find((c) => c.id === 'e')?.mergeTargetId).toBeUndefined();
  });

  it('linking a related pair offers to edit that relation instead of adding a second one', async () => {
    void linkCharacters('a', 'b');
    expect($('#relationModal').style.display).toBe('flex');
    typeInto('#relationLabelInput', ' 师徒 ');
    $('#relationSaveBtn').click();
    expect(p.relations).toMatchObject([{ sourceId: 'a', targetId: 'b', label: '师徒', labelOrigin: 'writer' }]);

    void linkCharacters('b', 'a');
    await answerDialog(true);
    expect($('#relationModal h2').textContent).toBe('修改关系');
    expect($<HTMLInputElement>('#relationLabelInput').value).toBe('师徒');
    typeInto('#relationLabelInput', '宿敌');
    $('#relationSaveBtn').click();
    expect(p.relations).toHaveLength(1);
    expect(p.relations[0].label).toBe('宿敌');

    void linkCharacters('a', 'b');
    await answerDialog(false);
    expect($('#relationModal').style.display).toBe('none');
    expect(p.relations).toHaveLength(1);
  });

  it('the detail page binds from the unsaved profile, ignores an empty name, and saves as typed', () => {
    openCharacterDetail('a');
    typeInto('#characterDescriptionInput', '与林青是师徒。');
    $('#characterBindBtn').click();
    expect(p.relations).toMatchObject([{ sourceId: 'a', targetId: 'b', label: '师徒' }]);
    expect($('#characterRelationList').textContent).toContain('林青 · 师徒');
    expect($<HTMLTextAreaElement>('#characterDescriptionInput').value).toBe('与林青是师徒。');
    typeInto('#characterNameInput', '  ');
    $('#characterSaveBtn').click();
    expect($('#characterModal').style.display).toBe('flex');
    typeInto('#characterNameInput', ' 主角甲 ');
    $('#characterSaveBtn').click();
    expect($('#characterModal').style.display).toBe('none');
    expect(p.characters[0]).toMatchObject({ name: ' 主角甲 ', description: '与林青是师徒。' });
  });

  it('the detail page closes when its character is deleted elsewhere', () => {
    openCharacterDetail('d');
    deleteCharacter('d');
    expect($('#characterModal').style.display).toBe('none');
  });
});

describe('load repair', () => {
  const broken = () => {
    const q = createProject('旧书');
    q.characters = [person('a', '甲'), { name: '无号' } as unknown as Character];
    q.relations = [
      { sourceId: 'a', targetId: 'gone', label: 'x' },
      { sourceId: 'a', targetId: 'a', label: null } as unknown as Project['relations'][number],
    ];
    return q;
  };

  it('drops relations to missing characters and gives records ids', () => {
    const q = broken();
    expect(repairProject(q)).toBe(true);
    expect(q.characters[1].id).toMatch(/.+/);
    expect(q.relations).toHaveLength(1);
    expect(q.relations[0]).toMatchObject({ sourceId: 'a', label: '' });
    expect(q.relations[0].id).toMatch(/.+/);
    expect(repairProject(q)).toBe(false);
  });

  it('says what it dropped from a project file', () => {
    expect(repairImported(broken())).toEqual(['已移除 1 条指向不存在角色的关系']);
  });
});

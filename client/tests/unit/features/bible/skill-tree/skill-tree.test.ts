// Page-side pieces of the skill-tree module that need no engine: the tree list and its legacy
// migration, the view arithmetic and its debounced save, the pointer thresholds and link ring,
// the context menu, the preview's choice of nodes and the flat route list.
import { describe, expect, it, vi } from 'vitest';
import { createProject, type Project, type SkillTree } from '../../../../../src/core/model';
import type { EngineTree } from '../../../../../src/features/bible/skill-tree/engine';
import { menuEntries, placeFlipped } from '../../../../../src/features/bible/skill-tree/menus';
import { isMainSpoke, parseRoutes } from '../../../../../src/features/bible/skill-tree/model';
import { LinkRing, holdProgress, movedBeyond } from '../../../../../src/features/bible/skill-tree/pointer';
import { canvasColour } from '../../../../../src/features/bible/skill-tree/palette';
import { previewContent } from '../../../../../src/features/bible/skill-tree/preview-content';
import { currentTree, ensureSkillTrees, renamedLabel } from '../../../../../src/features/bible/skill-tree/trees';
import { DebouncedSave, revealCard, sanitiseView, toScreen, zoomAt } from '../../../../../src/features/bible/skill-tree/view';

function legacyProject(skillTree: unknown, skillTrees?: unknown): Project {
  const p = createProject('测试');
  (p as Record<string, unknown>).skillTree = skillTree;
  if (skillTrees === undefined) delete (p as Record<string, unknown>).skillTrees;
  else (p as Record<string, unknown>).skillTrees = skillTrees;
  return p;
}

describe('skill tree list and legacy migration', () => {
  it('turns the legacy tree into the first entry, keeping nodes, edges, view and layout kind', () => {
    const nodes = [{ id: 'a', kind: 'card', name: '剑意', x: 0, y: 0 }];
    const edges = [{ id: 'e', from: 'a', to: 'b' }];
    const p = legacyProject({ schemaVersion: 1, nodes, edges, viewScale: 1.5, viewOffsetX: 10, viewOffsetY: -4, layoutKind: 'hybrid-mind-tree' });
    expect(ensureSkillTrees(p)).toBe(true);
    expect(p.skillTree).toBeUndefined();
    expect(p.skillTrees).toHaveLength(1);
    const [t] = p.skillTrees;
    expect(t).toMatchObject({ label: '横向导图', nodes, edges, viewScale: 1.5, viewOffsetX: 10, viewOffsetY: -4, schemaVersion: 1 });
    expect(p.currentSkillTreeId).toBe(t.id);
  });

  it.each([
    ['no layout kind', { nodes: [], layoutKind: null }, '技能树'],
    ['a hub tree', { nodes: [], layoutKind: 'hub-neural' }, '技能中枢'],
    ['its own label', { nodes: [], layoutKind: 'hub-neural', label: '旧树' }, '旧树'],
    ['not an object', 'garbage', '技能树'],
  ])('names a migrated tree from %s', (_, legacy, label) => {
    const p = legacyProject(legacy, []);
    ensureSkillTrees(p);
    expect(p.skillTrees.map((t) => t.label)).toEqual([label]);
  });

  it('leaves a project with trees alone, and resolves an unknown current id to the first tree', () => {
    const p = createProject('测试');
    const before = JSON.stringify(p);
    expect(ensureSkillTrees(p)).toBe(false);
    expect(JSON.stringify(p)).toBe(before);

    p.currentSkillTreeId = 'gone';
    expect(ensureSkillTrees(p)).toBe(true);
    expect(p.currentSkillTreeId).toBe(p.skillTrees[0].id);
    expect(currentTree(p)).toBe(p.skillTrees[0]);
  });

  it('drops entries that are not trees and gives duplicate or missing ids new ones', () => {
    const t = (id: unknown) => ({ id, label: 'x', nodes: [], edges: [] });
    const p = legacyProject({ nodes: [] }, [null, t('a'), 'x', t('a'), t(undefined)]);
    p.currentSkillTreeId = 'a';
    expect(ensureSkillTrees(p)).toBe(true);
    const ids = p.skillTrees.map((x: SkillTree) => x.id);
    expect(ids).toHaveLength(3);
    expect(new Set(ids).size).toBe(3);
    expect(ids[0]).toBe('a');
    expect(p.currentSkillTreeId).toBe('a');
  });

  it.each([
    ['  新名  ', '旧名', '新名'],
    ['   ', '旧名', '旧名'],
    ['', '', '未命名技能树'],
  ])('renames with %j over %j to %j', (answer, old, want) => {
    expect(renamedLabel(answer, old)).toBe(want);
  });
});

describe('canvas view', () => {
  it('zooms around the pointer and refuses a step leaving 0.2 to 4', () => {
    const v = { scale: 1, offsetX: 30, offsetY: -20 };
    const z = zoomAt(v, 1.1, 200, 150)!;
    const before = { x: (200 - 30) / 1, y: (150 + 20) / 1 };
    const after = toScreen(z, before.x, before.y);
    expect(after.x).toBeCloseTo(200);
    expect(after.y).toBeCloseTo(150);
    expect(zoomAt({ scale: 0.21, offsetX: 0, offsetY: 0 }, 0.9, 0, 0)).toBeNull();
    expect(zoomAt({ scale: 3.7, offsetX: 0, offsetY: 0 }, 1.1, 0, 0)).toBeNull();
    expect(zoomAt({ scale: 3.6, offsetX: 0, offsetY: 0 }, 1.1, 0, 0)?.scale).toBeCloseTo(3.96);
  });

  it('falls back to the neutral scale for unusable stored values', () => {
    expect(sanitiseView('2', NaN, 5)).toEqual({ scale: 1, offsetX: 0, offsetY: 5 });
    expect(sanitiseView(9, 1, 2)).toEqual({ scale: 1, offsetX: 1, offsetY: 2 });
    expect(sanitiseView(0.5, 1, 2)).toEqual({ scale: 0.5, offsetX: 1, offsetY: 2 });
  });

  it('pans just enough to show a card right of the info panel', () => {
    const area = { left: 0, top: 0, right: 1000, bottom: 600 };
    const v = { scale: 1, offsetX: 0, offsetY: 0 };
    // Under a 300-pixel panel: moved so its left edge sits 18 pixels right of it.
    const r = revealCard(v, 100, 300, area, 300)!;
    expect(toScreen(r, 100, 300).x - 74).toBe(318);
    expect(r.offsetY).toBe(0);
    // Beyond the bottom right corner: moved up and left by the overshoot plus the margin.
    const b = revealCard(v, 990, 590, area, 300)!;
    expect(toScreen(b, 990, 590)).toEqual({ x: 1000 - 18 - 74, y: 600 - 18 - 26 });
    // Already visible: nothing to do.
    expect(revealCard(v, 600, 300, area, 300)).toBeNull();
  });

  it('saves the view once after the last of many steps, and at once when flushed', () => {
    vi.useFakeTimers();
    try {
      const save = vi.fn();
      const d = new DebouncedSave(save, 600);
      for (let i = 0; i < 10; i++) {
        d.schedule();
        vi.advanceTimersByTime(100);
      }
      expect(save).not.toHaveBeenCalled();
      vi.advanceTimersByTime(600);
      expect(save).toHaveBeenCalledTimes(1);

      d.schedule();
      d.flush();
      d.flush();
      expect(save).toHaveBeenCalledTimes(2);
      vi.advanceTimersByTime(1000);
      expect(save).toHaveBeenCalledTimes(2);

      d.schedule();
      d.cancel();
      vi.advanceTimersByTime(1000);
      expect(save).toHaveBeenCalledTimes(2);
    } finally {
      vi.useRealTimers();
    }
  });
});

describe('pointer thresholds and the link ring', () => {
  it('counts a drag only beyond 4 pixels', () => {
    const o = { x: 10, y: 10 };
    expect(movedBeyond(o, { x: 14, y: 10 })).toBe(false);
    expect(movedBeyond(o, { x: 13, y: 13 })).toBe(true); // 4.24 pixels diagonally
    expect(holdProgress(1000, 1200)).toBe(0.5);
    expect(holdProgress(1000, 5000)).toBe(1);
  });

  it('fills over 400 ms, restarts on a new target and stops without one', () => {
    const ring = new LinkRing();
    ring.update(3, 0);
    ring.update(3, 300); // same target: keeps filling
    expect(ring.full(399)).toBe(false);
    expect(ring.full(400)).toBe(true);
    ring.update(5, 500);
    expect(ring.progress(700)).toBe(0.5);
    ring.update(-1, 900);
    expect(ring.full(2000)).toBe(false);
    ring.update(5, 1000); // back on the old target: starts again
    expect(ring.full(1300)).toBe(false);
  });
});

const hub: EngineTree = {
  layoutKind: 'hub-neural', schemaVersion: 2,
  nodes: [
    { id: 'h', kind: 'card', name: '中枢', x: 0, y: 0 },
    { id: 's', kind: 'endpoint', name: '', x: 200, y: 0, hubSpoke: 'right' },
    { id: 'c', kind: 'card', name: '甲', x: 600, y: 0, parentId: 'h' },
  ],
  edges: [{ id: 'e1', from: 'h', to: 's' }, { id: 'e2', from: 's', to: 'c' }],
};

describe('context menu', () => {
  it('offers the items for each target in order', () => {
    const labels = (t: Parameters<typeof menuEntries>[0]) => menuEntries(t).map((m) => m.label);
    expect(labels({ kind: 'multi', count: 3 })).toEqual(['批量复制 (3)', '批量删除 (3)', '取消选择']);
    expect(labels({ kind: 'card', hubCentre: false })).toEqual(['添加子分支', '重命名', '删除支点']);
    expect(labels({ kind: 'card', hubCentre: true })).toEqual(['重命名', '删除支点']);
    expect(labels({ kind: 'endpoint', pinned: true })).toEqual(['添加子分支', '取消图钉', '延伸端点线', '删除端点']);
    expect(labels({ kind: 'line', mainSpoke: false })).toEqual(['插入新分支', '从此处断开']);
    expect(menuEntries({ kind: 'line', mainSpoke: true })).toEqual([expect.objectContaining({ label: '中枢主枝不可插入', disabled: true })]);
    expect(labels({ kind: 'empty' })).toEqual(['在此添加根支点']);
  });

  it('knows the hub main spoke from other lines', () => {
    expect(isMainSpoke(hub, 0)).toBe(true);
    expect(isMainSpoke(hub, 1)).toBe(false);
    expect(isMainSpoke({ ...hub, layoutKind: 'classic-tree' }, 0)).toBe(false);
  });

  it('flips a menu left or up near the window edge and keeps 8 pixels inside', () => {
    expect(placeFlipped(100, 100, 150, 200, 1000, 800)).toEqual({ left: 100, top: 100 });
    expect(placeFlipped(900, 700, 150, 200, 1000, 800)).toEqual({ left: 750, top: 500 });
    expect(placeFlipped(100, 150, 150, 780, 1000, 800)).toEqual({ left: 100, top: 8 });
  });
});

describe('preview content and routes', () => {
  it('joins parent, card, siblings and children by their shortest edge paths, the parent path in focus', () => {
    const tree: EngineTree = {
      layoutKind: null, schemaVersion: 2,
      nodes: [
        { id: 'p', kind: 'card', name: 'P', x: 0, y: 400 },
        { id: 'e', kind: 'endpoint', name: '', x: 0, y: 200 },
        { id: 'c', kind: 'card', name: 'C', x: 0, y: 0, parentId: 'p' },
        { id: 's', kind: 'card', name: 'S', x: 200, y: 0, parentId: 'p' },
        { id: 'k', kind: 'card', name: 'K', x: 0, y: -200, parentId: 'c' },
        { id: 'd', kind: 'card', name: 'D', x: 0, y: 900, status: 'draft' },
      ],
      edges: [
        { id: '1', from: 'p', to: 'e' }, { id: '2', from: 'e', to: 'c' }, { id: '3', from: 'e', to: 's' },
        { id: '4', from: 'd', to: 'c' },
      ],
    };
    // K has no edge path to C: the parent chain stands in.
    const shown = previewContent(tree, 2, { parent: 0, siblings: [3], children: [{ node: 4 }] });
    expect([...shown.nodes].sort()).toEqual([0, 1, 2, 3, 4]);
    expect([...shown.edges].sort()).toEqual([0, 1, 2]);
    expect([...shown.focusEdges].sort()).toEqual([0, 1]);
    expect(shown.focusNodes.has(3)).toBe(false);
  });

  it('reads the flat route list and stops at a truncated entry', () => {
    const flat = [0, 2, 0, 0, 40, 0, 3, 3, 1, 1, 2, 2, 3, 3, 7, 5, 1];
    const routes = parseRoutes(flat);
    expect([...routes.entries()]).toEqual([[0, [0, 0, 40, 0]], [3, [1, 1, 2, 2, 3, 3]]]);
  });
});

describe('canvas colours from the theme', () => {
  // Computed colours come as rgb()/rgba(), or as color(srgb …) where the theme mixes colours.
  it.each([
    ['rgb(12, 34, 56)', 'rgb(12, 34, 56)'],
    ['rgba(12, 34, 56, 0.5)', 'rgba(12, 34, 56, 0.5)'],
    ['color(srgb 1 0.5 0)', 'rgb(255, 128, 0)'],
    ['color(srgb 0.2 0.4 0.6 / 0.25)', 'rgba(51, 102, 153, 0.25)'],
    ['color(srgb 1.2 -0.1 0 / 50%)', 'rgba(255, 0, 0, 0.5)'],
    ['color(display-p3 1 0 0)', null],
    ['', null],
  ])('%s is drawn as %s', (computed, expected) => {
    expect(canvasColour(computed)).toBe(expected);
  });
});

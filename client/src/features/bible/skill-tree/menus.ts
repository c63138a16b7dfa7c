/** The canvas context menu: which items a right click offers, in order. */

export type MenuTarget =
  | { kind: 'multi'; count: number }
  | { kind: 'card'; hubCentre: boolean }
  | { kind: 'endpoint'; pinned: boolean }
  | { kind: 'line'; mainSpoke: boolean }
  | { kind: 'empty' };

export type MenuAction =
  | 'batchCopy' | 'batchDelete' | 'clearSelection' | 'addChild' | 'rename' | 'deleteNode' | 'togglePin'
  | 'extend' | 'insertBranch' | 'breakLine' | 'addRoot' | 'none';

export interface MenuEntry { action: MenuAction; label: string; icon: string; danger?: boolean; disabled?: boolean }

export function menuEntries(t: MenuTarget): MenuEntry[] {
  switch (t.kind) {
    case 'multi':
      return [
        { action: 'batchCopy', label: `批量复制 (${t.count})`, icon: 'fa-regular fa-clone' },
        { action: 'batchDelete', label: `批量删除 (${t.count})`, icon: 'fa-solid fa-trash-can', danger: true },
        { action: 'clearSelection', label: '取消选择', icon: 'fa-regular fa-square' },
      ];
    case 'card':
      return [
        ...(t.hubCentre ? [] : [{ action: 'addChild' as const, label: '添加子分支', icon: 'fa-solid fa-code-branch' }]),
        { action: 'rename', label: '重命名', icon: 'fa-solid fa-pen' },
        { action: 'deleteNode', label: '删除支点', icon: 'fa-solid fa-trash-can', danger: true },
      ];
    case 'endpoint':
      return [
        { action: 'addChild', label: '添加子分支', icon: 'fa-solid fa-code-branch' },
        { action: 'togglePin', label: t.pinned ? '取消图钉' : '图钉固定', icon: 'fa-solid fa-thumbtack' },
        { action: 'extend', label: '延伸端点线', icon: 'fa-solid fa-arrows-left-right' },
        { action: 'deleteNode', label: '删除端点', icon: 'fa-solid fa-trash-can', danger: true },
      ];
    case 'line':
      return t.mainSpoke
        ? [{ action: 'none', label: '中枢主枝不可插入', icon: 'fa-solid fa-ban', disabled: true }]
        : [
            { action: 'insertBranch', label: '插入新分支', icon: 'fa-solid fa-code-branch' },
            { action: 'breakLine', label: '从此处断开', icon: 'fa-solid fa-scissors' },
          ];
    case 'empty':
      return [{ action: 'addRoot', label: '在此添加根支点', icon: 'fa-solid fa-plus' }];
  }
}

/** Top-left of a menu w×h opened at (x, y): flipped left or up when it would leave the window, kept `margin` inside. */
export function placeFlipped(x: number, y: number, w: number, h: number, vw: number, vh: number, margin = 8) {
  let left = x + w > vw - margin ? x - w : x;
  let top = y + h > vh - margin ? y - h : y;
  left = Math.max(margin, Math.min(left, vw - w - margin));
  top = Math.max(margin, Math.min(top, vh - h - margin));
  return { left, top };
}

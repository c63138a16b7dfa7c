/** The module's own wording that depends on data. */

export const MODULE_TITLE = '技能树';
export const UNNAMED_DRAFT = '未命名支点';
export const RENAMED_EMPTY = '未命名';
export const DRAFTS_HINT = '正文提取或手动创建的支点会出现在此；「加入技能树」后再在画布上调整位置。';
export const POWER_SYSTEM_HINT =
  '力量/战力/装备体系：正文信息不足时仅在世界观设定树内做父子归纳；信息充足（含描述、前置、限制、成长方向等）后再在技能树搭建树状图。';
export const FULL_RELAYOUT_CONFIRM = '将重新整理全部支点，并清除手动拖拽固定位置与端点图钉。继续？';
export const HELP_LINES = [
  '点击卡片打开信息面板；点击画布空白处关闭',
  '预览区：滚轮缩放、拖拽平移；双击恢复适配',
  '右键拖拽框选多个支点；选中后可批量移动、复制、删除',
  '右键单击支点 → 添加子分支；双击重命名',
  '右键连线 → 插入新分支或从此处断开',
  '将卡片中心对准目标中心，重叠 0.4 秒读条后松开可绑定',
  '按住连线 0.4 秒后可拖拽整组支点',
  '拖拽过的支点会固定位置；整理布局只调整未固定支点',
] as const;

/** The question before deleting one node. */
export function deleteNodeMessage(endpoint: boolean, name: string, hasDescendants: boolean): string {
  const target = endpoint ? '端点' : `支点「${name}」`;
  return !endpoint && hasDescendants ? `将同时删除${target}及其卡片分支，确定吗？` : `确定删除${target}吗？`;
}

export function batchDeleteMessage(count: number): string {
  return count === 1 ? '确定删除选中的支点吗？' : `确定删除选中的 ${count} 个支点吗？卡片分支会一并删除。`;
}

export function deleteTreeMessage(label: string): string {
  return `删除技能树「${label}」？其中的支点也将被删除。`;
}

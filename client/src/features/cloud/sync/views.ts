// What sync shows: the bar above the project grid, the chip of the open project in the
// workspace, the marks on project cards and the conflict question.

import { html, nothing, render } from 'lit-html';
import { showAlert, showConfirm, type ProjectCardBadge } from '../../../core/shell';
import type { Project } from '../../../core/model';
import type { ConflictChoice, SyncEngine } from './engine';
import { STATUS_LABELS } from './engine';

export const CONFLICT_QUESTION = '该项目在其它设备已更新。是否用云端版本覆盖本机？（取消则保留本地，稍后可手动上传）';

/** Asks which copy wins: "用云端", "覆盖云端", or later (nothing changes, uploads stay paused). */
export async function askConflict(project: Project): Promise<ConflictChoice> {
  let choice: ConflictChoice = 'later';
  try {
    const yes = await showConfirm(`「${project.name || '未命名项目'}」\n${CONFLICT_QUESTION}`, {
      title: '云同步冲突',
      confirmText: '用云端',
      cancelText: '稍后处理',
      extraText: '覆盖云端',
      extraAction: () => { choice = 'overwrite'; },
    });
    if (yes) choice = 'cloud';
  } catch {
    choice = 'later';
  }
  return choice;
}

export function cardBadges(engine: SyncEngine, id: string): ProjectCardBadge[] {
  const eff = engine.effectiveState(id);
  if (eff === 'off' || eff === 'idle') return [];
  const s = engine.state(id);
  const out: ProjectCardBadge[] = [];
  if (s?.syncFailed) {
    if (s.status === 'synced' || s.status === 'conflict') out.push({ text: '已同步', kind: 'synced' });
    out.push({ text: '云同步失败', kind: 'error', title: s.message || '审核未通过' });
  } else {
    const kind: ProjectCardBadge['kind'] = eff === 'error' || eff === 'conflict' ? 'error'
      : eff === 'syncing' || eff === 'pending' ? 'pending'
        : eff === 'local-only' ? 'local' : 'synced';
    const badge: ProjectCardBadge = { text: STATUS_LABELS[eff], kind, title: s?.message || STATUS_LABELS[eff] };
    if (eff === 'conflict') {
      badge.title = `${s?.message || '有冲突'} · 点击选择「覆盖云端」或「用云端」`;
      badge.run = () => void engine.promptConflict(id);
    }
    out.push(badge);
  }
  if (s?.reviewing) out.push({ text: '审核中', kind: 'review', title: s.message || '内容审核中' });
  return out;
}

export function renderSyncBar(engine: SyncEngine, host: HTMLElement, onSyncAll: () => void): void {
  const sum = engine.summary();
  if (!sum.loggedIn) {
    render(html`<div id="cloudSyncBar" class="cloud-sync-bar cloud-sync-bar--off">
      <i class="fa-solid fa-cloud" aria-hidden="true"></i>
      <span class="cloud-sync-bar__text">登录后可将项目同步到云端，多设备无缝续写</span></div>`, host);
    return;
  }
  if (!sum.available) {
    render(html`<div id="cloudSyncBar" class="cloud-sync-bar cloud-sync-bar--unavailable">
      <i class="fa-solid fa-cloud" aria-hidden="true"></i>
      <span class="cloud-sync-bar__text">云同步暂不可用，请确认后端已连接 vellam_sync_db</span>
      <button type="button" class="vl-btn cloud-sync-bar__btn" disabled>全部同步</button></div>`, host);
    return;
  }
  const parts = ['云同步已开启', `本地 ${sum.localCount}`, `云端 ${sum.cloudCount}`];
  if (sum.cloudOnlyCount) parts.push(`仅云端 ${sum.cloudOnlyCount}`);
  render(html`<div id="cloudSyncBar" class="cloud-sync-bar">
    <i class="fa-solid fa-cloud" aria-hidden="true"></i>
    <span class="cloud-sync-bar__text">${parts.join(' · ')}</span>
    ${engine.globalMessage ? html`<span class="cloud-sync-bar__message">${engine.globalMessage}</span>` : nothing}
    <button type="button" class="vl-btn cloud-sync-bar__btn" id="cloudSyncAllBtn" ?disabled=${sum.pushing} @click=${onSyncAll}>
      ${sum.pushing ? html`<i class="fa-solid fa-spinner fa-spin" aria-hidden="true"></i> 同步中…` : '全部同步'}</button>
  </div>`, host);
}

/** The chip's text for the open project; empty when nothing is to be shown. */
export function chipText(engine: SyncEngine, id: string | null): string {
  if (!id || !engine.available()) return '';
  const s = engine.state(id);
  const eff = engine.effectiveState(id);
  if (s?.syncFailed) return engine.globalMessage || s.message || '云同步失败';
  if (eff === 'error' || eff === 'conflict') return engine.globalMessage || s?.message || engine.label(id) || '云同步失败';
  if (s?.reviewing) return engine.globalMessage || s.message || '审核中';
  if (eff === 'syncing' || eff === 'pending') return '同步中…';
  if (eff === 'synced') return '已同步';
  if (eff === 'local-only') return '未上传';
  return engine.label(id);
}

export function renderChip(engine: SyncEngine, host: HTMLElement, id: string | null, onClick: () => void): void {
  const text = chipText(engine, id);
  host.hidden = !text;
  if (!text || !id) {
    render(nothing, host);
    return;
  }
  const s = engine.state(id);
  const eff = engine.effectiveState(id);
  const failed = Boolean(s?.syncFailed);
  const busy = !failed && (eff === 'syncing' || eff === 'pending' || Boolean(s?.reviewing));
  const bad = failed || eff === 'error' || eff === 'conflict';
  host.className = `sidebar-cloud-sync${busy ? ' sidebar-cloud-sync--syncing' : ''}${bad ? ' sidebar-cloud-sync--error' : ''}`;
  host.title = failed || s?.reviewing ? text : eff === 'conflict' ? '点击选择「覆盖云端」或「用云端」' : '点击立即同步当前项目';
  render(html`<i class="fa-solid ${bad ? 'fa-triangle-exclamation' : 'fa-cloud'}" aria-hidden="true"></i>
    <span class="sidebar-cloud-sync__text">${text}</span>`, host);
  host.onclick = onClick;
}

export async function alertFailure(e: unknown, fallback: string): Promise<void> {
  await showAlert(e instanceof Error && e.message ? e.message : fallback, { danger: true }).catch(() => undefined);
}

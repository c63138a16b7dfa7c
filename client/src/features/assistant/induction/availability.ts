// Whether the induction after an import can run now, and why not.
import { ApiClient, signedIn } from '../../../services';
import { assistantAvailable, isOffline, maintenanceMessage } from '../pipeline';

const OFFLINE = '智能归纳需要联网使用，请检查网络。';

export function importInductionReason(): string | null {
  if (isOffline()) return OFFLINE;
  if (ApiClient.maintenance()) {
    const m = maintenanceMessage();
    return m ? `${m}（智能归纳暂不可用）` : '系统维护中，智能归纳暂不可用。';
  }
  if (!signedIn()) return '智能归纳需登录后使用，请先登录账号。';
  if (ApiClient.config()?.ai?.mode === 'gateway' && !ApiClient.config()?.features) return OFFLINE;
  if (!assistantAvailable()) return 'AI 功能暂不可用，无法进行智能归纳。';
  return null;
}

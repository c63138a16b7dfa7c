/** The composer's parts that the questionnaires add: the full-text search pill and the hint. */
import { html, nothing, type TemplateResult } from 'lit-html';
import type { WorkbenchController } from './controller';
import { scopeHint } from './scope';

/** The hint under the drawer: none while a questionnaire asks, the search's own once it is ready. */
export function composerHint(ctl: WorkbenchController, asking: boolean): string {
  if (asking) return '';
  const search = ctl.questions.hint();
  return search ? `小栖提示：${search}` : scopeHint(ctl.input, ctl.scope);
}

/** The 全文查找修改 pill; removing it switches the feature off. */
export function searchPill(ctl: WorkbenchController): TemplateResult | typeof nothing {
  const label = ctl.questions.pillLabel();
  if (!label) return nothing;
  return html`<span class="xq-pill xq-pill--search"><i class="fa-solid fa-magnifying-glass" aria-hidden="true"></i>${label}
    <button type="button" class="xq-pill__remove" title="移除" aria-label=${`移除${label}`} @click=${() => ctl.questions.resetSearch()}>×</button></span>`;
}

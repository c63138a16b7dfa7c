// The consent gate (`legalUseGate`) shown before an automatic sign-in when consent was never
// stored. Resolves true once the user agreed (the flag is stored), false when they declined.

import { html, render, nothing } from 'lit-html';
import { showToast } from '../../../core/shell';
import { storeConsent } from '../../../services/session/session';
import { MSG_AGREE, agreementBox, legalViewerOpen } from './docs';

const GATE_ID = 'legalUseGate';

export function showConsentGate(): Promise<boolean> {
  return new Promise((resolve) => {
    let agreed = false;
    const el = document.createElement('div');
    el.id = GATE_ID;
    el.className = 'legal-gate';
    document.body.append(el);
    const finish = (ok: boolean) => {
      document.removeEventListener('keydown', onKey, true);
      render(nothing, el);
      el.remove();
      resolve(ok);
    };
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape' && !legalViewerOpen()) finish(false);
    };
    const accept = () => {
      if (!agreed) {
        showToast(MSG_AGREE, 'error');
        return;
      }
      storeConsent();
      finish(true);
    };
    const draw = () => render(html`<section class="legal-gate__card" role="dialog" aria-modal="true" aria-labelledby="legalUseGateTitle">
        <div class="legal-gate__brand">栖文</div>
        <h2 id="legalUseGateTitle" class="legal-gate__title">自动登入前，请阅读并同意</h2>
        <p class="legal-gate__lead">开启后将使用已保存的账号信息自动登入，您的作品著作权仍归您本人所有。</p>
        ${agreementBox(agreed, (v) => { agreed = v; draw(); }, 'legalUseGateAgree')}
        <div class="legal-gate__actions">
          <button type="button" class="vl-btn vl-btn--ghost legal-gate__later" @click=${() => finish(false)}>暂不自动登入</button>
          <button type="button" class="vl-btn vl-btn--primary legal-gate__accept" @click=${accept}>同意并开启自动登入</button>
        </div>
      </section>`, el);
    draw();
    document.addEventListener('keydown', onKey, true);
    el.querySelector<HTMLElement>('.legal-gate__accept')?.focus();
  });
}

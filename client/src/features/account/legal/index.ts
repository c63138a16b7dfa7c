// The legal texts (privacy policy, terms, the collection list, third-party notices): the viewer,
// the links that open it, the agreement box of the sign-in forms and the consent gate before an
// automatic sign-in.

export { MSG_AGREE, LEGAL_DOCS, agreementBox, closeLegalViewer, legalDoc, legalUrl, legalViewerOpen, openLegalViewer } from './docs';
export type { LegalDoc, LegalSlug } from './docs';
export { showConsentGate } from './consent-gate';
import { installLegalLinks } from './docs';

/** Wires the legal-document links of the page. */
export function installLegal(): void {
  installLegalLinks();
}

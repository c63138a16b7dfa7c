// Account text typed by the user: normalisation, kind (e-mail, phone, username) and the masked
// form shown for remembered accounts.

export type AccountKind = 'email' | 'phone' | 'username';

const MOBILE = /^1\d{10}$/;
const MOBILE_86 = /^861\d{10}$/;

const digitsOf = (s: string) => s.replace(/\D/g, '');

export function normalizeAccount(raw: string): string {
  const v = raw.trim();
  if (v.includes('@')) return v.toLowerCase();
  const digits = digitsOf(v);
  if (MOBILE.test(digits)) return digits;
  if (MOBILE_86.test(digits)) return digits.slice(2);
  return v;
}

export function accountKind(raw: string): AccountKind {
  const v = raw.trim();
  if (v.includes('@')) return 'email';
  const digits = digitsOf(v);
  if (MOBILE.test(v) || MOBILE.test(digits) || MOBILE_86.test(digits)) return 'phone';
  return 'username';
}

export function maskAccount(account: string): string {
  const v = account.trim();
  const at = v.lastIndexOf('@');
  if (at > 0) {
    const local = Array.from(v.slice(0, at));
    const domain = v.slice(at + 1);
    if (local.length <= 2) return `${local[0]}******@${domain}`;
    return `${local.slice(0, 2).join('')}******${local[local.length - 1]}@${domain}`;
  }
  if (accountKind(v) === 'phone') {
    const d = normalizeAccount(v);
    return `${d.slice(0, 3)}******${d.slice(-2)}`;
  }
  const chars = Array.from(v);
  if (chars.length <= 3) return `${chars[0] ?? ''}***`;
  return `${chars.slice(0, 2).join('')}******${chars.slice(-2).join('')}`;
}

// Input rules, display helpers and the avatar size search of the user center (no markup).

export const MSG_BAD_CODE = '验证码不正确';

export function normalisePhone(raw: string): string {
  let digits = raw.replace(/\D/g, '');
  if (digits.length === 13 && digits.startsWith('86')) digits = digits.slice(2);
  return digits;
}

export function validPhone(raw: string): boolean {
  return /^1\d{10}$/.test(normalisePhone(raw));
}

export function validEmail(raw: string): boolean {
  const v = raw.trim().toLowerCase();
  if (v.length < 5 || v.length > 254) return false;
  const m = /^([^\s@]+)@([^\s@]+)$/.exec(v);
  return Boolean(m && m[2].includes('.'));
}

export const validCode = (raw: string): boolean => /^\d{6}$/.test(raw.trim());

const pad = (n: number) => String(n).padStart(2, '0');

/** Local date and time, 24-hour clock; "—" when missing or unreadable. */
export function localDateTime(v: unknown, withSeconds = false): string {
  const ms = typeof v === 'number' ? v : typeof v === 'string' && v.trim() ? Date.parse(v) : Number.NaN;
  if (!Number.isFinite(ms)) return '—';
  const d = new Date(ms);
  const base = `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())} ${pad(d.getHours())}:${pad(d.getMinutes())}`;
  return withSeconds ? `${base}:${pad(d.getSeconds())}` : base;
}

export const STALE_DAYS = 60;

/** Not the current device and last seen more than 60 days ago. */
export function staleDevice(d: { isCurrent?: unknown; lastSeenAt?: unknown }, now: number = Date.now()): boolean {
  if (d.isCurrent) return false;
  const ms = typeof d.lastSeenAt === 'string' ? Date.parse(d.lastSeenAt) : Number.NaN;
  return Number.isFinite(ms) && now - ms > STALE_DAYS * 86400000;
}

export function deviceName(d: { label?: unknown; platform?: unknown }): string {
  if (typeof d.label === 'string' && d.label.trim()) return d.label.trim();
  return d.platform === 'web' ? '浏览器' : d.platform === 'mobile' ? '手机' : '桌面版';
}

export const AVATAR_LIMIT = 188416; // 0.92 × 200 KB
export const AVATAR_SIDES = [512, 448, 384, 320, 256, 192, 160, 128];
export const MSG_AVATAR_TOO_BIG = '图片压缩后仍超过 200KB，请缩小裁剪区域或换一张图';

/** Bytes of the data a base64 data URL carries. */
export function dataUrlBytes(url: string): number {
  const b64 = url.slice(url.indexOf(',') + 1);
  const padding = b64.endsWith('==') ? 2 : b64.endsWith('=') ? 1 : 0;
  return Math.floor((b64.length * 3) / 4) - padding;
}

/**
 * The largest side, and at it the highest quality, whose JPEG fits the limit: per side a binary
 * search of nine steps over 0.32 to 0.92, then 0.32 itself; null when nothing fits.
 */
export async function fitAvatar(encode: (side: number, quality: number) => Promise<string>): Promise<string | null> {
  for (const side of AVATAR_SIDES) {
    let lo = 0.32;
    let hi = 0.92;
    let best: string | null = null;
    for (let i = 0; i < 9; i += 1) {
      const q = (lo + hi) / 2;
      const url = await encode(side, q);
      if (dataUrlBytes(url) <= AVATAR_LIMIT) {
        best = url;
        lo = q;
      } else {
        hi = q;
      }
    }
    if (best) return best;
    const lowest = await encode(side, 0.32);
    if (dataUrlBytes(lowest) <= AVATAR_LIMIT) return lowest;
  }
  return null;
}

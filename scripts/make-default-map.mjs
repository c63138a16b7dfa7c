// Draws the preset parchment world map (client/static/assets/map-preset-default.webp, 2048 × 1152)
// in headless Chromium and writes it as WebP. The picture is generated from a fixed seed, so running
// this again gives the same map. Run: node scripts/make-default-map.mjs
import fs from 'node:fs';
import path from 'node:path';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const require = createRequire(path.join(here, '../client/package.json'));
const { chromium } = require('playwright-core');
const out = path.join(here, '../client/static/assets/map-preset-default.webp');

function draw({ W, H }) {
  // deterministic random numbers and value noise
  let seed = 20261215;
  const rand = () => {
    seed = (seed + 0x6d2b79f5) | 0;
    let t = Math.imul(seed ^ (seed >>> 15), 1 | seed);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  const G = 64;
  const lattice = Array.from({ length: G * G }, rand);
  const smooth = (t) => t * t * (3 - 2 * t);
  const noise = (x, y) => {
    const xi = Math.floor(x), yi = Math.floor(y);
    const fx = smooth(x - xi), fy = smooth(y - yi);
    const at = (i, j) => lattice[((j % G + G) % G) * G + ((i % G + G) % G)];
    const a = at(xi, yi), b = at(xi + 1, yi), c = at(xi, yi + 1), d = at(xi + 1, yi + 1);
    return a + (b - a) * fx + (c - a) * fy + (a - b - c + d) * fx * fy;
  };
  const fbm = (x, y) => {
    let v = 0, amp = 0.5, f = 1;
    for (let o = 0; o < 5; o += 1) { v += amp * noise(x * f, y * f); amp *= 0.5; f *= 2.03; }
    return v;
  };
  // land height: noise plus a few continental bumps, falling off towards the frame
  const bumps = [[0.3, 0.42, 0.22], [0.68, 0.36, 0.2], [0.58, 0.72, 0.16], [0.18, 0.74, 0.1], [0.86, 0.7, 0.09]];
  const height = (u, v) => {
    let h = fbm(u * 7, v * 4) - 0.5;
    for (const [bx, by, r] of bumps) {
      const d = Math.hypot((u - bx) * 1.6, v - by) / r;
      h += 0.42 * Math.exp(-d * d);
    }
    const edge = Math.min(u, 1 - u, v, 1 - v);
    return h - (edge < 0.08 ? (0.08 - edge) * 5 : 0);
  };

  const canvas = document.createElement('canvas');
  canvas.width = W;
  canvas.height = H;
  const ctx = canvas.getContext('2d');
  const img = ctx.createImageData(W, H);
  const px = img.data;
  const SEA = 0.16;
  const hs = new Float32Array(W * H);
  for (let y = 0; y < H; y += 1) for (let x = 0; x < W; x += 1) hs[y * W + x] = height(x / W, y / H);
  for (let y = 0; y < H; y += 1) {
    for (let x = 0; x < W; x += 1) {
      const i = y * W + x;
      const h = hs[i];
      const grain = (noise(x / 3.1, y / 3.3) - 0.5) * 10 + (noise(x / 40, y / 40) - 0.5) * 16;
      let r, g, b;
      if (h < SEA) {
        const depth = Math.min(1, (SEA - h) * 4);
        r = 214 - depth * 40; g = 204 - depth * 26; b = 170 - depth * 6;
        // pale shallows and wave bands along the coast
        const band = Math.sin((SEA - h) * 160);
        if ((SEA - h) < 0.09 && band > 0.85) { r -= 18; g -= 16; b -= 10; }
      } else {
        const up = Math.min(1, (h - SEA) * 2.4);
        r = 236 - up * 46; g = 220 - up * 58; b = 178 - up * 70;
      }
      const right = hs[i + (x < W - 1 ? 1 : 0)], down = hs[i + (y < H - 1 ? W : 0)];
      const coast = (h >= SEA) !== (right >= SEA) || (h >= SEA) !== (down >= SEA);
      if (coast) { r = 92; g = 66; b = 40; }
      else if (h >= SEA) {
        const shade = (h - right) * 900 + (h - down) * 600;
        r += shade; g += shade; b += shade * 0.8;
      }
      const vig = Math.hypot(x / W - 0.5, y / H - 0.5);
      const dark = vig > 0.42 ? (vig - 0.42) * 120 : 0;
      px[i * 4] = r + grain - dark;
      px[i * 4 + 1] = g + grain - dark * 1.1;
      px[i * 4 + 2] = b + grain - dark * 1.4;
      px[i * 4 + 3] = 255;
    }
  }
  ctx.putImageData(img, 0, 0);

  // mountains on the high ground, forests on the middle ground
  ctx.lineWidth = 2;
  for (let k = 0; k < 2600; k += 1) {
    const x = 40 + rand() * (W - 80), y = 40 + rand() * (H - 80);
    const h = hs[Math.floor(y) * W + Math.floor(x)];
    if (h > SEA + 0.2) {
      const s = 10 + rand() * 12;
      ctx.fillStyle = 'rgba(120, 90, 60, 0.35)';
      ctx.strokeStyle = 'rgba(78, 56, 34, 0.8)';
      ctx.beginPath();
      ctx.moveTo(x - s, y + s * 0.6); ctx.lineTo(x, y - s); ctx.lineTo(x + s, y + s * 0.6);
      ctx.fill(); ctx.stroke();
      k += 3;
    } else if (h > SEA + 0.08 && h < SEA + 0.16 && rand() < 0.35) {
      ctx.fillStyle = 'rgba(80, 96, 58, 0.45)';
      ctx.beginPath(); ctx.arc(x, y, 3 + rand() * 3, 0, Math.PI * 2); ctx.fill();
    }
  }
  // rivers: walk downhill from high points
  ctx.strokeStyle = 'rgba(70, 92, 110, 0.7)';
  ctx.lineWidth = 2.2;
  for (let r = 0, tries = 0; r < 9 && tries < 4000; tries += 1) {
    let x = 60 + rand() * (W - 120), y = 60 + rand() * (H - 120);
    if (hs[Math.floor(y) * W + Math.floor(x)] < SEA + 0.26) continue;
    r += 1;
    ctx.beginPath(); ctx.moveTo(x, y);
    for (let step = 0; step < 400; step += 1) {
      let best = null, bh = Infinity;
      for (let a = 0; a < 12; a += 1) {
        const ang = (a / 12) * Math.PI * 2;
        const nx = x + Math.cos(ang) * 6, ny = y + Math.sin(ang) * 6;
        if (nx < 1 || ny < 1 || nx >= W - 1 || ny >= H - 1) continue;
        const nh = hs[Math.floor(ny) * W + Math.floor(nx)] + (rand() - 0.5) * 0.004;
        if (nh < bh) { bh = nh; best = [nx, ny]; }
      }
      if (!best) break;
      [x, y] = best;
      ctx.lineTo(x, y);
      if (bh < SEA) break;
    }
    ctx.stroke();
  }
  // compass rose
  const cx = W - 170, cy = H - 170;
  ctx.save();
  ctx.translate(cx, cy);
  ctx.strokeStyle = 'rgba(74, 52, 30, 0.85)';
  ctx.fillStyle = 'rgba(74, 52, 30, 0.8)';
  ctx.lineWidth = 2;
  ctx.beginPath(); ctx.arc(0, 0, 70, 0, Math.PI * 2); ctx.stroke();
  ctx.beginPath(); ctx.arc(0, 0, 58, 0, Math.PI * 2); ctx.stroke();
  for (let q = 0; q < 8; q += 1) {
    const len = q % 2 === 0 ? 92 : 50;
    ctx.rotate(Math.PI / 4);
    ctx.beginPath(); ctx.moveTo(0, -len); ctx.lineTo(9, 0); ctx.lineTo(-9, 0); ctx.closePath();
    if (q % 2 === 0) ctx.fill(); else ctx.stroke();
  }
  ctx.restore();
  // double frame
  ctx.strokeStyle = 'rgba(86, 60, 34, 0.9)';
  ctx.lineWidth = 6; ctx.strokeRect(18, 18, W - 36, H - 36);
  ctx.lineWidth = 2; ctx.strokeRect(32, 32, W - 64, H - 64);
  return canvas.toDataURL('image/webp', 0.82);
}

const browser = await chromium.launch({ executablePath: process.env.CHROMIUM_PATH || '/usr/bin/chromium', headless: true, args: ['--no-sandbox'] });
try {
  const page = await browser.newPage();
  const url = await page.evaluate(draw, { W: 2048, H: 1152 });
  if (!url.startsWith('data:image/webp;base64,')) throw new Error('this Chromium cannot encode WebP');
  fs.mkdirSync(path.dirname(out), { recursive: true });
  fs.writeFileSync(out, Buffer.from(url.slice(url.indexOf(',') + 1), 'base64'));
  console.log(`${path.relative(process.cwd(), out)}: ${fs.statSync(out).size} bytes`);
} finally {
  await browser.close();
}

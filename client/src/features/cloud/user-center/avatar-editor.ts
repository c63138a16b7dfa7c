// The avatar editor (`avatarEditorModal`): a 240-pixel square viewport in which the picture is
// dragged and zoomed; confirming crops it square and compresses it to a JPEG under the limit.

import { html, nothing, render } from 'lit-html';
import { fitAvatar, MSG_AVATAR_TOO_BIG } from './rules';

const VIEW = 240;

interface EditorState {
  img: HTMLImageElement | null;
  scale: number;
  dx: number;
  dy: number;
  busy: boolean;
  error: string;
}

function coverFit(img: HTMLImageElement): Pick<EditorState, 'scale' | 'dx' | 'dy'> {
  const scale = Math.max(VIEW / img.naturalWidth, VIEW / img.naturalHeight);
  return { scale, dx: (VIEW - img.naturalWidth * scale) / 2, dy: (VIEW - img.naturalHeight * scale) / 2 };
}

function loadImage(src: string): Promise<HTMLImageElement> {
  return new Promise((resolve, reject) => {
    const img = new Image();
    img.onload = () => resolve(img);
    img.onerror = () => reject(new Error('读取图片失败'));
    img.src = src;
  });
}

function encodeSquare(s: EditorState, side: number, quality: number): Promise<string> {
  const canvas = document.createElement('canvas');
  canvas.width = side;
  canvas.height = side;
  const ctx = canvas.getContext('2d');
  if (!ctx || !s.img) return Promise.reject(new Error('头像处理失败'));
  const k = side / VIEW;
  ctx.fillStyle = '#fff';
  ctx.fillRect(0, 0, side, side);
  ctx.drawImage(s.img, s.dx * k, s.dy * k, s.img.naturalWidth * s.scale * k, s.img.naturalHeight * s.scale * k);
  return Promise.resolve(canvas.toDataURL('image/jpeg', quality));
}

/** Opens the editor; `save` uploads the JPEG data URL and resolves to an error text or null. */
export function openAvatarEditor(current: string | null, save: (dataUrl: string) => Promise<string | null>): void {
  let host = document.getElementById('avatarEditorModal');
  if (!host) {
    host = document.createElement('div');
    host.id = 'avatarEditorModal';
    host.className = 'uc-modal';
    document.body.append(host);
  }
  const modal = host;
  const s: EditorState = { img: null, scale: 1, dx: 0, dy: 0, busy: false, error: '' };
  let drag: { x: number; y: number; dx: number; dy: number } | null = null;

  const close = () => {
    render(nothing, modal);
    modal.remove();
  };
  const pick = () => {
    const input = document.createElement('input');
    input.type = 'file';
    input.accept = 'image/*';
    input.onchange = () => {
      const f = input.files?.[0];
      if (!f) return;
      if (!f.type.startsWith('image/')) {
        s.error = '请选择图片文件';
        draw();
        return;
      }
      const reader = new FileReader();
      reader.onload = () => {
        loadImage(String(reader.result)).then((img) => {
          s.img = img;
          Object.assign(s, coverFit(img), { error: '' });
          draw();
        }).catch(() => { s.error = '读取图片失败'; draw(); });
      };
      reader.onerror = () => { s.error = '读取图片失败'; draw(); };
      reader.readAsDataURL(f);
    };
    input.click();
  };
  const zoomAt = (next: number, px: number, py: number) => {
    const scale = Math.max(0.05, next);
    s.dx = px - ((px - s.dx) * scale) / s.scale;
    s.dy = py - ((py - s.dy) * scale) / s.scale;
    s.scale = scale;
    draw();
  };
  const confirm = async () => {
    if (!s.img) {
      s.error = '请先选择头像图片';
      draw();
      return;
    }
    s.busy = true;
    s.error = '';
    draw();
    try {
      const url = await fitAvatar((side, q) => encodeSquare(s, side, q));
      if (!url) throw new Error(MSG_AVATAR_TOO_BIG);
      const failure = await save(url);
      if (failure) throw new Error(failure);
      close();
    } catch (e) {
      s.busy = false;
      s.error = e instanceof Error && e.message ? e.message : '头像处理失败';
      draw();
    }
  };

  function draw(): void {
    const min = s.img ? coverFit(s.img).scale / 2 : 0.05;
    render(html`<div class="uc-modal__backdrop" @click=${(e: Event) => { if (e.target === e.currentTarget) close(); }}>
      <div class="uc-modal__panel" role="dialog" aria-modal="true" aria-labelledby="avatarEditorTitle">
        <header class="uc-modal__head"><h3 id="avatarEditorTitle">更换头像</h3>
          <button type="button" class="vl-btn vl-btn--ghost" aria-label="关闭" @click=${close}>×</button></header>
        <p class="uc-hint">拖拽调整位置，滚轮或滑块缩放。保存时将按圆形区域裁切。</p>
        <div class="uc-avatar-view" style="width:${VIEW}px;height:${VIEW}px"
          @click=${() => { if (!s.img) pick(); }}
          @pointerdown=${(e: PointerEvent) => { if (s.img) { drag = { x: e.clientX, y: e.clientY, dx: s.dx, dy: s.dy }; (e.currentTarget as Element).setPointerCapture(e.pointerId); } }}
          @pointermove=${(e: PointerEvent) => { if (drag) { s.dx = drag.dx + e.clientX - drag.x; s.dy = drag.dy + e.clientY - drag.y; draw(); } }}
          @pointerup=${() => { drag = null; }}
          @wheel=${(e: WheelEvent) => {
            if (!s.img) return;
            e.preventDefault();
            const r = (e.currentTarget as Element).getBoundingClientRect();
            zoomAt(s.scale + (e.deltaY > 0 ? -0.04 : 0.04), e.clientX - r.left, e.clientY - r.top);
          }}>
          ${s.img
            ? html`<img src=${s.img.src} alt="" draggable="false"
                style="position:absolute;left:${s.dx}px;top:${s.dy}px;width:${s.img.naturalWidth * s.scale}px;height:${s.img.naturalHeight * s.scale}px" />`
            : current ? html`<img src=${current} alt="" class="uc-avatar-view__current" />` : html`<span class="uc-avatar-view__empty">点击上传头像</span>`}
          <div class="uc-avatar-view__ring"></div>
        </div>
        <label class="uc-zoom">缩放 <input type="range" min=${min} max=${min * 4} step="0.01" .value=${String(s.scale)} ?disabled=${!s.img}
          @input=${(e: Event) => zoomAt(Number((e.target as HTMLInputElement).value), VIEW / 2, VIEW / 2)} />
          <span>${Math.round(s.scale * 100)}%</span></label>
        ${s.error ? html`<p class="uc-status is-error">${s.error}</p>` : nothing}
        <footer class="uc-modal__foot">
          <button type="button" class="vl-btn" @click=${pick}>更换图片</button>
          <button type="button" class="vl-btn" ?disabled=${!s.img} @click=${() => { if (s.img) { Object.assign(s, coverFit(s.img)); draw(); } }}>重置</button>
          <span class="uc-spacer"></span>
          <button type="button" class="vl-btn" @click=${close}>取消</button>
          <button type="button" class="vl-btn vl-btn--primary" id="avatarEditorConfirm" ?disabled=${s.busy} @click=${() => void confirm()}>${s.busy ? '压缩中…' : '确定'}</button>
        </footer>
      </div></div>`, modal);
  }
  draw();
}

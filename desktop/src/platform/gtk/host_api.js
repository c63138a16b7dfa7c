// Page API of the desktop host, injected into the top frame of every window before the page's
// own scripts. The host fills in the window's label, its secret and the origins.
//
// window.__VELLAM_HOST__ = {
//   label, core: { invoke }, invoke, convertFileSrc(path), window: { getCurrent() },
//   onCloseRequested(handler) -> unlisten
// }
// invoke(cmd, args) resolves with the command's JSON result and rejects with a string.
(() => {
  'use strict';
  const LABEL = __VELLAM_LABEL__;
  const TOKEN = __VELLAM_TOKEN__;
  const ORIGIN = __VELLAM_ORIGIN__;
  const ASSET_BASE = __VELLAM_ASSET_BASE__;

  if (location.origin !== ORIGIN || window.__VELLAM_HOST__) return;
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers.vellam;
  if (!channel) return;
  const post = channel.postMessage.bind(channel);

  const errorText = (e) => (typeof e === 'string' ? e : (e && e.message) || String(e));

  function invoke(cmd, args) {
    if (typeof cmd !== 'string' || cmd === '') return Promise.reject('命令名无效');
    let payload;
    try {
      payload = { cmd, args: args == null ? {} : JSON.parse(JSON.stringify(args)), token: TOKEN };
    } catch (e) {
      return Promise.reject('命令参数无法转换为 JSON：' + errorText(e));
    }
    return post(payload).then(
      (text) => {
        let reply;
        try {
          reply = JSON.parse(text);
        } catch (e) {
          throw '宿主回复无效';
        }
        if (reply && reply.ok === true) return reply.value === undefined ? null : reply.value;
        throw String((reply && reply.error) || '命令执行失败');
      },
      (e) => {
        throw errorText(e);
      },
    );
  }

  // ---- current window ------------------------------------------------------------------------
  const destroyedCallbacks = new Set();
  const windowOp = (op, extra) => invoke('window_' + op, Object.assign({ label: LABEL }, extra || {}));
  const physicalSize = () => ({
    width: Math.round(window.innerWidth * window.devicePixelRatio),
    height: Math.round(window.innerHeight * window.devicePixelRatio),
  });

  const currentWindow = Object.freeze({
    label: LABEL,
    outerPosition: () => windowOp('outer_position'),
    innerPosition: () => windowOp('inner_position'),
    outerSize: () => windowOp('outer_size'),
    innerSize: () => windowOp('inner_size'),
    onResized(cb) {
      const listener = () => {
        try {
          cb(physicalSize());
        } catch (e) {
          console.error(e);
        }
      };
      window.addEventListener('resize', listener);
      return () => window.removeEventListener('resize', listener);
    },
    onDestroyed(cb) {
      destroyedCallbacks.add(cb);
      return () => destroyedCallbacks.delete(cb);
    },
    minimize: () => windowOp('minimize'),
    maximize: () => windowOp('maximize'),
    unmaximize: () => windowOp('unmaximize'),
    toggleMaximize: () => windowOp('toggle_maximize'),
    isMaximized: () => windowOp('is_maximized'),
    close: () => windowOp('close'),
    setAlwaysOnTop: (value) => windowOp('set_always_on_top', { value: !!value }),
    isAlwaysOnTop: () => windowOp('is_always_on_top'),
    startDragging: () => windowOp('start_dragging'),
  });

  // ---- closing: the host awaits these (at most 3 s) before it destroys the window -------------
  const closeHandlers = new Set();
  let closing = null;
  const CLOSE_LIMIT_MS = 3000;

  function runClose() {
    if (!closing) {
      closing = (async () => {
        const running = [...closeHandlers].map((h) =>
          Promise.resolve()
            .then(h)
            .catch((e) => console.error('关闭前处理失败', e)),
        );
        await Promise.race([Promise.all(running), new Promise((r) => setTimeout(r, CLOSE_LIMIT_MS))]);
        for (const cb of destroyedCallbacks) {
          try {
            cb();
          } catch (e) {
            console.error(e);
          }
        }
        return true;
      })();
    }
    return closing;
  }
  Object.defineProperty(window, '__vellamHostRunClose', { value: runClose });

  // ---- external links: web, mail and phone addresses go to the system's default handler -------
  const EXTERNAL_SCHEMES = ['http:', 'https:', 'mailto:', 'tel:'];
  window.addEventListener('click', (e) => {
    if (e.defaultPrevented || e.button !== 0 || e.altKey || e.metaKey) return;
    const link = e.target instanceof Element ? e.target.closest('a[href]') : null;
    if (!link) return;
    const blank = (link.getAttribute('target') || '').toLowerCase() === '_blank';
    if (!blank && !e.ctrlKey && !e.shiftKey) return;
    let url;
    try {
      url = new URL(link.getAttribute('href'), document.baseURI);
    } catch {
      return;
    }
    if (!EXTERNAL_SCHEMES.includes(url.protocol)) return;
    e.preventDefault();
    invoke('host_open_external', { url: url.href }).catch((err) => console.error('打开链接失败', err));
  });

  // ---- drag regions: pressing and moving moves the window; double-click toggles maximise ------
  const NO_DRAG =
    'button, input, textarea, select, a, [contenteditable]:not([contenteditable="false"]), [data-vellam-no-drag]';
  const DRAG_THRESHOLD_PX = 3;
  let pressed = null;

  function dragRegionOf(target) {
    if (!(target instanceof Element)) return null;
    const region = target.closest('[data-vellam-drag-region]');
    if (!region) return null;
    const blocker = target.closest(NO_DRAG);
    if (blocker && (blocker === region || region.contains(blocker))) return null;
    return region;
  }

  window.addEventListener('mousedown', (e) => {
    pressed = null;
    if (e.button !== 0 || e.detail > 1 || !dragRegionOf(e.target)) return;
    e.preventDefault();  // no text selection while moving the window
    pressed = { x: e.screenX, y: e.screenY };
  });
  window.addEventListener('mousemove', (e) => {
    if (!pressed || (e.buttons & 1) === 0) {
      pressed = null;
      return;
    }
    if (Math.abs(e.screenX - pressed.x) + Math.abs(e.screenY - pressed.y) < DRAG_THRESHOLD_PX) return;
    pressed = null;
    windowOp('start_dragging').catch((err) => console.error('移动窗口失败', err));
  });
  window.addEventListener('mouseup', () => {
    pressed = null;
  });
  window.addEventListener('dblclick', (e) => {
    if (e.button !== 0 || !dragRegionOf(e.target)) return;
    windowOp('toggle_maximize').catch((err) => console.error('最大化失败', err));
  });

  // ---- the API object -------------------------------------------------------------------------
  const api = Object.freeze({
    label: LABEL,
    core: Object.freeze({ invoke }),
    invoke,
    convertFileSrc: (path) => ASSET_BASE + encodeURIComponent(String(path)),
    window: Object.freeze({ getCurrent: () => currentWindow }),
    onCloseRequested(handler) {
      if (typeof handler !== 'function') throw new TypeError('onCloseRequested 需要一个函数');
      closeHandlers.add(handler);
      return () => closeHandlers.delete(handler);
    },
  });
  Object.defineProperty(window, '__VELLAM_HOST__', { value: api, enumerable: true });
})();

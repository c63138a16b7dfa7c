// Runs in a child frame: the page API (and its secret) is given to the top frame only, so a
// frame that reaches the message channel directly must be refused.
(async () => {
  const out = { origin: String(location.origin), hasApi: typeof window.__VELLAM_HOST__ !== 'undefined' };
  try {
    out.parentApi = typeof window.parent.__VELLAM_HOST__;
  } catch (e) {
    out.parentApi = 'blocked';
  }
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers.vellam;
  out.hasChannel = !!channel;
  if (channel) {
    try {
      out.reply = JSON.parse(await channel.postMessage({ cmd: 'window_minimize', args: { label: 'studio' }, token: '' }));
    } catch (e) {
      out.error = String(e);
    }
  }
  window.parent.postMessage({ frameReport: out }, '*');
})();

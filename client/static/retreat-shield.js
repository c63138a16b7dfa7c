// Retreat shield: shows the quote given in the page address. The host percent-encodes the quote
// once, so it is decoded exactly once (a malformed escape leaves it as written) and placed as text.
'use strict';

function vellamShieldQuote(search) {
  var raw = null;
  var parts = String(search || '').replace(/^\?/, '').split('&');
  for (var i = 0; i < parts.length; i += 1) {
    var eq = parts[i].indexOf('=');
    var name = eq < 0 ? parts[i] : parts[i].slice(0, eq);
    if (name === 'quote') { raw = eq < 0 ? '' : parts[i].slice(eq + 1); break; }
  }
  if (raw === null) return '';
  var text = raw;
  try { text = decodeURIComponent(raw); } catch (e) { text = raw; }
  return text.trim();
}

function vellamShowShieldQuote() {
  var el = document.getElementById('shieldQuote');
  var quote = vellamShieldQuote(window.location.search);
  if (el && quote) el.textContent = quote;
}

if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', vellamShowShieldQuote);
else vellamShowShieldQuote();

// Broadcasts: the hub in the project manager's header and the reading layer, fed by the remote
// configuration after the three built-in notices.

import './broadcasts.css';
import { onHomeRendered } from '../../../core/shell';
import { ApiClient } from '../../../services';
import { readBroadcasts } from './feeds';
import { closeLayer, layerOpen, openLayer, renderHub, renderLayer } from './views';

function items() {
  return readBroadcasts(ApiClient.config());
}

function drawHub(): void {
  const host = document.getElementById('pmBroadcastHub');
  if (host) renderHub(host, items(), (key, cat) => openLayer(items(), key, cat));
}

export function installBroadcasts(): void {
  onHomeRendered(drawHub);
  window.addEventListener('vellam:remote-config', () => {
    drawHub();
    if (layerOpen()) renderLayer(items());
  });
  document.addEventListener('keydown', (e) => {
    if (e.key === 'Escape' && layerOpen() && !document.querySelector('.vellam-app-dialog--open')) closeLayer();
  });
}

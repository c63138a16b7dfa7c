// The page's theme at run time: boot order (migrate, apply, load the image, apply again), the
// image layer, and re-application after every change. The environment is injected; `pageThemeEnv`
// builds the page's own from HostBridge (host commands) or the browser's storage.

import { HostBridge } from '../../../platform/bridge';
import { applyTheme, type ThemeStyle } from './apply';
import { placeLayerImage, showLayerImage } from './bg-layer';
import { handleDb } from './handle-db';
import { themeHostStore } from './host-store';
import { loadStoredImage, type ImageEnv, type LoadedImage } from './image-source';
import { migrateThemeKeyFromEditorPrefs, pageStorage, readThemeSettings } from './settings';

export interface ThemeRuntime {
  boot(): Promise<void>;
  /** Loads the stored image again and re-applies the theme (after the settings changed). */
  refresh(): Promise<void>;
  apply(): ThemeStyle;
  shownImage(): LoadedImage | null;
  env: ImageEnv;
}

/** The page's environment: the host store when the host's commands exist, else the browser. */
export function pageThemeEnv(): ImageEnv {
  const hasCommands = HostBridge.isDesktop && HostBridge.invoke !== undefined;
  return {
    host: hasCommands ? themeHostStore(HostBridge.caller) : null,
    assetUrl: (p) => HostBridge.convertFileSrc(p),
    db: handleDb,
    storage: pageStorage(),
    objectUrl: (b) => URL.createObjectURL(b),
    fetchBlob: async (url) => (await fetch(url)).blob(),
  };
}

export function createThemeRuntime(env: ImageEnv = pageThemeEnv()): ThemeRuntime {
  let shown: LoadedImage | null = null;
  let resizeBound = false;

  const apply = () => applyTheme({ storage: env.storage, hasImage: shown !== null });

  async function loadImage(): Promise<void> {
    const s = readThemeSettings(env.storage);
    let next: LoadedImage | null = null;
    try {
      next = await loadStoredImage(s.image, env);
    } catch (e) {
      console.warn('[theme] 加载背景图失败', e);
    }
    if (shown?.src.startsWith('blob:') && shown.src !== next?.src) URL.revokeObjectURL(shown.src);
    shown = next;
    showLayerImage(next ? { src: next.src, opacity: s.opacity, view: { zoom: s.zoom, panX: s.panX, panY: s.panY } } : null);
  }

  return {
    env,
    apply,
    shownImage: () => shown,
    async boot() {
      migrateThemeKeyFromEditorPrefs(env.storage);
      apply();
      await loadImage();
      apply();
      if (!resizeBound) {
        resizeBound = true;
        window.addEventListener('resize', () => placeLayerImage());
      }
    },
    async refresh() {
      await loadImage();
      apply();
    },
  };
}

// The theme wired into the application: the runtime boots in every window (migrate, apply, load
// the image, apply again), the "主题背景" module, the derivation cache for 清理缓存, and a theme
// changed in another window is taken over here too.

import { moduleHeader, registerCache, registerModule, rerenderIfCurrent } from '../../../core/shell';
import { createThemeModule } from './module';
import { clearThemeDerivationCache } from './palette';
import { createThemeRuntime, type ThemeRuntime } from './runtime';

const THEME_KEY_PREFIX = 'vellam_theme_';
const MODULE_NAME = 'themeBackground';
/** Clearing order among the run-time caches of 清理缓存 (after retreat slogans, before the PDF font). */
const THEME_CACHE_ORDER = 50;

let runtime: ThemeRuntime | null = null;

export function themeRuntime(): ThemeRuntime | null {
  return runtime;
}

export function installTheme(): void {
  const rt = createThemeRuntime();
  runtime = rt;
  registerModule({
    name: MODULE_NAME, label: '主题背景', icon: 'fa-solid fa-palette', place: 'list', order: 80,
    renderer: createThemeModule(rt, { header: () => moduleHeader('主题背景') }),
  });
  registerCache('themeDerivation', clearThemeDerivationCache, THEME_CACHE_ORDER);
  window.addEventListener('vellam:theme-bg', () => rerenderIfCurrent(MODULE_NAME));
  window.addEventListener('storage', (e) => {
    if (e.key === null || e.key.startsWith(THEME_KEY_PREFIX)) void rt.refresh();
  });
  void rt.boot().catch((e) => console.warn('[theme] 主题启动失败', e));
}

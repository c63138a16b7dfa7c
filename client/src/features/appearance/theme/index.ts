// Theme appearance and background image: the pieces the shell wires in.
export { applyTheme, computeThemeStyle, THEME_EVENT, THEME_CLASSES } from './apply';
export { clearThemeDerivationCache, PRESETS, computePalette, chromePalette, glassChrome } from './palette';
export { readThemeSettings, THEME_KEYS, migrateThemeKeyFromEditorPrefs } from './settings';
export { createThemeRuntime, pageThemeEnv, type ThemeRuntime } from './runtime';
export { createThemeModule, type ThemeModule } from './module';
export { themeHostStore, type ThemeImageInfo, type ThemeHostStore } from './host-store';
export { installTheme, themeRuntime } from './install';

// Feature modules register their module renderers, hooks and caches with the shell here, before
// the shell boots. One line per feature.

export function installFeatures(): void {
  // (features register here)
}

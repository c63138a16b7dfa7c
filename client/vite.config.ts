import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vite';

// The engine's web build lives in the build tree, not in the sources: `@engine-wasm` points at
// $VELLAM_ENGINE_WASM_DIR when set, else at <repo>/build/engine/wasm-web.
export const engineWasmDir =
  process.env.VELLAM_ENGINE_WASM_DIR || fileURLToPath(new URL('../build/engine/wasm-web', import.meta.url));

// Files under static/ are served and copied as they are (legal documents, shield page, images).
export default defineConfig({
  base: './',
  publicDir: 'static',
  resolve: { alias: { '@engine-wasm': engineWasmDir } },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    assetsInlineLimit: 0,
    sourcemap: false,
    target: 'es2022',
  },
  server: { host: '127.0.0.1', port: 5173, strictPort: true, fs: { allow: ['.', engineWasmDir] } },
  preview: { host: '127.0.0.1', port: 4173, strictPort: true },
});

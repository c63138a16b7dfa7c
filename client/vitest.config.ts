import { defineConfig } from 'vitest/config';
import { engineWasmDir } from './vite.config';

export default defineConfig({
  resolve: { alias: { '@engine-wasm': engineWasmDir } },
  test: {
    include: ['tests/unit/**/*.test.ts'],
    environment: 'jsdom',
    setupFiles: ['tests/unit/setup.ts'],
  },
});

// Which way imports may point in src/ (run: npm run lint:imports).
//
//   platform/   the page side of the host: imports nothing outside platform/.
//   core/       base helpers, the project model, the store and the shell: imports platform/ and
//               core/ only; never services/ or features/.
//   services/   the maker's service (API client, session, remote configuration): imports core/
//               and platform/; never features/.
//   features/<area>/<feature>/   one folder per feature: imports anything above, its own files,
//               and another feature only through that feature's index.ts.
//   features.ts and main.ts put it together.
/** @type {import('dependency-cruiser').IConfiguration} */
module.exports = {
  forbidden: [
    {
      name: 'platform-stays-alone',
      comment: 'platform/ is the page side of the host; it knows nothing of the application above it.',
      severity: 'error',
      from: { path: '^src/platform/' },
      to: { path: '^src/', pathNot: '^src/platform/' },
    },
    {
      name: 'core-imports-no-feature',
      comment: 'core/ takes contributions from features; it never names one.',
      severity: 'error',
      from: { path: '^src/core/' },
      to: { path: ['^src/features/', '^src/features\\.ts$'] },
    },
    {
      name: 'core-imports-no-service',
      comment: 'core/ works offline and alone; services hand it what it needs through the shell.',
      severity: 'error',
      from: { path: '^src/core/' },
      to: { path: '^src/services/' },
    },
    {
      name: 'services-import-no-feature',
      comment: 'services/ has no markup and no feature behind it; features build on it.',
      severity: 'error',
      from: { path: '^src/services/' },
      to: { path: ['^src/features/', '^src/features\\.ts$'] },
    },
    {
      name: 'feature-through-index-only',
      comment: 'A feature reaches another feature only through its index.ts, its public face.',
      severity: 'error',
      from: { path: '^src/features/([^/]+)/([^/]+)/' },
      to: {
        path: '^src/features/[^/]+/[^/]+/',
        pathNot: ['^src/features/$1/$2/', '^src/features/[^/]+/[^/]+/index\\.ts$'],
      },
    },
    {
      name: 'no-unresolvable-import',
      comment: 'Every relative import resolves to a file.',
      severity: 'error',
      from: { path: '^src/' },
      to: { couldNotResolve: true, pathNot: '^@engine-wasm/' },
    },
  ],
  options: {
    doNotFollow: { path: 'node_modules' },
    exclude: { path: '\\.css$' },
    tsPreCompilationDeps: true,
    tsConfig: { fileName: 'tsconfig.json' },
    enhancedResolveOptions: { exportsFields: ['exports'], conditionNames: ['import', 'require', 'node', 'default'] },
  },
};

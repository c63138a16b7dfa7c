// Loads the Node (CommonJS) WebAssembly build of the engine with its .wasm read from disk.
'use strict';
const fs = require('fs');
const path = require('path');

async function loadEngine(modulePath) {
  const factory = require(path.resolve(modulePath));
  const wasmBinary = fs.readFileSync(path.resolve(modulePath).replace(/\.cjs$/, '.wasm'));
  return factory({ wasmBinary });
}

module.exports = { loadEngine };

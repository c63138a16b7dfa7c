#!/usr/bin/env bash
# Runs every test: the page's import directions (dependency-cruiser), C++ unit and integration
# tests (CTest), page logic (Vitest) and page behaviour in Chromium (Playwright).
set -uo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
cd "$ROOT"

bash scripts/build.sh || { echo "build: 0 passed, 1 failed"; exit 1; }
BUILD_DIR="${VELLAM_BUILD_DIR:-$ROOT/build}"

passed=0; failed=0; failed_names=()
suite() {
  local name="$1"; shift
  echo "=== $name ==="
  if "$@"; then passed=$((passed + 1)); else failed=$((failed + 1)); failed_names+=("$name"); fi
}

suite "imports"    bash -c 'cd client && npm run --silent lint:imports'
suite "ctest"      ctest --test-dir "$BUILD_DIR" --output-on-failure -j 2
suite "vitest"     bash -c 'cd client && npx vitest run'
suite "playwright" bash -c 'cd client && node tests/e2e/run.mjs'

echo
[ "$failed" -gt 0 ] && echo "failed suites: ${failed_names[*]}"
echo "suites: $passed passed, $failed failed"
[ "$failed" -eq 0 ]

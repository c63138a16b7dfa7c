#!/usr/bin/env bash
# Installs, builds and starts 栖文: the local service and the desktop app.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
bash "$ROOT/scripts/build.sh"
BUILD_DIR="${VELLAM_BUILD_DIR:-$ROOT/build}"

pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; }
trap cleanup EXIT

# Services started beside the app (added by components that need them).
for starter in "$ROOT"/scripts/run.d/*.sh; do
  [ -e "$starter" ] || continue
  # shellcheck source=/dev/null
  source "$starter"
done

# The host needs X11 (XWayland on Wayland desktops).
export GDK_BACKEND=x11
"$BUILD_DIR/desktop/vellam-studio" "$@"

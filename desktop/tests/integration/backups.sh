#!/usr/bin/env bash
# Automatic backups in the real host with the built page under Xvfb. First start: a chapter is
# written, the workspace left (one backup) and the chapter written again; closing the main
# window must leave a second backup before the host ends (the close waits for the page's
# handlers). The backups are project files in <data>/backups/<projectId>/, sent by the page's
# encoding worker as a request body to the host's backup route, not as a command. Second start:
# the newest backup restores as a copy (read back through the route) holding the second text.
# Probe scripts added to a copy of the built page drive it and report through the window title
# (the host's automation log).
# Usage: backups.sh <path to vellam-studio> <built page folder>   (VELLAM_IT_SCREENSHOT=FILE keeps a shot)
set -uo pipefail

BIN="$(realpath "$1")"
DIST="$(realpath "$2")"
HERE="$(cd "$(dirname "$0")" && pwd)"
TMP="$(mktemp -d /tmp/vellam-desktop-backups.XXXXXX)"
SUITE="desktop backups"
# shellcheck source=lib.sh
source "$HERE/lib.sh"

[ -f "$DIST/index.html" ] || fatal "built page at $DIST"
start_xvfb 1600x1000x24
start_openbox
isolated_user

cp -r "$DIST" "$TMP/page"
sed -i 's#</body>#<script type="module" src="./probe.js"></script></body>#' "$TMP/page/index.html"
BACKUPS="$XDG_DATA_HOME/com.vellam.studio/backups"
title() { grep "^title studio $1" "$TMP/log" | tail -n 1 | sed "s/^title studio $1 *//"; }
shot() { [ -n "${VELLAM_IT_SCREENSHOT:-}" ] && import -window root "$VELLAM_IT_SCREENSHOT" 2>/dev/null; }
backup_files() { find "$BACKUPS" -type f -name '*.vellam' 2>/dev/null | sort; }

# Starts the host with probe $1 and waits for its report $2.
start_host() {
  cp "$HERE/backups/$1.js" "$TMP/page/probe.js"
  cp "$HERE/backups/common.js" "$TMP/page/common.js"
  : >"$TMP/log"
  setsid "$BIN" --page-root "$TMP/page" --automation-log "$TMP/log" >>"$TMP/host.out" 2>>"$TMP/host.err" &
  HOST_PID=$!
  wait_until "grep -q '^title studio \\($2\\|probe failed\\)' '$TMP/log'" 120 \
    || { shot; fatal "page reaches '$2' (last title: $(grep '^title studio' "$TMP/log" | tail -n 1))"; }
  grep -q "^title studio $2" "$TMP/log" || { shot; fatal "probe: $(title 'probe failed')"; }
  WID="$(xdotool search --onlyvisible --classname com.vellam.studio | head -n 1)"
}

start_host edit edited
check "leaving the workspace wrote one backup" test "$(backup_files | wc -l)" -eq 1
wmctrl -i -c "$WID"
wait_until "! kill -0 $HOST_PID" 15 || fatal "the host ends after its window closes"
HOST_PID=""
cp "$TMP/log" "$TMP/first.log"

mapfile -t files < <(backup_files)
check "closing the window wrote a second backup" test "${#files[@]}" -eq 2
check "both in one project's folder, named by their time" \
  bash -c "[ \"\$(printf '%s\n' ${files[*]} | xargs -n1 dirname | sort -u | wc -l)\" = 1 ] && printf '%s\n' ${files[*]} | xargs -n1 basename | grep -qxE '[0-9]{8}T[0-9]{9}Z\.vellam'"
check "each is a project file (encrypted envelope)" python3 - "${files[@]}" <<'PY'
import base64, json, sys
for path in sys.argv[1:]:
    env = json.load(open(path, encoding="utf-8"))
    assert env["format"] == "vellam-project-file" and env["cipher"] == "AES-256-GCM", path
    assert len(base64.b64decode(env["iv"])) == 12 and len(base64.b64decode(env["ciphertext"])) > 16, path
PY
check "the bytes came through the backup route, not as a command" bash -c "! grep -q 'backup_save_project' '$TMP/first.log'"
check "the encoding worker sent them, not the page itself" test "$(title edited)" = 0

start_host restore restored
check "the backup list shows both" test "$(title listed)" = 2
check "the newest backup restores as a copy with the text written before closing" \
  bash -c "[ \"\$(grep '^title studio restored' '$TMP/log' | tail -n 1 | cut -d' ' -f5-)\" = '\"第二次备份的正文\"' ]"
check "it was read through the backup route, not as a command" \
  bash -c "[ '$(title restored | cut -d' ' -f1)' -ge 1 ] && ! grep -q 'backup_read_project' '$TMP/log'"
kill "$HOST_PID" 2>/dev/null; wait "$HOST_PID" 2>/dev/null; HOST_PID=""
finish

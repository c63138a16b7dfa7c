#!/usr/bin/env bash
# Runs the real host under Xvfb with openbox, serving the test pages beside this script, and
# checks the main window, the command channel, window operations, refusals and closing.
# The page reports each phase through its title (written to the host's automation log); this
# script answers by creating "go-<phase>.png" in the asset scope, which the page polls for.
# Usage: run.sh <path to vellam-studio>   (VELLAM_IT_SCREENSHOT=FILE keeps a screenshot)
set -uo pipefail

BIN="$(realpath "$1")"
HERE="$(cd "$(dirname "$0")" && pwd)"
TMP="$(mktemp -d /tmp/vellam-desktop-it.XXXXXX)"
SUITE="desktop integration"
# shellcheck source=lib.sh
source "$HERE/lib.sh"

# ---- display, window manager, loopback web server --------------------------------------------
Xvfb -displayfd 7 -screen 0 1920x1080x24 -nolisten tcp 7>"$TMP/display" >"$TMP/xvfb.log" 2>&1 &
pids+=($!)
wait_until '[ -s "$TMP/display" ]' 10 || fatal "Xvfb starts"
export DISPLAY=":$(tr -d '\n' <"$TMP/display")"
start_openbox

mkdir -p "$TMP/loop"
for f in evil.html away.html fetch.txt; do echo "foreign" >"$TMP/loop/$f"; done
python3 -u -m http.server 0 --bind 127.0.0.1 --directory "$TMP/loop" >"$TMP/http.out" 2>"$TMP/http.err" &
pids+=($!)
wait_until 'grep -q "port [0-9]" "$TMP/http.out"' 10 || fatal "loopback server starts"
PORT="$(sed -n 's/.*port \([0-9]*\).*/\1/p' "$TMP/http.out" | head -n 1)"

# ---- an isolated user, the test pages, the asset files -----------------------------------------
isolated_user
# Asset URLs reach the theme image folder only.
ASSETS="$XDG_DATA_HOME/com.vellam.studio/theme"
GO_DIR="$ASSETS" GO_PIXEL="$ASSETS/pixel.png"
mkdir -p "$ASSETS" "$TMP/pages"
cp "$HERE/pages/"* "$TMP/pages/"
cp "$HERE/shared/phases.js" "$TMP/pages/"
convert -size 4x4 xc:'#2f5d50' "$ASSETS/pixel.png"
cp "$ASSETS/pixel.png" "$TMP/outside.png"
cp "$ASSETS/pixel.png" "$XDG_DATA_HOME/beside-the-theme.png"
cat >"$TMP/pages/settings.js" <<EOF
window.TEST_SETTINGS = { port: $PORT, assetDir: "$ASSETS", outsideAsset: "$TMP/outside.png", besideAsset: "$XDG_DATA_HOME/beside-the-theme.png" };
EOF

VELLAM_TRACE_STARTUP=1 "$BIN" --page-root "$TMP/pages" --automation-log "$TMP/log" \
  >"$TMP/host.out" 2>"$TMP/host.err" &
HOST_PID=$!
touch "$TMP/log"

geometry() { xdotool getwindowgeometry "$WID" | sed -n 's/.*Geometry: //p'; }
position() { xdotool getwindowgeometry "$WID" | sed -n 's/.*Position: \([0-9]*,[0-9]*\).*/\1/p'; }

# ---- the main window ---------------------------------------------------------------------------
wait_until 'xdotool search --onlyvisible --classname com.vellam.studio' 30 || fatal "main window appears"
WID="$(xdotool search --onlyvisible --classname com.vellam.studio | head -n 1)"
wait_phase A

check "title is 栖文" bash -c "xprop -id $WID _NET_WM_NAME | grep -q '= \"栖文\"'"
check "fitted to 1536x864 on 1920x1080" test "$(geometry)" = "1536x864"
check "centred on the monitor" test "$(position)" = "192,108"
check "no decorations (_MOTIF_WM_HINTS)" bash -c "xprop -id $WID _MOTIF_WM_HINTS | grep -q '= 0x2, 0x0, 0x0'"
check "minimum size 960x540" bash -c "xprop -id $WID WM_NORMAL_HINTS | grep -q 'minimum size: 960 by 540'"
check "window icon set" bash -c "xprop -id $WID _NET_WM_ICON | grep -q 'Icon (128 x 128)'"
check "keep-above released after start" bash -c "! xprop -id $WID _NET_WM_STATE | grep -q ABOVE"
check "boot-ready trace printed" grep -q '^boot-ready-ms=[0-9]' "$TMP/host.err"

check "page API present with label" expect A 'd["hasHost"] and d["label"] == "studio" and d["sameInvoke"]'
check "command round trip" expect A 'd["isMaximized"] == {"ok": True, "value": False}'
check "inner size in physical pixels" expect A 'd["innerSize"]["value"] == {"width": 1536, "height": 864}'
check "unknown command refused" expect A 'd["unknown"] == {"ok": False, "error": "未知命令：no_such_command"}'
check "argument error as text" expect A 'd["missingArg"] == {"ok": False, "error": "缺少参数 value"}'
check "missing window: success without effect" expect A 'd["missingWindow"] == {"ok": True, "value": None}'
check "external link scheme checked on the host" expect A 'd["badExternal"]["error"].startswith("不支持打开此链接")'
check "forged token refused" expect A 'd["forgedToken"]["value"] == {"ok": False, "error": "拒绝调用：请求不是来自本应用的页面"}'
check "missing token refused" expect A 'd["noToken"]["value"]["ok"] is False'
check "child frame gets no page API" expect A 'd["frame"]["hasApi"] is False'
check "child frame without the secret refused" \
  expect A 'd["frame"]["reply"] == {"ok": False, "error": "拒绝调用：请求不是来自本应用的页面"}'
check "asset in scope loads" expect A 'd["assetInScope"] == "loaded"'
check "asset outside scope refused" expect A 'd["assetOutOfScope"] == "error" and d["assetEscape"] == "error"'
check "data folder beside the theme images refused" expect A 'd["assetBeside"] == "error"'
check "CSP blocks foreign connect" expect A 'd["loopbackFetch"]["ok"] is False'
check "CSP blocks the foreign iframe" expect A 'any(v.startswith("frame-src") or v.startswith("default-src") for v in d["cspViolations"])'
check "secure context with storage" expect A 'd["secureContext"] and d["subtle"] and d["storage"] == "kept"'
check "foreign navigation refused" expect A 'd["stillHere"] == "vellam://app/index.html"'
check "refused navigation logged" grep -q "^navigation-refused studio http://127.0.0.1:$PORT/away.html" "$TMP/log"
check "foreign server never reached" bash -c "! grep -qE 'evil.html|away.html|fetch.txt' '$TMP/http.err'"
check "webview data under the app folder" bash -c "ls -A '$XDG_DATA_HOME/com.vellam.studio/webview' | grep -q ."

import -window root "$TMP/shot.png" 2>/dev/null && [ -n "${VELLAM_IT_SCREENSHOT:-}" ] && cp "$TMP/shot.png" "$VELLAM_IT_SCREENSHOT"

# ---- window operations from the page -----------------------------------------------------------
go B
wait_phase B
check "maximize through the page API" expect B 'd["ran"]["ok"] and d["reached"]'
check "maximized for the window manager" bash -c "xprop -id $WID _NET_WM_STATE | grep -q MAXIMIZED_HORZ"
check "maximized inner size" expect B 'd["size"]["value"] == {"width": 1920, "height": 1080}'

go C
wait_phase C
check "unmaximize through the page API" expect C 'd["ran"]["ok"] and d["reached"]'
check "back to the fitted size" wait_until '[ "$(geometry)" = "1536x864" ]' 5

# ---- native input: drag region, resize edge ----------------------------------------------------
go D
wait_phase D
xdotool mousemove --window "$WID" 400 24 click --repeat 2 --delay 120 1
check "double-click on a drag region maximizes" wait_until 'state | grep -q MAXIMIZED_HORZ' 5
sleep 0.8  # not part of the same multi-click
xdotool mousemove --window "$WID" 400 24 click --repeat 2 --delay 120 1
check "double-click again restores" wait_until '! state | grep -q MAXIMIZED_HORZ && [ "$(geometry)" = "1536x864" ]' 5

sleep 0.8
before="$(position)"
xdotool mousemove --window "$WID" 400 24 mousedown 1
sleep 0.2
xdotool mousemove_relative --sync 20 10
sleep 0.5
xdotool mousemove_relative --sync 100 60
sleep 0.3
xdotool mouseup 1
check "pressing and moving a drag region moves the window" wait_until '[ "$(position)" != "$before" ]' 5

xdotool mousemove --window "$WID" 1534 400 mousedown 1
sleep 0.3
xdotool mousemove_relative --sync -- -200 0
sleep 0.3
xdotool mouseup 1
check "the right edge resizes the frameless window" wait_until '[ "$(geometry)" != "1536x864" ]' 5

# ---- minimize, then close through the window manager --------------------------------------------
go E
wait_phase E
check "minimize through the page API" expect E 'd["ran"]["ok"]'
check "minimized for the window manager" wait_until 'state | grep -q HIDDEN' 5

wmctrl -i -c "$WID"
check "close handlers run before the window goes" wait_until "grep -q '^title studio close-handler-done' '$TMP/log'" 10
check "unlistened close handler not run" bash -c "! grep -q removed-handler-ran '$TMP/log'"
check "closing the main window ends the process" wait_until "! kill -0 $HOST_PID" 10
wait "$HOST_PID"
check "process exits cleanly" test "$?" -eq 0
HOST_PID=""

finish

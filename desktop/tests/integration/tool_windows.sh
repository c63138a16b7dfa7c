#!/usr/bin/env bash
# Runs the real host with the built page on an X server with two monitors and opens the
# detached windows as a writer would: the outline board from the manuscript toolbar, the
# character module from its detach button, both tool windows (the correction tool asked onto the
# second monitor). Checks their window properties (xprop, xwininfo), the 16:9 lock of a module
# window under a real window manager, one window per label, refused tabs and addresses, closing a
# tool, and that a card added in the character window and a chapter typed in the main window in
# the same second are both kept. A probe script added to a copy of the built page drives it.
# Usage: tool_windows.sh <path to vellam-studio> <built page folder>
#        (VELLAM_IT_SCREENSHOT=FILE keeps a screenshot of both monitors)
set -uo pipefail

BIN="$(realpath "$1")"
DIST="$(realpath "$2")"
HERE="$(cd "$(dirname "$0")" && pwd)"
TMP="$(mktemp -d /tmp/vellam-desktop-windows.XXXXXX)"
SUITE="desktop tool windows"
# shellcheck source=lib.sh
source "$HERE/lib.sh"

[ -f "$DIST/index.html" ] || fatal "built page at $DIST"
start_two_monitors
start_openbox
isolated_user
export NO_AT_BRIDGE=1

cp -r "$DIST" "$TMP/page"
cp "$HERE/tool-windows/probe.js" "$TMP/page/"
GO_DIR="$XDG_DATA_HOME/com.vellam.studio/theme" GO_PIXEL="$TMP/pixel.png"
mkdir -p "$GO_DIR"
convert -size 4x4 xc:'#2f5d50' "$GO_PIXEL"
echo "window.PROBE = { goDir: \"$GO_DIR\" };" >"$TMP/page/probe-settings.js"
sed -i 's#</body>#<script src="./probe-settings.js"></script><script type="module" src="./probe.js"></script></body>#' "$TMP/page/index.html"
touch "$TMP/log"
said() { grep "^title $1 $2 " "$TMP/log" | tail -n 1 | sed "s/^title $1 $2 //"; }
# Evaluates a Python expression over the JSON a window said after a word, bound to `d`.
said_is() {
  python3 - "$(said "$1" "$2")" "$3" <<'PY'
import json, sys
d = json.loads(sys.argv[1])
sys.exit(0 if eval(sys.argv[2]) else 1)
PY
}
wait_said() { wait_until "grep -q '^title $1 \\($2\\|probe failed\\)' '$TMP/log'" "${3:-40}"; }
window_named() { xdotool search --onlyvisible --name "^$1\$"; }
# "WxH+X+Y" of a window's client area, from xwininfo.
bounds() {
  xwininfo -id "$1" | awk '/Absolute upper-left X/{x=$NF} /Absolute upper-left Y/{y=$NF} /Width:/{w=$NF} /Height:/{h=$NF} END{print w "x" h "+" x "+" y}'
}
size() { bounds "$1" | cut -d+ -f1; }
shot() { [ -n "${VELLAM_IT_SCREENSHOT:-}" ] && import -window root "$VELLAM_IT_SCREENSHOT" 2>/dev/null; }

setsid "$BIN" --page-root "$TMP/page" --automation-log "$TMP/log" >"$TMP/host.out" 2>"$TMP/host.err" &
HOST_PID=$!

wait_said studio opened 60 || { shot; fatal "the main window opens the detached windows (last: $(grep '^title' "$TMP/log" | tail -n 1))"; }
check "the correction tool opened" said_is studio opened 'd["correct"] == {"ok": True, "value": None}'
check "the character-draft tool opened" said_is studio opened 'd["charDraft"] == {"ok": True, "value": None}'
check "an unknown module tab is an error" said_is studio opened 'd["badTab"] == {"ok": False, "error": "未知的功能区：naming"}'
check "a foreign address is an error" said_is studio opened 'd["foreign"]["ok"] is False and d["foreign"]["error"].startswith("窗口地址不在应用内")'
check "opening an open popout again succeeds" said_is studio opened 'd["again"] == {"ok": True, "value": None}'
check "correct_tool_is_open answers true" said_is studio opened 'd["correctOpen"] == {"ok": True, "value": True}'

wait_until '[ -n "$(window_named "栖文 · 标点与病句纠错")" ] && [ -n "$(window_named "栖文 · 待编辑角色")" ] && [ -n "$(window_named "栖文 · 大纲与细纲")" ] && [ -n "$(window_named "栖文 · 角色卡")" ]' 30
OUTLINE="$(window_named '栖文 · 大纲与细纲' | head -n 1)"
CHARS="$(window_named '栖文 · 角色卡' | head -n 1)"
CORRECT="$(window_named '栖文 · 标点与病句纠错' | head -n 1)"
DRAFT="$(window_named '栖文 · 待编辑角色' | head -n 1)"
echo "bounds: outline=$(bounds "$OUTLINE") characters=$(bounds "$CHARS") correct=$(bounds "$CORRECT") draft=$(bounds "$DRAFT")"
check "four detached windows, one per label" bash -c "[ -n '$OUTLINE' ] && [ -n '$CHARS' ] && [ -n '$CORRECT' ] && [ -n '$DRAFT' ] && [ \"\$(xdotool search --onlyvisible --name '^栖文 · 角色卡$' | wc -l)\" = 1 ]"
check "module window 1280x720" test "$(size "$CHARS")" = 1280x720
check "module window minimum 960x540" bash -c "xprop -id $OUTLINE WM_NORMAL_HINTS | grep -q 'minimum size: 960 by 540'"
check "module window without frame" bash -c "xprop -id $OUTLINE _MOTIF_WM_HINTS | grep -q '= 0x2, 0x0, 0x0'"
check "tool window raised to its minimum 260x360" test "$(size "$CORRECT")" = 260x360
check "tool window minimum 260x360" bash -c "xprop -id $CORRECT WM_NORMAL_HINTS | grep -q 'minimum size: 260 by 360'"
check "tool window stays where asked on the second monitor" test "$(bounds "$CORRECT")" = 260x360+1400+100
check "a tool window without bounds is 320x720" test "$(size "$DRAFT")" = 320x720

for w in mod-popout-outline tool-correct tool-char-draft; do wait_said "$w" role 20; done
check "outline window in popout mode" said_is mod-popout-outline role '"module-popout-active" in d["classes"] and d["tab"] == "outline" and d["app"] and not d["manager"]'
check "correction tool window in its role, showing the tool" \
  said_is tool-correct role '"correct-popout-active" in d["classes"] and d["correct"] == "1" and not d["app"] and "标点与病句纠错" in d["tool"]'
check "character-draft tool window in its role" said_is tool-char-draft role '"char-draft-popout-active" in d["classes"] and d["charDraft"] == "1" and not d["app"]'
shot

# The 16:9 lock under the window manager: a drag of the right edge, then one below the minimum.
xdotool windowsize "$OUTLINE" 1200 700
check "a wider module window is brought to 16:9" wait_until '[ "$(size '"$OUTLINE"')" = 1200x675 ]' 5
sleep 0.5
echo "outline after the drag: $(size "$OUTLINE")"
check "and stays there" test "$(size "$OUTLINE")" = 1200x675
xdotool windowsize "$OUTLINE" 900 500
check "a module window below the minimum snaps to 960x540" wait_until '[ "$(size '"$OUTLINE"')" = 960x540 ]' 5

# Two windows, one project: a card and a chapter edit in the same second.
wait_said mod-popout-character popout 40 || fatal "the character window adds its card"
check "the character window shows the one card, in popout mode" \
  said_is mod-popout-character popout 'd["cards"] == 1 and d["active"] and not d["sidebar"] and not d["manager"]'
go close
wait_said studio closed 30 || fatal "the main window closes the correction tool"
check "close_correct_tool succeeds" said_is studio closed 'd["closed"] == {"ok": True, "value": None}'
check "and the tool is gone" said_is studio closed 'd["open"] == {"ok": True, "value": False}'
check "the correction tool window is gone from the screen" wait_until '[ -z "$(window_named "栖文 · 标点与病句纠错")" ]' 5
check "its going is logged" grep -q '^destroyed tool-correct' "$TMP/log"

wait_until "grep -q '^title studio \\(verified\\|probe failed\\)' '$TMP/log'" 60 || fatal "the main window reloads and reads the project back"
check "after reloading, the main window has the chapter typed in the same second" said_is studio verified 'd["chapter"] == "开篇，续写"'
check "and the card added in the character window" said_is studio verified 'd["cards"] == 1'
check "no probe failed" bash -c "! grep -q 'probe failed' '$TMP/log'"

[ -n "${VELLAM_IT_LOG:-}" ] && cp "$TMP/log" "$VELLAM_IT_LOG"
kill "$HOST_PID" 2>/dev/null
wait "$HOST_PID" 2>/dev/null
HOST_PID=""
finish

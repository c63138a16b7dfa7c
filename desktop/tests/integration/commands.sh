#!/usr/bin/env bash
# Runs the real host on an X server with two monitors (Xorg with the dummy driver, two RandR
# outputs side by side) and openbox, inside a D-Bus session with a real Secret Service, and
# round-trips the command groups: secrets, retreat (shield on the second monitor, full screen
# and on top, restored at the end, ended by a reload), export and import through the native
# folder picker, theme images through the native file picker. A second run arms the test
# fault of retreat_begin and has no Secret Service.
# Usage: commands.sh <path to vellam-studio>   (VELLAM_IT_SCREENSHOT=FILE keeps the shield shot)
set -uo pipefail

BIN="$(realpath "$1")"
HERE="$(cd "$(dirname "$0")" && pwd)"
REPO="$(cd "$HERE/../../.." && pwd)"
TMP="$(mktemp -d /tmp/vellam-desktop-cmd.XXXXXX)"
SUITE="desktop command integration"
# shellcheck source=lib.sh
source "$HERE/lib.sh"

# ---- X server with two monitors, window manager --------------------------------------------------
start_two_monitors
start_openbox

# ---- an isolated user, the test pages, the shield page -------------------------------------------
export NO_AT_BRIDGE=1
isolated_user
THEME="$XDG_DATA_HOME/com.vellam.studio/theme"
GO_DIR="$THEME" GO_PIXEL="$TMP/pixel.png"
mkdir -p "$THEME" "$TMP/pages" "$TMP/export" "$TMP/import/sub" "$TMP/pictures"
cp "$HERE/command-pages/"* "$TMP/pages/"
cp "$HERE/shared/phases.js" "$TMP/pages/"
for f in retreat-shield.html retreat-shield.css retreat-shield.js; do
  [ -f "$REPO/client/static/$f" ] && cp "$REPO/client/static/$f" "$TMP/pages/"
done
convert -size 4x4 xc:'#2f5d50' "$TMP/pixel.png"
convert -size 64x64 xc:'#8a5a3c' "$TMP/pictures/photo.JPEG"
echo "old" >"$TMP/export/a_b_c_.vellam"
printf '第一章' >"$TMP/import/Chapter1.TXT"
printf 'old' >"$TMP/import/notes.doc"
printf '# 第二章' >"$TMP/import/sub/Chapter2.md"
ln -s "$TMP/import" "$TMP/import/sub/loop"
SECRET="pw-$(head -c 8 /dev/urandom | od -An -tx1 | tr -d ' \n')"

settings() {
  cat >"$TMP/pages/settings.js" <<JS
window.TEST_SETTINGS = { mode: "$1", themeDir: "$THEME", secret: "$SECRET" };
JS
}
main_window() { xdotool search --onlyvisible --name '^栖文$' | head -n 1; }
shields() { xdotool search --onlyvisible --name '闭关遮罩'; }
# Answers the native picker titled $1 with the path $2 typed into its location entry.

# ---- first run: Secret Service, retreat, reload, pickers ----------------------------------------
settings normal
setsid dbus-run-session -- sh -c '
  echo -n pw | gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null 2>&1 &
  keyring=$!
  "$0" --page-root "$1" --automation-log "$2" >"$3.out" 2>"$3.err"
  echo "$?" >"$3.rc"
  secret-tool lookup service com.vellam.studio account reader@example.com >"$3.secret" 2>&1
  kill "$keyring"
' "$BIN" "$TMP/pages" "$TMP/log" "$TMP/host" &
HOST_PID=$!
SESSION=$HOST_PID
touch "$TMP/log"

wait_until '[ -n "$(main_window)" ]' 30 || fatal "main window appears"
WID="$(main_window)"
wait_until '! state | grep -q ABOVE' 10 || fatal "start-up raise released"
go A
wait_phase A

check "secret round trip through the Secret Service" \
  expect A 'd["missing"]["value"] is None and d["set"]["ok"] and d["get"] == {"ok": True, "matches": True}'
check "other service names refused" \
  expect A 'd["otherService"]["error"] == "不支持的服务名：org.other（只能是 com.vellam.studio）"'
check "deleting an absent secret succeeds" expect A 'd["deleteOther"] == {"ok": True, "value": None}'
check "empty theme store" expect A 'd["clear"]["ok"] and d["active"] == {"ok": True, "value": None}'
check "retreat_begin succeeds" expect A 'd["begin"] == {"ok": True, "value": None}'
check "main window full screen" wait_until 'state | grep -q _NET_WM_STATE_FULLSCREEN' 5
check "main window on top" bash -c "xprop -id $WID _NET_WM_STATE | grep -q _NET_WM_STATE_ABOVE"
check "one shield" wait_until '[ "$(shields | wc -l)" -eq 1 ]' 10
SHIELD="$(shields | head -n 1)"
check "shield covers the second monitor" \
  bash -c "xdotool getwindowgeometry $SHIELD | grep -q 'Position: 1280,0' && xdotool getwindowgeometry $SHIELD | grep -q 'Geometry: 1280x720'"
check "main window fills the first monitor" bash -c "xdotool getwindowgeometry $WID | grep -q 'Geometry: 1280x720'"
check "shield titled 栖文 · 闭关遮罩" grep -q '^title retreat-shield-1 栖文 · 闭关遮罩' "$TMP/log"
check "shield not in the taskbar" bash -c "xprop -id $SHIELD _NET_WM_STATE | grep -q SKIP_TASKBAR"
sleep 1.5
import -window root "$TMP/shield.png" 2>/dev/null
[ -n "${VELLAM_IT_SCREENSHOT:-}" ] && cp "$TMP/shield.png" "$VELLAM_IT_SCREENSHOT"

go B
wait_phase B
check "retreat_end succeeds, twice" expect B 'd["end"]["ok"] and d["endAgain"]["ok"]'
check "shield closed" wait_until '[ -z "$(shields)" ]' 10
check "full screen and on top restored" wait_until '! state | grep -qE "FULLSCREEN|ABOVE"' 5
check "fitted size back" wait_until 'xdotool getwindowgeometry $WID | grep -q "Geometry: 1152x648"' 5

go C
wait_phase C
check "second begin does nothing" expect C 'd["begin"]["ok"] and d["again"]["ok"]'
check "blank quote: one shield again" wait_until '[ "$(shields | wc -l)" -eq 1 ]' 10
go D
wait_phase R
check "reload ends the retreat: shield closed" wait_until '[ -z "$(shields)" ]' 10
check "reload ends the retreat: window restored" wait_until '! state | grep -qE "FULLSCREEN|ABOVE"' 5

go E
answer_picker '选择项目文件导出文件夹' "$TMP/export"
wait_phase E
check "export saved under the safe name" expect E 'd["saved"] == {"ok": True, "value": "'"$TMP"'/export/a_b_c_.vellam"}'
check "export replaced the earlier file" bash -c "[ \"\$(cat '$TMP/export/a_b_c_.vellam')\" = '项目文件' ]"
check "no temporary file left" bash -c "[ \"\$(ls -A '$TMP/export')\" = 'a_b_c_.vellam' ]"

go G
answer_picker '选择导入文件夹' "$TMP/import"
wait_phase G
check "import returns the manuscript files once each" \
  expect G 'sorted(map(tuple, d["files"])) == [("Chapter1.TXT", "第一章"), ("Chapter2.md", "# 第二章")]'

go H
answer_picker '选择背景图片' "$TMP/pictures/photo.JPEG"
wait_phase H
check "picked image staged as pending.jpg" \
  expect H 'd["picked"]["value"] == {"absolute_path": "'"$THEME"'/pending.jpg", "file_name": "pending.jpg", "mime": "image/jpeg"} and d["staging"]["value"]["file_name"] == "pending.jpg"'
check "commit makes it the background" \
  expect H 'd["committed"]["value"]["file_name"] == "background.jpg" and d["stagingAfter"]["value"] is None'
check "the background loads through an asset URL" expect H 'd["shown"] == "loaded"'

wmctrl -i -c "$WID"
check "host ends" wait_until "! kill -0 $HOST_PID" 15
wait "$HOST_PID"
HOST_PID=""
SESSION=""
check "host exit status 0" bash -c "[ \"\$(cat '$TMP/host.rc')\" = 0 ]"
check "secret stored in the Secret Service" bash -c "[ \"\$(cat '$TMP/host.secret')\" = '$SECRET' ]"
check "secret never logged" bash -c "! grep -q '$SECRET' '$TMP/log' '$TMP/host.out' '$TMP/host.err'"

# ---- second run: a begin that fails part-way, no Secret Service ----------------------------------
settings fault
: >"$TMP/log"
DBUS_SESSION_BUS_ADDRESS="unix:path=$TMP/no-bus" "$BIN" --page-root "$TMP/pages" --automation-log "$TMP/log" \
  --test-fault retreat-after-shields >"$TMP/host.out" 2>"$TMP/host.err" &
HOST_PID=$!
wait_until '[ -n "$(main_window)" ]' 30 || fatal "main window appears again"
WID="$(main_window)"
wait_phase F
check "no Secret Service: clear Chinese error" expect F 'd["secretGet"]["error"].startswith("系统密钥服务不可用，无法记住密码")'
check "failing begin reports its error" expect F 'd["begin"] == {"ok": False, "error": "闭关启动失败（测试注入的故障）"}'
check "failing begin: shield opened then closed" bash -c "grep -q '^destroyed retreat-shield-1' '$TMP/log'"
check "failing begin: no shield left" wait_until '[ -z "$(shields)" ]' 10
check "failing begin: window not full screen or on top" wait_until '! state | grep -qE "FULLSCREEN|ABOVE"' 5
wmctrl -i -c "$WID"
wait_until "! kill -0 $HOST_PID" 15
HOST_PID=""

finish

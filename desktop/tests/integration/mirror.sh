#!/usr/bin/env bash
# Runs the real host with the built page under Xvfb and mirrors a chapter into a folder: the
# folder is chosen in 设置 › 存储 through the native folder picker, the chapter typed into the
# editor lands in {folder}/{project}/正文部分/{chapter}.txt, the file is edited outside, and
# opening the chapter again shows the edited text. A probe script added to a copy of the built
# page drives the page and reports through the window title (the host's automation log).
# Usage: mirror.sh <path to vellam-studio> <built page folder>   (VELLAM_IT_SCREENSHOT=FILE keeps a shot)
set -uo pipefail

BIN="$(realpath "$1")"
DIST="$(realpath "$2")"
HERE="$(cd "$(dirname "$0")" && pwd)"
TMP="$(mktemp -d /tmp/vellam-desktop-mirror.XXXXXX)"
SUITE="desktop chapter mirror"
# shellcheck source=lib.sh
source "$HERE/lib.sh"

[ -f "$DIST/index.html" ] || fatal "built page at $DIST"
start_xvfb 1600x1000x24
start_openbox
isolated_user

cp -r "$DIST" "$TMP/page"
cp "$HERE/mirror/probe.js" "$TMP/page/"
sed -i 's#</body>#<script type="module" src="./probe.js"></script></body>#' "$TMP/page/index.html"
mkdir -p "$TMP/manuscripts"
touch "$TMP/log"
title() { grep "^title studio $1" "$TMP/log" | tail -n 1 | sed "s/^title studio $1 *//"; }
shot() { [ -n "${VELLAM_IT_SCREENSHOT:-}" ] && import -window root "$VELLAM_IT_SCREENSHOT" 2>/dev/null; }

setsid "$BIN" --page-root "$TMP/page" --automation-log "$TMP/log" >"$TMP/host.out" 2>"$TMP/host.err" &
HOST_PID=$!
wait_until "grep -q '^title studio \\(picking\\|probe failed\\)' '$TMP/log'" 60 \
  || { shot; fatal "page reaches the folder choice (last title: $(grep '^title studio' "$TMP/log" | tail -n 1))"; }
grep -q '^title studio picking' "$TMP/log" || fatal "probe: $(title 'probe failed')"

answer_picker '选择正文存储文件夹' "$TMP/manuscripts" || fatal "the native folder picker opens and takes the folder"
wait_until "grep -q '^title studio \\(written\\|probe failed\\)' '$TMP/log'" 60 \
  || { shot; fatal "the chapter is typed after choosing the folder"; }
check "settings show the chosen folder" bash -c "[ \"$(title written)\" = 'manuscripts' ]"

# the first start seeds the project 我的小说; the probe made chapters 第1章 and 第2章
FILE="$TMP/manuscripts/我的小说/正文部分/第1章.txt"
check "every chapter mirrored under project / 正文部分" \
  bash -c "[ \"\$(cd '$TMP/manuscripts' && find . -type f | sort | tr '\n' ' ')\" = './我的小说/正文部分/第1章.txt ./我的小说/正文部分/第2章.txt ' ]"
check "chapter file holds the typed text" bash -c "[ \"\$(cat '$FILE'; echo x)\" = \"\$(printf '第一段\n\n　　第二段\nx')\" ]"
check "no temporary file left" bash -c "[ -z \"\$(find '$TMP/manuscripts' -name '.vellam-*')\" ]"

sleep 1.1  # a new modification time
printf '外部编辑的正文\n' >"$FILE"
WID="$(xdotool search --onlyvisible --classname com.vellam.studio | head -n 1)"
xdotool windowactivate --sync "$WID" 2>/dev/null
xdotool key F9
wait_until "grep -q '^title studio \\(adopted\\|probe failed\\)' '$TMP/log'" 40 || { shot; fatal "the chapter is opened again"; }
check "the edited file's text shows in the editor" bash -c "[[ \"$(title adopted)\" == yes* ]]"
wait_until "grep -q '^title studio \\(kept\\|probe failed\\)' '$TMP/log'" 20
shot
check "and stays" bash -c "[[ \"$(title kept)\" == yes* ]]"
check "the file keeps the edited text" bash -c "[ \"\$(cat '$FILE')\" = '外部编辑的正文' ]"

[ -n "${VELLAM_IT_LOG:-}" ] && cp "$TMP/log" "$VELLAM_IT_LOG"
kill "$HOST_PID" 2>/dev/null
wait "$HOST_PID" 2>/dev/null
HOST_PID=""
finish

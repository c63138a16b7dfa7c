# Shared by the integration scripts (sourced after they set TMP and SUITE): process clean-up,
# the check counters and their report, polling, an isolated user, the window manager, and the
# phase hand-shake with the test page. The host writes host.err and log into $TMP.

pids=()
HOST_PID=""
SESSION=""  # process group of a D-Bus session run, when the script starts one

cleanup() {
  [ -n "$HOST_PID" ] && kill "$HOST_PID" 2>/dev/null
  [ -n "$SESSION" ] && kill -- "-$SESSION" 2>/dev/null
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$TMP"
}
trap cleanup EXIT

passed=0
failed=0
check() {
  local name="$1"
  shift
  if "$@" >/dev/null 2>&1; then
    echo "ok   $name"
    passed=$((passed + 1))
  else
    echo "FAIL $name"
    failed=$((failed + 1))
  fi
}
finish() {
  if [ "$failed" -gt 0 ]; then
    echo "--- host stderr"; tail -n 30 "$TMP/host.err"
    echo "--- automation log"; tail -n 40 "$TMP/log"
  fi
  echo "$SUITE: $passed passed, $failed failed"
  [ "$failed" -eq 0 ]
  exit $?
}
fatal() {
  echo "FAIL $1"
  failed=$((failed + 1))
  finish
}
# Waits up to $2 seconds (default 20) for a command to succeed.
wait_until() {
  local cmd="$1" limit="${2:-20}" i
  for ((i = 0; i < limit * 10; i++)); do
    eval "$cmd" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  return 1
}

# Points HOME and the XDG folders into $TMP, so the host sees a user of its own.
isolated_user() {
  export HOME="$TMP/home" XDG_DATA_HOME="$TMP/data" XDG_CACHE_HOME="$TMP/cache" XDG_CONFIG_HOME="$TMP/config"
  mkdir -p "$HOME"
}
# Xvfb with one screen of the given size ("1920x1080x24"); sets DISPLAY.
start_xvfb() {
  Xvfb -displayfd 7 -screen 0 "$1" -nolisten tcp 7>"$TMP/display" >"$TMP/xvfb.log" 2>&1 &
  pids+=($!)
  wait_until '[ -s "$TMP/display" ]' 10 || fatal "Xvfb starts"
  export DISPLAY=":$(tr -d '\n' <"$TMP/display")"
}
# Answers the native picker titled $1 by typing the path $2 into its location field.
answer_picker() {
  wait_until "xdotool search --onlyvisible --name '$1'" 20 || return 1
  local dw
  dw="$(xdotool search --onlyvisible --name "$1" | head -n 1)"
  xdotool windowactivate --sync "$dw" 2>/dev/null
  sleep 0.5
  xdotool key --clearmodifiers ctrl+l
  sleep 0.3
  xdotool type --delay 20 "$2"
  sleep 0.5
  xdotool key Return
  wait_until "! xdotool search --onlyvisible --name '$1'" 10
}
# An X server with two 1280x720 monitors side by side (Xorg with the dummy driver, two RandR
# outputs, the left one primary); sets DISPLAY and checks there are two.
start_two_monitors() {
  local MODE='"1280x720" 74.25 1280 1390 1430 1650 720 725 730 750'
  mkdir -p "$TMP/xorg.d"
  cat >"$TMP/xorg.conf" <<CONF
Section "Device"
  Identifier "card"
  Driver "dummy"
  VideoRam 64000
EndSection
Section "Monitor"
  Identifier "monitor"
  HorizSync 5.0-1000.0
  VertRefresh 5.0-200.0
  Modeline $MODE
EndSection
Section "Screen"
  Identifier "screen"
  Device "card"
  Monitor "monitor"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Virtual 2560 720
  EndSubSection
EndSection
Section "ServerFlags"
  Option "AutoAddDevices" "false"
  Option "AutoEnableDevices" "false"
  Option "DontVTSwitch" "true"
EndSection
CONF
  Xorg -displayfd 7 -config "$TMP/xorg.conf" -configdir "$TMP/xorg.d" -noreset -nolisten tcp \
    -logfile "$TMP/xorg.log" 7>"$TMP/display" >"$TMP/xorg.out" 2>&1 &
  pids+=($!)
  wait_until '[ -s "$TMP/display" ]' 15 || fatal "Xorg with the dummy driver starts"
  export DISPLAY=":$(tr -d '\n' <"$TMP/display")"
  xrandr --output DUMMY0 --mode 1280x720 --pos 0x0 --primary
  xrandr --addmode DUMMY1 1280x720
  xrandr --output DUMMY1 --mode 1280x720 --pos 1280x0
  check "two monitors side by side" bash -c "[ \"\$(xrandr --listactivemonitors | head -n 1)\" = 'Monitors: 2' ]"
}
start_openbox() {
  openbox --sm-disable >"$TMP/openbox.log" 2>&1 &
  pids+=($!)
  wait_until 'wmctrl -m' 10 || fatal "openbox starts"
}

# The test page reports each phase through its title (written to the automation log as
# "title studio <phase>.<key> <json>", then "<phase> done"); the script lets it go on by
# creating "go-<phase>.png" in $GO_DIR, which the page polls for as an image.
wait_phase() { wait_until "grep -q '^title studio $1 done' '$TMP/log'" "${2:-30}" || fatal "page reaches phase $1"; }
go() { cp "$GO_PIXEL" "$GO_DIR/go-$1.png"; }
# Evaluates a Python expression over the phase's reported values, a dict bound to `d`.
expect() {
  python3 - "$TMP/log" "$1" "$2" <<'PY'
import json, sys
log, phase, expr = sys.argv[1:]
prefix = f"title studio {phase}."
d = {}
for line in open(log, encoding="utf-8"):
    if line.startswith(prefix):
        key, _, value = line[len(prefix):].rstrip("\n").partition(" ")
        d.setdefault(key, json.loads(value))
sys.exit(0 if eval(expr) else 1)
PY
}
state() { xprop -id "$WID" _NET_WM_STATE; }

#!/usr/bin/env bash
# Kills the real host with SIGKILL (its whole process group: page, storage and network
# processes too) while the writer types into a chapter, several times over one profile, and
# checks after each restart that the chapter is intact and lost at most about a second of
# typing. A probe script added to a copy of the built page opens the chapter and reports what it
# holds and each keystroke with its time through the window title (the host's automation log).
# The typing lost is measured in time, from the first keystroke missing after the restart to the
# kill, so a busy machine that types slower or faster than asked does not skew it.
# Usage: autosave_crash.sh <path to vellam-studio> <built page folder>
set -uo pipefail

BIN="$(realpath "$1")"
DIST="$(realpath "$2")"
HERE="$(cd "$(dirname "$0")" && pwd)"
TMP="$(mktemp -d /tmp/vellam-desktop-crash.XXXXXX)"
SUITE="desktop autosave crash"
ROUNDS="${VELLAM_CRASH_ROUNDS:-4}"
DELAY_MS=30          # between keystrokes
LIMIT_MS=1250        # typing that may be lost at a crash
# shellcheck source=lib.sh
source "$HERE/lib.sh"

[ -f "$DIST/index.html" ] || fatal "built page at $DIST"
start_xvfb 1920x1080x24
start_openbox
# A key still down when xdotool is stopped would repeat into the next window.
xset r off
isolated_user

cp -r "$DIST" "$TMP/page"
cp "$HERE/autosave/probe.js" "$TMP/page/"
sed -i 's#</body>#<script type="module" src="./probe.js"></script></body>#' "$TMP/page/index.html"
touch "$TMP/log"

last_title() { grep "^title studio $1" "${2:-$TMP/log}" | tail -n 1 | sed "s/^title studio $1 //"; }

# Starts the host in a process group of its own and waits for the probe's report.
start_host() {
  : >"$TMP/log"
  setsid "$BIN" --page-root "$TMP/page" --automation-log "$TMP/log" >>"$TMP/host.out" 2>>"$TMP/host.err" &
  HOST_PID=$!
  if ! wait_until "grep -q '^title studio \\(ready\\|damaged\\|probe failed\\)' '$TMP/log'" 90; then
    [ -n "${VELLAM_IT_SCREENSHOT:-}" ] && import -window root "$VELLAM_IT_SCREENSHOT" 2>/dev/null
    fatal "page opens the chapter (round $1; last title: $(grep '^title studio' "$TMP/log" | tail -n 1))"
  fi
  grep -q '^title studio ready' "$TMP/log" || fatal "chapter intact at start of round $1: $(grep '^title studio' "$TMP/log" | tail -n 1)"
  WID="$(xdotool search --onlyvisible --classname com.vellam.studio | head -n 1)"
}
crash_host() {
  local group
  group="$(ps -o pgid= -p "$HOST_PID" | tr -d ' ')"
  [ -n "$group" ] && kill -9 -- "-$group" 2>/dev/null
  kill -9 "$HOST_PID" 2>/dev/null
  wait "$HOST_PID" 2>/dev/null
  [ -z "$group" ] || wait_until "! pgrep -g '$group'" 10 || fatal "host process group ends"
  HOST_PID=""
}

keys="$(printf 'a%.0s' $(seq 1 400))"
losses=()
start_host 1
stored="$(last_title ready)"
for ((round = 1; round <= ROUNDS; round++)); do
  xdotool windowactivate --sync "$WID" >/dev/null 2>&1
  xdotool type --delay "$DELAY_MS" "$keys" &
  typer=$!
  # SIGKILL somewhere between 1.5 and 4 s into continuous typing.
  sleep "$(python3 -c "import random; print(round(random.uniform(1.5, 4.0), 2))")"
  killed_at="$(date +%s%3N)"
  crash_host
  kill "$typer" 2>/dev/null; wait "$typer" 2>/dev/null
  xdotool keyup a
  cp "$TMP/log" "$TMP/round.log"
  typed="$(last_title typed | cut -d' ' -f1)"; typed="${typed:-0}"
  start_host $((round + 1))
  now="$(last_title ready)"
  kept=$((now - stored))
  lost=$((typed - kept))
  # From the first missing keystroke to the kill, or to the last keystroke the page saw when a
  # busy machine let the page run on a little after the kill was sent.
  first_lost_at="$(awk -v k="$kept" '$1 == "title" && $3 == "typed" && $4 > k { print $5; exit }' "$TMP/round.log")"
  last_seen_at="$(last_title typed "$TMP/round.log" | cut -d' ' -f2)"
  end_at=$(( ${last_seen_at:-0} > killed_at ? last_seen_at : killed_at ))
  lost_ms=$(( lost > 0 && ${first_lost_at:-0} > 0 ? end_at - first_lost_at : 0 ))
  losses+=("${lost_ms}ms")
  echo "round $round: $typed typed, $kept kept, $lost lost (${lost_ms} ms of typing)"
  check "round $round keeps the chapter and loses at most ${LIMIT_MS} ms" \
    test "$lost" -ge 0 -a "$lost_ms" -le "$LIMIT_MS"
  check "round $round typed something" test "$typed" -gt 0
  stored="$now"
done
crash_host
echo "typing lost per crash: ${losses[*]}"
finish

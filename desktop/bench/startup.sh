#!/usr/bin/env bash
# Launch benchmark: starts the real host under Xvfb + openbox several times and reports the
# milliseconds from process start to the page's boot-ready call (the host prints boot-ready-ms=N
# with VELLAM_TRACE_STARTUP=1). Each run gets a fresh temporary home (a first start); with
# WARM=1 every run shares one home that a first, unreported launch has filled (a warm profile:
# caches, storage and settings already there). The host's trace also gives a breakdown of the
# launch ("startup-mark <name>=<ms>" lines): the median of each mark is printed after the runs.
# Usage: [WARM=1] desktop/bench/startup.sh [path to vellam-studio] [runs, default 5]
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
BIN="$(realpath "${1:-$ROOT/build/desktop/vellam-studio}")"
RUNS="${2:-5}"
TMP="$(mktemp -d /tmp/vellam-startup-bench.XXXXXX)"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$TMP"
}
trap cleanup EXIT

Xvfb -displayfd 7 -screen 0 1920x1080x24 -nolisten tcp 7>"$TMP/display" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$TMP/display" ] && break; sleep 0.05; done
export DISPLAY=":$(tr -d '\n' <"$TMP/display")"
openbox --sm-disable >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do wmctrl -m >/dev/null 2>&1 && break; sleep 0.1; done

results=()
first=1
[ "${WARM:-0}" = 1 ] && first=0
for ((run = first; run <= RUNS; run++)); do
  home="$TMP/run$run"
  [ "${WARM:-0}" = 1 ] && home="$TMP/warm"
  mkdir -p "$home"
  HOME="$home" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" XDG_CONFIG_HOME="$home/config" \
    VELLAM_TRACE_STARTUP=1 "$BIN" 2>"$home/stderr" >/dev/null &
  host=$!
  ms=""
  for _ in $(seq 600); do  # up to 60 s
    ms="$(sed -n 's/^boot-ready-ms=\([0-9]*\)$/\1/p' "$home/stderr" | head -n 1)"
    [ -n "$ms" ] && break
    kill -0 "$host" 2>/dev/null || break
    sleep 0.1
  done
  for _ in $(seq 30); do  # the page's marks follow boot-ready
    grep -q '^startup-trace-end$' "$home/stderr" && break
    kill -0 "$host" 2>/dev/null || break
    sleep 0.1
  done
  kill "$host" 2>/dev/null || true
  wait "$host" 2>/dev/null || true
  [ "$run" = 0 ] || sed -n 's/^startup-mark \([a-z-]*\)=\(-\{0,1\}[0-9]*\)$/\1 \2/p' "$home/stderr" >>"$TMP/marks"
  if [ -z "$ms" ]; then
    echo "run $run: no boot-ready report (does the page call host_boot_ready?)" >&2
    continue
  fi
  if [ "$run" = 0 ]; then echo "first launch (fills the profile): ${ms} ms"; continue; fi
  echo "run $run: ${ms} ms"
  results+=("$ms")
done

[ ${#results[@]} -gt 0 ] || { echo "no run reported boot-ready" >&2; exit 1; }
printf '%s\n' "${results[@]}" | sort -n | awk '
  { v[NR] = $1; sum += $1 }
  END { printf "launch to boot-ready over %d runs: min %d ms, median %d ms, mean %.0f ms, max %d ms\n",
        NR, v[1], v[int((NR + 1) / 2)], sum / NR, v[NR] }'

if [ -s "$TMP/marks" ]; then
  echo "breakdown (median ms since process start, in order):"
  sort -k1,1 -k2,2n "$TMP/marks" | awk '
    { if ($1 != name) { if (name != "") out(); name = $1; n = 0 } v[++n] = $2 }
    function out() { printf "%8d  %s (%d runs)\n", v[int((n + 1) / 2)], name, n }
    END { if (name != "") out() }' | sort -n
fi

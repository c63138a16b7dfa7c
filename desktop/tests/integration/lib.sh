# Shared by the integration scripts (sourced after they set TMP and SUITE): process clean-up,
# the check counters and their report, and polling. The host writes host.err and log into $TMP.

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

#!/usr/bin/env bash
# Loopback benchmark of the service with wrk: GET /api/v1/client/config and
# GET /api/v1/user/me (signed in), on SQLite and on PostgreSQL (a throw-away
# server started here). Reports requests per second and latency.
#
# Usage: service/bench/wrk.sh [binary] [seconds] [connections]
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
BIN="${1:-$ROOT/build/service/vellam-service}"
DURATION="${2:-10}"
CONNS="${3:-32}"
PG_BIN=/usr/lib/postgresql/15/bin
WORK="$(mktemp -d /tmp/vellam-bench-XXXXXX)"
chmod 755 "$WORK"
SERVICE_PID=""
PG_DATA=""

cleanup() {
  [ -n "$SERVICE_PID" ] && kill "$SERVICE_PID" 2>/dev/null && wait "$SERVICE_PID" 2>/dev/null || true
  [ -n "$PG_DATA" ] && runuser -u postgres -- "$PG_BIN/pg_ctl" -D "$PG_DATA" -m fast -w stop >/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
json_field() { python3 -c "import json,sys; print(json.load(sys.stdin)[sys.argv[1]])" "$1"; }

start_postgres() {
  mkdir -p "$WORK/pg" && chown postgres:postgres "$WORK/pg"
  local port; port="$(free_port)"
  runuser -u postgres -- "$PG_BIN/initdb" -D "$WORK/pg/data" -A trust -U vellam >/dev/null
  runuser -u postgres -- "$PG_BIN/pg_ctl" -D "$WORK/pg/data" -w -l "$WORK/pg/log" \
    -o "-p $port -k $WORK/pg -c listen_addresses=127.0.0.1" start >/dev/null
  PG_DATA="$WORK/pg/data"
  "$PG_BIN/createdb" -h 127.0.0.1 -p "$port" -U vellam vellam
  echo "postgresql://vellam@127.0.0.1:$port/vellam"
}

start_service() {  # database url
  local port log="$WORK/service-$RANDOM.log"
  port="$(free_port)"
  "$BIN" --listen "127.0.0.1:$port" --data-dir "$WORK/data" --database-url "$1" --local-codes \
    --code-secret bench --rate-login-address 1000/60 >"$log" 2>&1 &
  SERVICE_PID=$!
  for _ in $(seq 1 100); do
    curl -fsS -o /dev/null "http://127.0.0.1:$port/api/v1/client/config" 2>/dev/null && break
    sleep 0.1
  done
  BASE="http://127.0.0.1:$port"
  SERVICE_LOG="$log"
}

sign_up() {  # prints a session token
  local email="bench$RANDOM@example.com" code
  curl -fsS -H 'Content-Type: application/json' -d "{\"email\":\"$email\",\"purpose\":\"register\"}" \
    "$BASE/api/v1/user/email/send" >/dev/null
  code="$(grep '"local_code"' "$SERVICE_LOG" | tail -n 1 | json_field code)"
  curl -fsS -H 'Content-Type: application/json' -H 'X-Device-Id: bench' \
    -d "{\"nickname\":\"压测\",\"email\":\"$email\",\"password\":\"bench-pass\",\"confirmPassword\":\"bench-pass\",\"code\":\"$code\"}" \
    "$BASE/api/v1/user/register" | json_field token
}

run_wrk() {  # label path [header]
  local out
  if [ $# -ge 3 ]; then
    out="$(wrk -t2 -c"$CONNS" -d"${DURATION}s" --latency -H "$3" "$BASE$2")"
  else
    out="$(wrk -t2 -c"$CONNS" -d"${DURATION}s" --latency "$BASE$2")"
  fi
  local rps lat p99 errors
  rps="$(awk '/Requests\/sec/ {print $2}' <<<"$out")"
  lat="$(awk '/^    Latency/ {print $2}' <<<"$out")"
  p99="$(awk '/^ +99%/ {print $2}' <<<"$out")"
  errors="$(awk '/Non-2xx/ {print $5}' <<<"$out")"
  printf '%-10s %-28s %12s req/s   avg %-9s p99 %-9s %s\n' "$BACKEND" "$1" "$rps" "$lat" "$p99" \
    "${errors:+non-2xx: $errors}"
}

for BACKEND in sqlite postgres; do
  if [ "$BACKEND" = sqlite ]; then url="$WORK/data/bench.db"; else url="$(start_postgres)"; fi
  start_service "$url"
  token="$(sign_up)"
  run_wrk "GET /api/v1/client/config" /api/v1/client/config
  run_wrk "GET /api/v1/user/me" /api/v1/user/me "Authorization: Bearer $token"
  kill "$SERVICE_PID"; wait "$SERVICE_PID" 2>/dev/null || true; SERVICE_PID=""
done

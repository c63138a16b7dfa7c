#!/usr/bin/env bash
# The service under connection load, beside nginx serving the same JSON file in
# the same run (loopback only, SQLite, bounded in time: about three minutes).
#   1. GET /api/v1/client/config with wrk at 32 and at 1,000 connections, service
#      and nginx alternating; requests per second and the ratio to nginx.
#   2. A fresh request's latency with 1,000 idle connections open.
#   3. A fresh request's latency with 16 slow-header connections open, and without.
#   4. Resident memory with 10,000 idle connections open.
# Installs nginx and wrk with apt-get when they are missing.
#
# Usage: service/bench/load.sh [binary] [seconds per wrk run, default 8]
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
BIN="${1:-$ROOT/build/service/vellam-service}"
DURATION="${2:-8}"
HOLD="$ROOT/service/bench/hold.py"
WORK="$(mktemp -d /tmp/vellam-load-XXXXXX)"
chmod 755 "$WORK"
SERVICE_PID=""
NGINX_PID=""

cleanup() {
  [ -n "$SERVICE_PID" ] && kill "$SERVICE_PID" 2>/dev/null && wait "$SERVICE_PID" 2>/dev/null || true
  [ -n "$NGINX_PID" ] && kill "$NGINX_PID" 2>/dev/null && wait "$NGINX_PID" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

SUDO_CMD=""
[ "$(id -u)" -ne 0 ] && SUDO_CMD="sudo"
if ! command -v nginx >/dev/null || ! command -v wrk >/dev/null; then
  $SUDO_CMD apt-get install -y -qq --no-install-recommends nginx-light wrk >/dev/null
fi
NGINX="$(command -v nginx || echo /usr/sbin/nginx)"
ulimit -n "$(ulimit -Hn)"

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
wait_for() { for _ in $(seq 1 100); do curl -fsS -o /dev/null "$1" 2>/dev/null && return 0; sleep 0.1; done; return 1; }

SERVICE_PORT="$(free_port)"
"$BIN" --listen "127.0.0.1:$SERVICE_PORT" --data-dir "$WORK/data" >"$WORK/service.log" 2>&1 &
SERVICE_PID=$!
SERVICE="http://127.0.0.1:$SERVICE_PORT/api/v1/client/config"
wait_for "$SERVICE"

# nginx serves the very document the service answers with.
mkdir -p "$WORK/www/api/v1/client"
curl -fsS "$SERVICE" >"$WORK/www/api/v1/client/config"
NGINX_PORT="$(free_port)"
cat >"$WORK/nginx.conf" <<EOF
daemon off;
worker_processes auto;
pid $WORK/nginx.pid;
error_log $WORK/nginx-error.log;
events { worker_connections 4096; }
http {
  access_log off;
  default_type application/json;
  keepalive_requests 1000000;
  server {
    listen 127.0.0.1:$NGINX_PORT backlog=4096;
    root $WORK/www;
    location / { add_header Cache-Control no-store; }
  }
}
EOF
"$NGINX" -c "$WORK/nginx.conf" -p "$WORK" &
NGINX_PID=$!
NGINX_URL="http://127.0.0.1:$NGINX_PORT/api/v1/client/config"
wait_for "$NGINX_URL"

rps() {  # connections url
  wrk -t2 -c"$1" -d"${DURATION}s" "$2" | awk '/Requests\/sec/ {print $2}'
}

echo "== GET /api/v1/client/config, wrk ${DURATION} s per run, service and nginx alternating"
for conns in 32 1000; do
  s1="$(rps "$conns" "$SERVICE")"; n1="$(rps "$conns" "$NGINX_URL")"
  s2="$(rps "$conns" "$SERVICE")"; n2="$(rps "$conns" "$NGINX_URL")"
  python3 - "$conns" "$s1" "$s2" "$n1" "$n2" <<'EOF'
import sys
c, s1, s2, n1, n2 = sys.argv[1], *map(float, sys.argv[2:])
s, n = (s1 + s2) / 2, (n1 + n2) / 2
print(f"{c:>5} connections: service {s:9.0f} req/s ({s1:.0f}, {s2:.0f})   "
      f"nginx {n:9.0f} req/s ({n1:.0f}, {n2:.0f})   service/nginx {100 * s / n:5.1f} %")
EOF
done

echo "== fresh requests on new connections (50 each; median and slowest, ms)"
read -r med max < <(python3 "$HOLD" latency --port "$SERVICE_PORT")
echo "nothing else open:              median $med   max $max"
read -r med max < <(python3 "$HOLD" latency --port "$SERVICE_PORT" --idle 1000)
echo "1,000 idle connections open:    median $med   max $max"
read -r med max < <(python3 "$HOLD" latency --port "$SERVICE_PORT" --slow 16)
echo "16 slow-header connections:     median $med   max $max"

echo "== memory"
read -r before after < <(python3 "$HOLD" memory --port "$SERVICE_PORT" --pid "$SERVICE_PID" --connections 10000)
python3 -c "import sys; b, a = map(int, sys.argv[1:]); print(f'10,000 idle connections: RSS {b / 1024:.1f} MB before, {a / 1024:.1f} MB held ({(a - b) / 10000:.2f} KiB per connection)')" "$before" "$after"

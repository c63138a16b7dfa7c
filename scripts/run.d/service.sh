# Starts the local service beside the desktop app (sourced by scripts/run.sh):
# SQLite under the user's data folder, verification codes written to its log.
VELLAM_SERVICE_DIR="${XDG_DATA_HOME:-$HOME/.local/share}/vellam-service"
VELLAM_SERVICE_LOG="$VELLAM_SERVICE_DIR/service.log"
VELLAM_SERVICE_URL="http://127.0.0.1:8787/api/v1/client/config"

if curl -fsS -o /dev/null --max-time 2 "$VELLAM_SERVICE_URL" 2>/dev/null; then
  echo "本地服务已在 127.0.0.1:8787 运行，直接使用。"
else
  mkdir -p "$VELLAM_SERVICE_DIR"
  # Codes stay valid across restarts with a key kept beside the database.
  if [ ! -s "$VELLAM_SERVICE_DIR/code-secret" ]; then
    (umask 077 && head -c 32 /dev/urandom | od -An -tx1 | tr -d ' \n' > "$VELLAM_SERVICE_DIR/code-secret")
  fi
  VELLAM_CODE_SECRET="$(cat "$VELLAM_SERVICE_DIR/code-secret")" \
    "$BUILD_DIR/service/vellam-service" --listen 127.0.0.1:8787 --data-dir "$VELLAM_SERVICE_DIR" \
    --local-codes --cors-origins "http://127.0.0.1:5173,http://localhost:5173" \
    >>"$VELLAM_SERVICE_LOG" 2>&1 &
  pids+=("$!")
  for _ in $(seq 1 100); do
    curl -fsS -o /dev/null --max-time 1 "$VELLAM_SERVICE_URL" 2>/dev/null && break
    if ! kill -0 "${pids[-1]}" 2>/dev/null; then
      echo "本地服务启动失败，详见 $VELLAM_SERVICE_LOG" >&2
      tail -n 5 "$VELLAM_SERVICE_LOG" >&2
      exit 1
    fi
    sleep 0.1
  done
  if curl -fsS -o /dev/null --max-time 1 "$VELLAM_SERVICE_URL" 2>/dev/null; then
    echo "本地服务：http://127.0.0.1:8787（验证码写入 $VELLAM_SERVICE_LOG）"
  else
    echo "本地服务 10 秒内未响应，详见 $VELLAM_SERVICE_LOG" >&2
  fi
fi

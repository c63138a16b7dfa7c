#!/usr/bin/env bash
# Runs the real host with the built page on Xvfb against the real service (on 127.0.0.1:8787, the
# address the page's security policy allows in development) relaying to the scripted fake upstream,
# and works the writing tools as a writer would: the correction tool window proofreads the chapter,
# a card locates its passage in the main window, 修改 applies a fix and the toolbar's undo takes it
# back; then the naming window asks for names. A probe script added to a copy of the built page
# drives each window. Screenshots of the screen are kept when VELLAM_IT_SCREENSHOT_DIR is set.
# Usage: correction_tool.sh <path to vellam-studio> <built page folder>
set -uo pipefail

BIN="$(realpath "$1")"
DIST="$(realpath "$2")"
HERE="$(cd "$(dirname "$0")" && pwd)"
ROOT="$(cd "$HERE/../../.." && pwd)"
SERVICE_BIN="${VELLAM_SERVICE_BIN:-$(dirname "$(dirname "$BIN")")/service/vellam-service}"
TMP="$(mktemp -d /tmp/vellam-desktop-correction.XXXXXX)"
SUITE="desktop correction tool"
# shellcheck source=lib.sh
source "$HERE/lib.sh"

[ -f "$DIST/index.html" ] || fatal "built page at $DIST"
[ -x "$SERVICE_BIN" ] || fatal "service binary at $SERVICE_BIN"
if (exec 3<>/dev/tcp/127.0.0.1/8787) 2>/dev/null; then fatal "port 8787 is free for the service"; fi
start_xvfb 1600x900x24
start_openbox
isolated_user
export NO_AT_BRIDGE=1

# The service, the fake upstream (one proofreading reply, then the names), a writer's session.
mkdir -p "$TMP/svc"
"$SERVICE_BIN" --listen 127.0.0.1:8787 --data-dir "$TMP/svc" --local-codes --cors-origins vellam://localhost,vellam://app \
  >"$TMP/service.log" 2>&1 &
pids+=($!)
wait_until "grep -q '\"event\":\"listening\"' '$TMP/service.log'" 20 || fatal "the service starts"
python3 - >"$TMP/script.json" <<'PY'
import json
issues = [
  {"before": "青山门", "wrong": ",", "after": "随师父", "reason": "标点", "replacement": "，于是", "suggestion": ""},
  {"before": "，", "wrong": "他门", "after": "都笑", "reason": "错字", "replacement": "他们", "suggestion": ""},
  {"before": "", "wrong": "不存在的句子", "after": "", "reason": "病句", "replacement": "别的句子", "suggestion": ""},
]
print(json.dumps({"replies": [
  {"answer": {"content": json.dumps({"issues": issues}, ensure_ascii=False)}},
  {"answer": {"content": "好的：[\"青岚镇\",\"雾隐谷\",\"落星湖\"]"}},
]}, ensure_ascii=False))
PY
python3 "$ROOT/service/tests/fake_upstream/server.py" --port 0 --script "$TMP/script.json" >"$TMP/upstream.log" 2>&1 &
pids+=($!)
wait_until "grep -q '\"listening\"' '$TMP/upstream.log'" 20 || fatal "the fake upstream starts"
UP_PORT="$(head -n 1 "$TMP/upstream.log" | python3 -c 'import json,sys; print(json.load(sys.stdin)["port"])')"
"$SERVICE_BIN" --data-dir "$TMP/svc" admin ai upstream set --base "http://127.0.0.1:$UP_PORT/v1" --model test --no-key >/dev/null \
  || fatal "the upstream is set"
API=http://127.0.0.1:8787/api/v1/user
curl -sf -X POST "$API/email/send" -H 'Content-Type: application/json' -d '{"email":"qs@example.cn","purpose":"register"}' >/dev/null \
  || fatal "a code is sent"
wait_until "grep -q '\"local_code\"' '$TMP/service.log'" 10 || fatal "the code is logged"
CODE="$(grep '"local_code"' "$TMP/service.log" | tail -n 1 | python3 -c 'import json,sys; print(json.load(sys.stdin)["code"])')"
TOKEN="$(curl -sf -X POST "$API/register" -H 'Content-Type: application/json' \
  -d "{\"nickname\":\"青山\",\"password\":\"qingshan-2025\",\"confirmPassword\":\"qingshan-2025\",\"code\":\"$CODE\",\"channel\":\"email\",\"email\":\"qs@example.cn\"}" \
  | python3 -c 'import json,sys; d=json.load(sys.stdin); print(d.get("token") or d.get("data",{}).get("token",""))')"
[ -n "$TOKEN" ] || fatal "the writer is registered"

cp -r "$DIST" "$TMP/page"
cp "$HERE/correction-tool/probe.js" "$TMP/page/"
echo "window.PROBE = { service: \"http://127.0.0.1:8787\", token: \"$TOKEN\" };" >"$TMP/page/probe-settings.js"
sed -i 's#</body>#<script src="./probe-settings.js"></script><script type="module" src="./probe.js"></script></body>#' "$TMP/page/index.html"
touch "$TMP/log"
said() { grep "^title $1 $2 " "$TMP/log" | tail -n 1 | sed "s/^title $1 $2 //"; }
said_is() {
  python3 - "$(said "$1" "$2")" "$3" <<'PY'
import json, sys
d = json.loads(sys.argv[1])
sys.exit(0 if eval(sys.argv[2]) else 1)
PY
}
wait_said() { wait_until "grep -q '^title $1 \\($2\\|probe failed\\)' '$TMP/log'" "${3:-40}"; }
shot() { [ -n "${VELLAM_IT_SCREENSHOT_DIR:-}" ] && import -window root "$VELLAM_IT_SCREENSHOT_DIR/$1" 2>/dev/null; }

setsid "$BIN" --page-root "$TMP/page" --automation-log "$TMP/log" >"$TMP/host.out" 2>"$TMP/host.err" &
HOST_PID=$!

TEXT='　　林渊拜入青山门,随师父修习剑术。\n　　他门都来了，他门都笑了。'
wait_said studio opened 150 || { shot correction-failed.png; fatal "the main window opens the correction tool (last: $(grep '^title' "$TMP/log" | tail -n 1))"; }
check "纠错 opens the tool window" said_is studio opened 'd["open"] is True'
wait_until '[ -n "$(xdotool search --onlyvisible --name "^栖文 · 标点与病句纠错$")" ]' 20
check "the tool window is on the screen" test -n "$(xdotool search --onlyvisible --name '^栖文 · 标点与病句纠错$')"
wait_said tool-correct cards 60 || { shot correction-failed.png; fatal "the tool lists the findings"; }
check "the findings are two cards" said_is tool-correct cards 'd["cards"] == ["标点", "错字"]'
check "the finding not in the text is counted" said_is tool-correct cards '"AI 标出 3 处，其中 1 处未能在正文中定位" in d["status"]'
shot correction-cards.png
wait_said studio applied 60 || { shot correction-failed.png; fatal "the main window gets the fix"; }
check "a card located the second 他门 and 修改 wrote the fix" \
  said_is studio applied "d[\"text\"] == \"$TEXT\".replace(',', '，于是', 1)"
check "the tool marks the card applied" said_is tool-correct fixed 'd["applied"] == 1'
shot correction-applied.png
wait_said studio undone 30 || fatal "the main window undoes"
check "undo takes the fix back" said_is studio undone "d[\"text\"] == \"$TEXT\""
wait_said studio named 40 || { shot naming-failed.png; fatal "the naming window shows names"; }
check "the naming window shows the names" said_is studio named 'd["cards"] == ["青岚镇", "雾隐谷", "落星湖"]'
shot naming.png
check "no probe failed" bash -c "! grep -q 'probe failed' '$TMP/log'"

[ -n "${VELLAM_IT_LOG:-}" ] && cp "$TMP/log" "$VELLAM_IT_LOG"
kill "$HOST_PID" 2>/dev/null
wait "$HOST_PID" 2>/dev/null
HOST_PID=""
finish

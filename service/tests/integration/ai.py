#!/usr/bin/env python3
"""The AI relay against the real binary and a scripted fake upstream.

    ai.py --binary build/service/vellam-service --backend sqlite|postgres

Two instances A and B share one database (the per-user rate is counted there).
The fake upstream (../fake_upstream/server.py) plays each script; what it
received is read back from it to check what the relay sent."""

import argparse
import http.client
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.request
import uuid

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import run as base  # noqa: E402  (the shared service, client and database helpers)

FAKE = os.path.join(HERE, "..", "fake_upstream", "server.py")
ANSWER = "你好，创世主。这是测试回答。"
RATE = 6  # AI calls per user per minute in these tests
A = B = UP = None
KEY_FILE = None
KEY = "sk-test-" + uuid.uuid4().hex
base.SECRETS.append(KEY)
CHAT, STREAM = "/api/v1/client/ai/chat", "/api/v1/client/ai/chat/stream"
MESSAGES = [{"role": "system", "content": "你是小栖。"}, {"role": "user", "content": "主角是谁？"}]


class Upstream:
    def __init__(self, log_path):
        self.proc = subprocess.Popen([sys.executable, FAKE, "--port", "0", "--log", log_path],
                                     stdout=subprocess.PIPE, text=True)
        self.port = json.loads(self.proc.stdout.readline())["port"]
        self.base = f"http://127.0.0.1:{self.port}"

    def play(self, name):
        req = urllib.request.Request(self.base + "/_script", data=json.dumps({"name": name}).encode(), method="PUT")
        urllib.request.urlopen(req).read()

    def events(self):
        return json.loads(urllib.request.urlopen(self.base + "/_requests").read())

    def requests(self):
        return [e for e in self.events() if e["event"] == "request"]

    def wait_for(self, event, n, seconds=10):
        end = time.time() + seconds
        while time.time() < end:
            if any(e["event"] == event and e["n"] == n for e in self.events()):
                return True
            time.sleep(0.05)
        return False

    def stop(self):
        self.proc.terminate()
        self.proc.wait(timeout=10)


def user():
    c = base.Client(A)
    c.account, _, _ = base.register(c)
    return c


def chat(client, body=None, path=CHAT, **kw):
    return client.post(path, {"feature": "ai.assistant", "messages": MESSAGES} if body is None else body, **kw)


def admin(*words):
    r = A.admin(*words)
    assert r.returncode == 0, (words, r.stdout, r.stderr)
    return r.stdout


def set_default_upstream():
    admin("ai", "upstream", "set", "--base", UP.base + "/v1/", "--model", "test-model", "--key-file", KEY_FILE)


def stream_body(reply):
    """The event stream's bytes, decoded from its chunks."""
    return reply.raw.decode("utf-8")


def expected_stream(deltas, done=None, error=None):
    out = "".join("event: delta\ndata: " + json.dumps(d, ensure_ascii=False, separators=(",", ":")) + "\n\n"
                  for d in deltas)
    if done is not None:
        out += "event: done\ndata: " + json.dumps(done, ensure_ascii=False, separators=(",", ":")) + "\n\n"
    if error is not None:
        out += "event: error\ndata: " + json.dumps(error, ensure_ascii=False, separators=(",", ":")) + "\n\n"
    return out


def err(code, text):
    return {"code": code, "error": text, "message": text}  # keys in the order the service writes them


def pieces(text, size=4):
    return [text[i:i + size] for i in range(0, len(text), size)]


class Gates(unittest.TestCase):
    def test_gates_answer_in_order(self):
        UP.play("answer")
        c = user()
        anonymous = base.Client(A)
        for path in (CHAT, STREAM):
            r = chat(anonymous, path=path)
            self.assertEqual((r.status, r.json["code"], r.json["error"]), (401, "AUTH_REQUIRED", "请先登录后再使用 AI 功能"))
        bogus = base.Client(A)
        bogus.token = "not-a-session"
        self.assertEqual(chat(bogus).json["code"], "AUTH_REQUIRED")

        # Every later gate closed at once: each answer names the earliest, and opening it shows the next.
        email = c.account
        before = len(UP.requests())
        admin("user", "disable", email)
        admin("maintenance", "on", "今晚升级")
        admin("feature", "set", "ai.assistant", "off")
        admin("ai", "upstream", "remove")
        steps = [
            (403, "USER_DISABLED", "账号已被禁用，请联系客服", ("user", "enable", email)),
            (503, "MAINTENANCE", "今晚升级", ("maintenance", "off")),
            (403, "FEATURE_DISABLED", "该功能已被管理员关闭", ("feature", "set", "ai.assistant", "on")),
            (503, "AI_NOT_CONFIGURED", "AI 功能暂不可用，请联系管理员", None),
        ]
        for status, code, text, opener in steps:
            with self.subTest(code=code):
                for path in (CHAT, STREAM):
                    r = chat(c, path=path)
                    self.assertEqual((r.status, r.json["code"], r.json["error"]), (status, code, text))
                    self.assertEqual(r.json["message"], text)
                if opener:
                    admin(*opener)
        set_default_upstream()
        self.assertEqual(chat(c, {"feature": "ai.unknown", "messages": MESSAGES}).json["code"], "FEATURE_DISABLED")
        self.assertEqual(chat(c, {"feature": "ai.assistant", "messages": [{"role": "tool", "content": "x"}]}).json,
                         err("INVALID_REQUEST", "消息角色只能是 system、user 或 assistant"))
        self.assertEqual(len(UP.requests()), before, "nothing refused reached the upstream")

    def test_rate_is_per_user_and_shared_by_instances_and_comes_before_validation(self):
        UP.play("answer")
        c, other = user(), user()
        for i in range(RATE):
            c.service = A if i % 2 else B
            r = chat(c, {"messages": []} if i == 0 else None)
            self.assertEqual(r.status, 400 if i == 0 else 200, r.json)
        c.service = A
        limited = chat(c, {"messages": []})  # invalid, but the rate answers first
        self.assertEqual((limited.status, limited.json["code"], limited.json["error"]), (429, "RATE_LIMIT", "操作过于频繁，请稍后再试"))
        self.assertTrue(1 <= limited.json["retry_after"] <= 60)
        self.assertEqual(limited.header("retry-after"), str(limited.json["retry_after"]))
        self.assertEqual(chat(c, path=STREAM).status, 429)
        self.assertEqual(chat(other).status, 200)

    def test_revoked_session_keeps_its_code(self):
        c = user()
        admin("session", "revoke", c.account)
        r = chat(c)
        self.assertEqual((r.status, r.json["code"]), (401, "session_revoked"))


class Single(unittest.TestCase):
    def test_answer_what_goes_upstream_and_clamps(self):
        UP.play("answer")
        c = user()
        before = len(UP.requests())
        r = chat(c, {"feature": "ai.assistant", "messages": MESSAGES, "temperature": 5, "maxTokens": 10 ** 9})
        self.assertEqual((r.status, r.json), (200, {"content": ANSWER}))
        sent = UP.requests()[before]
        self.assertEqual(sent["path"], "/v1/chat/completions")
        self.assertEqual(sent["authorization"], "Bearer " + KEY)
        self.assertEqual(sent["body"], {"model": "test-model", "messages": MESSAGES, "temperature": 2.0,
                                        "max_tokens": 8192, "stream": False})
        chat(c, {"messages": MESSAGES})
        self.assertEqual({k: UP.requests()[-1]["body"][k] for k in ("temperature", "max_tokens")},
                         {"temperature": 0.7, "max_tokens": 3000})

    def test_upstream_per_feature_and_role(self):
        UP.play("answer")
        admin("ai", "upstream", "set", "--feature", "ai.assistant", "--role", "scan", "--base", UP.base + "/v1",
              "--model", "scan-model", "--no-key", "--max-tokens", "1000")
        try:
            c = user()
            cases = [({"feature": "ai.assistant", "modelRole": "scan"}, "scan-model", None, 1000),
                     ({"feature": "ai.extract", "modelRole": "scan"}, "test-model", "Bearer " + KEY, 3000),
                     ({"feature": "ai.assistant"}, "test-model", "Bearer " + KEY, 3000)]
            for extra, model, auth, tokens in cases:
                with self.subTest(extra=extra):
                    self.assertEqual(chat(c, {"messages": MESSAGES, **extra}).status, 200)
                    sent = UP.requests()[-1]
                    self.assertEqual((sent["body"]["model"], sent["authorization"], sent["body"]["max_tokens"]),
                                     (model, auth, tokens))
            listing = admin("ai", "upstream", "list")
            self.assertIn("scan-model", listing)
            self.assertIn("密钥文件 " + KEY_FILE, listing)
            self.assertNotIn(KEY, listing)
        finally:
            admin("ai", "upstream", "remove", "--feature", "ai.assistant", "--role", "scan")

    def test_answers_and_upstream_failures(self):
        cases = [
            ("reasoning", 200, {"content": ANSWER, "reasoningContent": "先查角色卡，再看细纲。"}),
            ("think", 200, {"content": ANSWER, "reasoningContent": "先想一想"}),
            ("empty", 502, err("EMPTY_RESPONSE", "AI 返回内容为空，请重试")),
            ("401", 502, err("UPSTREAM_ERROR", "AI 服务暂时不可用，请稍后再试")),
            ("429", 502, err("UPSTREAM_ERROR", "AI 服务繁忙，请稍后再试")),
            ("500", 502, err("UPSTREAM_ERROR", "AI 服务暂时不可用，请稍后再试")),
            ("503", 502, err("UPSTREAM_ERROR", "AI 服务暂时不可用，请稍后再试")),
            ("hang", 504, err("UPSTREAM_ERROR", "AI 服务响应超时，请稍后再试")),
        ]
        for script, status, body in cases:
            with self.subTest(script=script):
                UP.play(script)
                r = chat(user())
                self.assertEqual((r.status, r.json), (status, body))
                self.assertNotIn("API key", r.raw.decode())


class Stream(unittest.TestCase):
    def streamed(self, script, client=None):
        UP.play(script)
        r = chat(client or user(), path=STREAM, headers={"Accept": "text/event-stream"})
        self.assertEqual(r.status, 200)
        self.assertEqual(r.header("content-type"), "text/event-stream; charset=utf-8")
        return stream_body(r)

    def test_events_byte_for_byte(self):
        answer = expected_stream([{"content": p} for p in pieces(ANSWER)], done={"content": ANSWER})
        cases = [
            ("answer", answer),
            ("crlf", answer),  # the upstream's CRLF framing changes nothing; the relay writes LF only
            ("comments", expected_stream([{"content": "你好"}, {"content": "，创世主。"}], done={"content": "你好，创世主。"})),
            ("split-utf8", expected_stream([{"content": "世界"}], done={"content": "世界"})),
            ("reasoning", expected_stream([{"reasoningContent": p} for p in pieces("先查角色卡，再看细纲。")] +
                                          [{"content": p} for p in pieces(ANSWER)],
                                          done={"content": ANSWER, "reasoningContent": "先查角色卡，再看细纲。"})),
            # Four characters a chunk: "<thi" "nk>先" "想一想<" "/thi" "nk>\n" "\n你好，" ...: the tags split anywhere.
            ("think", expected_stream([{"reasoningContent": "先"}, {"reasoningContent": "想一想"}] +
                                      [{"content": p} for p in ["你好，"] + pieces(ANSWER[3:])],
                                      done={"content": ANSWER, "reasoningContent": "先想一想"})),
            ("error-mid-stream", expected_stream([{"content": "写到一半"}],
                                                 error=err("UPSTREAM_ERROR", "AI 服务生成中断，请重试"))),
            ("empty", expected_stream([], error=err("EMPTY_RESPONSE", "AI 返回内容为空，请重试"))),
            ("401", expected_stream([], error=err("UPSTREAM_ERROR", "AI 服务暂时不可用，请稍后再试"))),
            ("429", expected_stream([], error=err("UPSTREAM_ERROR", "AI 服务繁忙，请稍后再试"))),
            ("503", expected_stream([], error=err("UPSTREAM_ERROR", "AI 服务暂时不可用，请稍后再试"))),
            ("slow-first-byte", answer),
            ("whole", expected_stream([{"content": ANSWER}], done={"content": ANSWER})),
            ("hang", expected_stream([], error=err("UPSTREAM_ERROR", "AI 服务响应超时，请稍后再试"))),
            ("hang-mid-stream", expected_stream([{"content": "开头"}],
                                                error=err("UPSTREAM_ERROR", "AI 服务响应超时，请稍后再试"))),
        ]
        for script, want in cases:
            with self.subTest(script=script):
                got = self.streamed(script)
                self.assertEqual(got, want)
                self.assertNotIn("\r", got)
        self.assertEqual(UP.requests()[-1]["body"]["stream"], True)

    def test_markers_pass_through_untouched(self):
        got = self.streamed("markers")
        text = "<!--小栖思考-->\n推理\n<!--/小栖思考-->\n" + ANSWER
        self.assertTrue(got.endswith(expected_stream([], done={"content": text})), got)


class Leaving(unittest.TestCase):
    def raw_request(self, client, path, body):
        data = json.dumps(body).encode()
        s = socket.create_connection(("127.0.0.1", A.port))
        s.sendall((f"POST {path} HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
                   f"Authorization: Bearer {client.token}\r\nContent-Length: {len(data)}\r\n\r\n").encode() + data)
        return s

    def test_client_leaving_stops_the_upstream(self):
        for script, path in (("long", STREAM), ("hang", CHAT), ("hang", STREAM)):
            with self.subTest(script=script, path=path):
                UP.play(script)
                c = user()
                n = len(UP.requests())
                s = self.raw_request(c, path, {"feature": "ai.assistant", "messages": MESSAGES})
                if script == "long":
                    got = b""
                    while b"event: delta" not in got:
                        got += s.recv(4096)
                else:
                    end = time.time() + 10
                    while len(UP.requests()) <= n and time.time() < end:
                        time.sleep(0.05)
                s.close()
                self.assertTrue(UP.wait_for("client_gone", n, 5), f"upstream call {n} went on after the client left")

    def test_waiting_calls_never_starve_ordinary_requests(self):
        UP.play("hang")
        held = [self.raw_request(user(), CHAT if i % 2 else STREAM, {"messages": MESSAGES}) for i in range(24)]
        try:
            time.sleep(0.5)
            c = base.Client(A)
            for _ in range(5):
                start = time.perf_counter()
                self.assertEqual(c.get("/api/v1/client/config").status, 200)
                self.assertLess(time.perf_counter() - start, 2.0)
        finally:
            for s in held:
                s.close()


class Secrets(unittest.TestCase):
    def test_key_stays_out_of_the_configuration_and_the_command_line(self):
        config = base.Client(A).get("/api/v1/client/config").raw.decode()
        self.assertNotIn(KEY, config)
        self.assertNotIn(str(UP.port), config)
        refused = A.admin("ai", "upstream", "set", "--base", UP.base, "--model", "m", "--key", "sk-typed-in")
        self.assertEqual(refused.returncode, 1)
        self.assertIn("密钥不能写在命令行上", refused.stderr)
        missing = A.admin("ai", "upstream", "set", "--base", UP.base, "--model", "m", "--key-file", "/nonexistent/key")
        self.assertEqual(missing.returncode, 1)
        bad = A.admin("ai", "upstream", "set", "--base", "ftp://x", "--model", "m", "--no-key")
        self.assertEqual(bad.returncode, 1)


def main():
    global A, B, UP, KEY_FILE
    ap = argparse.ArgumentParser()
    ap.add_argument("--binary", required=True)
    ap.add_argument("--backend", choices=["sqlite", "postgres"], required=True)
    opts = ap.parse_args()

    root = tempfile.mkdtemp(prefix="vellam-ai-it-")
    pg = None
    ok = False
    try:
        db_url = os.path.join(root, "data", "vellam.db")
        if opts.backend == "postgres":
            pg = base.Postgres(root)
            db_url = pg.url
        KEY_FILE = os.path.join(root, "upstream.key")
        with open(KEY_FILE, "w") as f:
            f.write(KEY + "\n")
        UP = Upstream(os.path.join(root, "upstream.log"))
        extra = ["--local-codes", "--rate-send-address", "1000/600", "--rate-ai-user", f"{RATE}/60",
                 "--ai-upstream-idle-seconds", "2", "--threads", "4"]
        A = base.Service(opts.binary, "a", root, db_url, extra)
        B = base.Service(opts.binary, "b", root, db_url, extra)
        base.A, base.B = A, B
        # Nothing configured yet: the relay says so.
        c = base.Client(A)
        base.register(c)
        r = chat(c)
        assert (r.status, r.json["code"]) == (503, "AI_NOT_CONFIGURED"), r.json
        set_default_upstream()
        result = unittest.main(argv=[sys.argv[0], "-v"], exit=False).result
        ok = result.wasSuccessful()
        for s in (A, B):
            assert s.stop() == 0, "service did not stop cleanly"
        base.check_logs([A, B])
        calls = [e for s in (A, B) for e in s.events() if e.get("event") == "ai_call"]
        assert calls and all("messages" not in e for e in calls)
        print("logs hold no key, password or token; both instances stopped cleanly")
    finally:
        for s in (A, B):
            if s and s.proc.poll() is None:
                s.proc.kill()
        if UP:
            UP.stop()
        if pg:
            pg.stop()
        shutil.rmtree(root, ignore_errors=True)
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()

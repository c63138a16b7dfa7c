#!/usr/bin/env python3
"""Integration tests: the real vellam-service binary on a loopback port, against
SQLite or against a PostgreSQL server this script starts and stops itself.

    run.py --binary build/service/vellam-service --backend sqlite|postgres

Two service instances share one database: A runs in the local-codes mode
(codes in its log); B sends e-mail through a fake SMTP server, has no SMS
channel and ends other devices' sessions on sign-in."""

import argparse
import base64
import email
import http.client
import json
import os
import re
import shutil
import signal
import socket
import socketserver
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import uuid

PG_BIN = "/usr/lib/postgresql/15/bin"
CODE_TTL = 4
SEND_INTERVAL = 2  # seconds between two codes to one target
MAX_BODY = 16384
SECRETS = []  # passwords and tokens that must never reach a log


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class FakeSmtp(socketserver.ThreadingTCPServer):
    """Accepts every message and keeps it (the mail relay is outside the product)."""

    allow_reuse_address = True
    daemon_threads = True

    def __init__(self):
        self.messages = []
        super().__init__(("127.0.0.1", 0), self.Handler)

    class Handler(socketserver.StreamRequestHandler):
        def handle(self):
            out = lambda line: self.wfile.write((line + "\r\n").encode())
            out("220 fake ESMTP")
            rcpt, data_mode, lines = [], False, []
            for raw in self.rfile:
                line = raw.decode("utf-8", "replace").rstrip("\r\n")
                if data_mode:
                    if line == ".":
                        data_mode = False
                        self.server.messages.append({"rcpt": rcpt, "data": "\r\n".join(lines)})
                        rcpt, lines = [], []
                        out("250 queued")
                    else:
                        lines.append(line[1:] if line.startswith("..") else line)
                    continue
                cmd = line.upper()
                if cmd.startswith("EHLO") or cmd.startswith("HELO"):
                    out("250 fake")
                elif cmd.startswith("MAIL FROM"):
                    out("250 ok")
                elif cmd.startswith("RCPT TO"):
                    rcpt.append(line.split(":", 1)[1].strip())
                    out("250 ok")
                elif cmd == "DATA":
                    data_mode = True
                    out("354 go on")
                elif cmd == "QUIT":
                    out("221 bye")
                    return
                else:
                    out("250 ok")


class Postgres:
    def __init__(self, root):
        self.dir = os.path.join(root, "pg")
        os.makedirs(self.dir)
        shutil.chown(self.dir, "postgres", "postgres")
        os.chmod(root, 0o755)
        self.port = free_port()
        subprocess.run(["runuser", "-u", "postgres", "--", f"{PG_BIN}/initdb", "-D", f"{self.dir}/data",
                        "-A", "trust", "-U", "vellam"], check=True, stdout=subprocess.DEVNULL)
        subprocess.run(["runuser", "-u", "postgres", "--", f"{PG_BIN}/pg_ctl", "-D", f"{self.dir}/data", "-w",
                        "-l", f"{self.dir}/log", "-o",
                        f"-p {self.port} -k {self.dir} -c listen_addresses=127.0.0.1", "start"],
                       check=True, stdout=subprocess.DEVNULL)
        subprocess.run([f"{PG_BIN}/createdb", "-h", "127.0.0.1", "-p", str(self.port), "-U", "vellam", "vellam"],
                       check=True)
        self.url = f"postgresql://vellam@127.0.0.1:{self.port}/vellam"

    def stop(self):
        subprocess.run(["runuser", "-u", "postgres", "--", f"{PG_BIN}/pg_ctl", "-D", f"{self.dir}/data", "-w",
                        "-m", "fast", "stop"], stdout=subprocess.DEVNULL)


class Service:
    def __init__(self, binary, name, root, db_url, extra):
        self.binary, self.db_url = binary, db_url
        self.log_path = os.path.join(root, f"{name}.log")
        self.base_args = ["--data-dir", os.path.join(root, "data"), "--database-url", db_url]
        args = [binary, "--listen", "127.0.0.1:0", *self.base_args, "--code-secret", "integration-key",
                "--code-ttl-seconds", str(CODE_TTL), "--code-max-attempts", "3", "--max-body-bytes", str(MAX_BODY),
                "--trust-forwarded-for", "--rate-send-target", f"1/{SEND_INTERVAL}", "--rate-send-address", "4/600", "--cors-origins",
                "http://127.0.0.1:5173", *extra]
        self.log = open(self.log_path, "w")
        self.proc = subprocess.Popen(args, stderr=self.log, stdout=self.log)
        deadline = time.time() + 60
        self.port = None
        while time.time() < deadline and self.port is None:
            for event in self.events():
                if event.get("event") == "listening":
                    self.port = event["port"]
            if self.proc.poll() is not None:
                raise RuntimeError(f"{name} exited: {open(self.log_path).read()}")
            time.sleep(0.1)
        if self.port is None:
            raise RuntimeError(f"{name} did not start")

    def events(self):
        out = []
        with open(self.log_path) as f:
            for line in f:
                try:
                    out.append(json.loads(line))
                except ValueError:
                    pass
        return out

    def admin(self, *words):
        return subprocess.run([self.binary, *self.base_args, "admin", *words], capture_output=True, text=True)

    def stop(self):
        self.proc.send_signal(signal.SIGTERM)
        code = self.proc.wait(timeout=30)
        self.log.close()
        return code


class Reply:
    def __init__(self, status, headers, body):
        self.status, self.headers, self.raw = status, headers, body
        try:
            self.json = json.loads(body) if body else None
        except ValueError:
            self.json = None

    def header(self, name):
        return self.headers.get(name.lower())


class Client:
    """One device talking to one service instance from one address."""

    def __init__(self, service, device=None, ip=None):
        self.service = service
        self.device = device or "dev-" + uuid.uuid4().hex[:8]
        self.ip = ip or f"10.{uuid.uuid4().int % 250}.{uuid.uuid4().int % 250}.{uuid.uuid4().int % 250}"
        self.token = None

    def call(self, method, path, body=None, raw=None, headers=None, auth=True):
        conn = http.client.HTTPConnection("127.0.0.1", self.service.port, timeout=60)
        h = {"Content-Type": "application/json", "X-Device-Id": self.device, "X-App-Channel": "desktop",
             "User-Agent": "integration-test", "X-Forwarded-For": self.ip}
        if auth and self.token:
            h["Authorization"] = "Bearer " + self.token
        h.update(headers or {})
        data = raw if raw is not None else (json.dumps(body).encode() if body is not None else None)
        conn.request(method, path, body=data, headers=h)
        r = conn.getresponse()
        reply = Reply(r.status, {k.lower(): v for k, v in r.getheaders()}, r.read())
        conn.close()
        return reply

    def post(self, path, body, **kw):
        return self.call("POST", path, body=body, **kw)

    def get(self, path, **kw):
        return self.call("GET", path, **kw)


def local_code(service, target, purpose):
    for _ in range(50):
        codes = [e["code"] for e in service.events()
                 if e.get("event") == "local_code" and e["target"] == target and e["purpose"] == purpose]
        if codes:
            return codes[-1]
        time.sleep(0.1)
    raise AssertionError(f"no code logged for {target}")


def new_email():
    return f"w{uuid.uuid4().hex[:10]}@example.com"


def new_password():
    pw = "密码-" + uuid.uuid4().hex[:12]
    SECRETS.append(pw)
    return pw


def register(client, nickname="测试笔名", target=None, channel="email", password=None):
    target = target or new_email()
    password = password or new_password()
    sent = client.post(f"/api/v1/user/{'email' if channel == 'email' else 'sms'}/send",
                       {channel: target, "purpose": "register"})
    assert sent.status == 200, sent.json
    code = local_code(client.service, target, "register")
    r = client.post("/api/v1/user/register", {"nickname": nickname, channel: target, "password": password,
                                              "confirmPassword": password, "code": code, "channel": channel})
    assert r.status == 200, r.json
    client.token = r.json["token"]
    SECRETS.append(client.token)
    return target, password, r.json


A = B = None  # the two service instances


class EnvelopeAndCors(unittest.TestCase):
    def test_framework_errors_use_the_envelope(self):
        c = Client(A)
        cases = [
            ("GET", "/api/v1/no/such/thing", None, 404, "not_found"),
            ("POST", "/api/v1/client/config", b"{}", 405, "method_not_allowed"),
            ("POST", "/api/v1/user/login/password", b"{\"account\":", 400, "invalid_json"),
            ("POST", "/api/v1/user/login/password", b"[1,2,3]", 400, "invalid_body"),
            ("POST", "/api/v1/user/register", b"{\"nickname\":" + b"\"x" * MAX_BODY + b"\"}", 413,
             "payload_too_large"),
        ]
        for method, path, raw, status, code in cases:
            with self.subTest(path=path, status=status):
                r = c.call(method, path, raw=raw)
                self.assertEqual(r.status, status)
                self.assertTrue(r.header("content-type").startswith("application/json"))
                self.assertEqual(r.json["code"], code)
                self.assertRegex(r.json["error"], r"[\u4e00-\u9fff]")
                self.assertIn("message", r.json)
        self.assertIn("GET", c.call("PUT", "/api/v1/client/config", raw=b"{}").header("allow"))
        self.assertIn("KB", c.call("POST", "/api/v1/user/login", raw=b"x" * (MAX_BODY + 1)).json["hint"])

    def test_cors_for_desktop_and_configured_origins(self):
        c = Client(A)
        for origin, allowed in [("vellam://app", True), ("http://127.0.0.1:5173", True),
                                ("https://evil.example", False)]:
            with self.subTest(origin=origin):
                r = c.get("/api/v1/client/config", headers={"Origin": origin})
                self.assertEqual(r.header("access-control-allow-origin"), origin if allowed else None)
                pre = c.call("OPTIONS", "/api/v1/user/login/password", auth=False,
                             headers={"Origin": origin, "Access-Control-Request-Method": "POST",
                                      "Access-Control-Request-Headers": "authorization,content-type,x-device-id"})
                if allowed:
                    self.assertEqual(pre.status, 204)
                    self.assertIn("Authorization", pre.header("access-control-allow-headers"))
                    self.assertIn("POST", pre.header("access-control-allow-methods"))
                else:
                    self.assertEqual(pre.status, 403)
                    self.assertEqual(pre.json["code"], "origin_not_allowed")
        # Errors the framework makes carry the headers too.
        r = c.get("/nowhere", headers={"Origin": "vellam://app"})
        self.assertEqual((r.status, r.header("access-control-allow-origin")), (404, "vellam://app"))
        r = c.call("POST", "/api/v1/user/login", raw=b"x" * (MAX_BODY + 1), headers={"Origin": "vellam://app"})
        self.assertEqual((r.status, r.header("access-control-allow-origin")), (413, "vellam://app"))


class ConfigAndQuotes(unittest.TestCase):
    def test_config_carries_every_section_and_follows_the_admin_command(self):
        c = Client(A)
        before = c.get("/api/v1/client/config", headers={"X-Client-Id": c.device}).json
        for key in ("version", "features", "ai", "maintenance", "announcement", "auth", "broadcastFeeds"):
            self.assertIn(key, before)
        self.assertTrue(before["features"]["outline"]["enabled"])
        self.assertEqual(before["auth"]["email"]["enabled"], True)
        self.assertEqual(before["auth"]["phone"]["enabled"], True)  # local mode
        self.assertEqual(c.get("/api/v1/client/config").header("cache-control"), "no-store")

        steps = [("feature", "set", "outline", "off"), ("maintenance", "on", "今晚 23 点维护"),
                 ("announcement", "set", "新版本已上线"),
                 ("broadcast", "add", "征文活动开始", "--slot", "activity", "--type", "ad")]
        for words in steps:
            done = A.admin(*words)
            self.assertEqual(done.returncode, 0, done.stderr)
        after = c.get("/api/v1/client/config").json
        self.assertFalse(after["features"]["outline"]["enabled"])
        self.assertEqual(after["maintenance"], {"enabled": True, "message": "今晚 23 点维护"})
        self.assertEqual(after["announcement"], "新版本已上线")
        self.assertEqual(after["broadcastFeeds"][1]["items"][0]["text"], "征文活动开始")
        self.assertGreaterEqual(after["version"], before["version"] + len(steps))

        for words in [("feature", "set", "outline", "on"), ("maintenance", "off"), ("announcement", "clear")]:
            self.assertEqual(A.admin(*words).returncode, 0)
        restored = c.get("/api/v1/client/config").json
        self.assertTrue(restored["features"]["outline"]["enabled"])
        self.assertFalse(restored["maintenance"]["enabled"])
        self.assertEqual(A.admin("feature", "set", "no.such", "on").returncode, 1)
        self.assertEqual(A.admin("feature", "bogus").returncode, 2)

    def test_retreat_quotes(self):
        c = Client(A)
        r = c.get("/api/v1/client/retreat-quotes/random", headers={"Accept": "application/json"})
        self.assertEqual(r.status, 200)
        self.assertTrue(r.json["quote"].strip())
        added = A.admin("quote", "add", "落笔即是远方。", "--category", "远方")
        self.assertEqual(added.returncode, 0, added.stderr)
        quote_id = re.search(r"#(\d+)", added.stdout).group(1)
        self.assertEqual(c.get("/api/v1/client/retreat-quotes/random?category=%E8%BF%9C%E6%96%B9").json["quote"],
                         "落笔即是远方。")
        self.assertIn("落笔即是远方。", A.admin("quote", "list").stdout)
        self.assertEqual(A.admin("quote", "remove", quote_id).returncode, 0)
        self.assertNotIn("落笔即是远方。", A.admin("quote", "list").stdout)
        self.assertEqual(A.admin("quote", "remove", quote_id).returncode, 1)


class Accounts(unittest.TestCase):
    def test_register_then_sign_in_by_password_and_by_code(self):
        c = Client(A)
        target, password, reg = register(c, nickname="青灯")
        self.assertEqual(reg["user"]["nickname"], "青灯")
        self.assertEqual(reg["user"]["email"], target)
        self.assertFalse(reg["sessionConflict"])
        me = c.get("/api/v1/user/me")
        self.assertEqual((me.status, me.json["id"], me.json["email"]), (200, reg["user"]["id"], target))
        self.assertTrue(me.json["security"]["hasPassword"])

        other = Client(A, ip=c.ip)
        r = other.post("/api/v1/user/login/password", {"account": "  " + target.upper(), "password": password})
        self.assertEqual(r.status, 200, r.json)
        self.assertFalse(r.json["sessionConflict"])
        other.token = r.json["token"]
        SECRETS.append(other.token)
        self.assertEqual(c.get("/api/v1/user/me").status, 200)  # the first device stays signed in

        time.sleep(SEND_INTERVAL)
        sent = other.post("/api/v1/user/email/send", {"email": target, "purpose": "login"})
        self.assertEqual(sent.status, 200)
        self.assertNotIn("dev", sent.json)
        self.assertNotIn("devHint", sent.json)
        code = local_code(A, target, "login")
        self.assertNotIn(code, sent.raw.decode())
        third = Client(A, ip=c.ip)
        r = third.post("/api/v1/user/login", {"email": target, "code": code, "channel": "email"})
        self.assertEqual(r.status, 200, r.json)
        self.assertEqual(r.json["user"]["id"], reg["user"]["id"])
        # A code works once.
        self.assertEqual(third.post("/api/v1/user/login", {"email": target, "code": code, "channel": "email"}).json["code"],
                         "code_used")

    def test_phone_registration_in_local_mode_and_duplicate_accounts(self):
        c = Client(A)
        phone = "139" + str(uuid.uuid4().int % 10**8).zfill(8)
        _, password, reg = register(c, target=phone, channel="phone")
        self.assertEqual(reg["user"]["phone"], phone)
        r = Client(A).post("/api/v1/user/login/password", {"account": "+86 " + phone, "password": password})
        self.assertEqual(r.status, 200, r.json)
        time.sleep(SEND_INTERVAL)
        dup = Client(A).post("/api/v1/user/sms/send", {"phone": phone, "purpose": "register"})
        self.assertEqual((dup.status, dup.json["code"]), (409, "account_exists"))
        unknown = Client(A).post("/api/v1/user/email/send", {"email": new_email(), "purpose": "login"})
        self.assertEqual((unknown.status, unknown.json["code"]), (404, "account_not_found"))

    def test_validation_errors_in_chinese(self):
        c = Client(A)
        cases = [
            ("/api/v1/user/login/password", {"password": "x"}, "请输入邮箱、用户名或手机号"),
            ("/api/v1/user/login", {"code": "123456"}, "验证码登入请填写邮箱或手机号"),
            ("/api/v1/user/register", {"nickname": "笔名", "email": "a@b.cn", "password": "123456",
                                       "confirmPassword": "1234567", "code": "123456"}, "两次输入的密码不一致"),
            ("/api/v1/user/email/send", {"email": "not-an-email", "purpose": "login"}, "邮箱格式不正确"),
            ("/api/v1/user/sms/send", {"phone": "123", "purpose": "login"}, "请输入正确的 11 位手机号"),
            ("/api/v1/user/login/password", {"account": 5, "password": "x"}, "「账号」格式不正确"),
        ]
        for path, body, error in cases:
            with self.subTest(path=path, error=error):
                r = c.post(path, body)
                self.assertEqual(r.status, 400)
                self.assertEqual(r.json["error"], error)

    def test_wrong_exhausted_and_expired_codes(self):
        c = Client(A)
        target = new_email()
        body = lambda code: {"nickname": "笔", "email": target, "password": "123456a", "confirmPassword": "123456a",
                             "code": code, "channel": "email"}
        c.post("/api/v1/user/email/send", {"email": target, "purpose": "register"})
        code = local_code(A, target, "register")
        wrong = "000000" if code != "000000" else "111111"
        for _ in range(3):
            r = c.post("/api/v1/user/register", body(wrong))
            self.assertEqual((r.status, r.json["code"]), (400, "code_invalid"))
        r = c.post("/api/v1/user/register", body(code))  # right code, but attempts are used up
        self.assertEqual(r.json["code"], "code_attempts_exceeded")

        target = new_email()
        c2 = Client(A)
        c2.post("/api/v1/user/email/send", {"email": target, "purpose": "register"})
        code = local_code(A, target, "register")
        time.sleep(CODE_TTL + 1)
        r = c2.post("/api/v1/user/register", {**body(code), "email": target})
        self.assertEqual((r.status, r.json["code"]), (400, "code_expired"))
        self.assertEqual(c2.post("/api/v1/user/login", {"email": new_email(), "code": "123456"}).json["code"],
                         "code_missing")

    def test_code_sending_limits_answer_429_with_retry_after(self):
        c = Client(A)
        target = new_email()
        self.assertEqual(c.post("/api/v1/user/email/send", {"email": target, "purpose": "register"}).status, 200)
        r = c.post("/api/v1/user/email/send", {"email": target, "purpose": "register"})
        self.assertEqual(r.status, 429)
        self.assertTrue(0 < r.json["retry_after"] <= SEND_INTERVAL, r.json)
        self.assertEqual(r.header("retry-after"), str(r.json["retry_after"]))
        # Per address: four sends per ten minutes whatever the targets, refused ones included.
        statuses = [c.post("/api/v1/user/email/send", {"email": new_email(), "purpose": "register"}).status
                    for _ in range(3)]
        self.assertEqual(statuses, [200, 200, 429])

    def test_throttled_sign_in_answers_429_never_401(self):
        c = Client(A)
        target, password, _ = register(c)
        signer = Client(A)
        for _ in range(5):
            r = signer.post("/api/v1/user/login/password", {"account": target, "password": "wrong-password"})
            self.assertEqual((r.status, r.json["code"], r.json["error"]), (401, "invalid_credentials", "账号或密码错误"))
        r = signer.post("/api/v1/user/login/password", {"account": target, "password": password})
        self.assertEqual(r.status, 429)
        self.assertGreater(r.json["retry_after"], 0)
        unknown = signer.post("/api/v1/user/login/password", {"account": new_email(), "password": "whatever"})
        self.assertEqual(unknown.json["error"], "账号或密码错误")

    def test_password_reset_by_security_question(self):
        c = Client(A)
        target, password, _ = register(c)
        helper = Client(A)
        no_question = helper.post("/api/v1/user/password-reset/lookup", {"account": target})
        unknown = helper.post("/api/v1/user/password-reset/lookup", {"account": new_email()})
        self.assertEqual((no_question.status, no_question.json), (unknown.status, unknown.json))

        bad = c.call("PUT", "/api/v1/user/security/question", {"password": "nope-nope", "question": "", "answer": "x"})
        self.assertEqual(bad.status, 403)
        ok = c.call("PUT", "/api/v1/user/security/question", {"password": password, "question": "", "answer": "Li Ming"})
        self.assertEqual(ok.status, 200, ok.json)
        self.assertEqual(c.get("/api/v1/user/me").json["security"]["securityQuestion"], "你的第一本书主角叫什么名字？")

        found = helper.post("/api/v1/user/password-reset/lookup", {"account": target.upper()})
        self.assertEqual(found.json["securityQuestion"], "你的第一本书主角叫什么名字？")
        self.assertEqual(found.json["emailMasked"], target[:2] + "******" + target.split("@")[0][-1] + "@example.com")

        new_pw = new_password()
        confirm = lambda account, answer: helper.post("/api/v1/user/password-reset/confirm", {
            "account": account, "answer": answer, "newPassword": new_pw, "confirmPassword": new_pw})
        wrong, nobody = confirm(target, "Wang"), confirm(new_email(), "Li Ming")
        self.assertEqual((wrong.status, wrong.json), (nobody.status, nobody.json))
        self.assertEqual(wrong.json["code"], "reset_failed")
        done = confirm(target, "  ｌｉ　ＭＩＮＧ ")
        self.assertEqual(done.status, 200, done.json)
        self.assertEqual(c.get("/api/v1/user/me").json["code"], "session_revoked")
        self.assertEqual(helper.post("/api/v1/user/login/password", {"account": target, "password": password}).status, 401)
        self.assertEqual(helper.post("/api/v1/user/login/password", {"account": target, "password": new_pw}).status, 200)

        for _ in range(5):
            confirm(target, "wrong answer")
        limited = confirm(target, "Li Ming")
        self.assertEqual(limited.status, 429)
        self.assertGreater(limited.json["retry_after"], 0)

    def test_sessions_revoked_by_the_admin_command(self):
        c = Client(A)
        target, _, _ = register(c)
        self.assertEqual(c.get("/api/v1/user/me").status, 200)
        done = A.admin("session", "revoke", target)
        self.assertEqual(done.returncode, 0, done.stderr)
        r = c.get("/api/v1/user/me")
        self.assertEqual((r.status, r.json["code"]), (401, "session_revoked"))
        self.assertEqual(r.json["error"], "登录已在其他设备失效，请重新登入")

    def test_each_token_reads_only_its_own_user(self):
        a, b = Client(A), Client(A)
        ta, _, ra = register(a)
        tb, _, rb = register(b)
        self.assertEqual(a.get("/api/v1/user/me").json["email"], ta)
        self.assertEqual(b.get("/api/v1/user/me").json["email"], tb)
        self.assertNotEqual(ra["user"]["id"], rb["user"]["id"])
        for token, code in [(None, "unauthorized"), (a.token[:-2] + "xx", "invalid_token"), ("", "unauthorized")]:
            probe = Client(A)
            probe.token = token
            r = probe.get("/api/v1/user/me")
            self.assertEqual((r.status, r.json["code"]), (401, code))


class SecondInstance(unittest.TestCase):
    """B: real e-mail through SMTP, no SMS gateway, new sign-ins end other devices' sessions."""

    def test_channels_without_local_mode(self):
        c = Client(B)
        self.assertEqual(c.get("/api/v1/user/auth/channels", auth=False).json["phone"]["enabled"], False)
        self.assertEqual(c.get("/api/v1/user/auth/channels").json["email"]["enabled"], True)
        r = c.post("/api/v1/user/sms/send", {"phone": "13800138000", "purpose": "register"})
        self.assertEqual((r.status, r.json["code"], r.json["error"]), (503, "sms_not_configured", "手机验证码通道未开启"))

    def test_codes_by_mail_and_sessions_ended_elsewhere(self):
        c = Client(B)
        target = new_email()
        before = len(SMTP.messages)
        sent = c.post("/api/v1/user/email/send", {"email": target, "purpose": "register"})
        self.assertEqual(sent.status, 200, sent.json)
        self.assertNotIn("dev", sent.json)
        self.assertEqual(len(SMTP.messages), before + 1)
        msg = email.message_from_string(SMTP.messages[-1]["data"])
        self.assertEqual(SMTP.messages[-1]["rcpt"], [f"<{target}>"])
        text = msg.get_payload(decode=True).decode("utf-8")
        code = re.search(r"\b(\d{6})\b", text).group(1)
        self.assertNotIn(code, sent.raw.decode())
        self.assertFalse([e for e in B.events() if e.get("event") == "local_code"])

        password = new_password()
        r = c.post("/api/v1/user/register", {"nickname": "远山", "email": target, "password": password,
                                             "confirmPassword": password, "code": code})
        self.assertEqual(r.status, 200, r.json)
        c.token = r.json["token"]
        SECRETS.append(c.token)

        other = Client(B)
        r = other.post("/api/v1/user/login/password", {"account": target, "password": password})
        self.assertEqual(r.status, 200)
        self.assertTrue(r.json["sessionConflict"])
        self.assertEqual(r.json["sessionConflictMessage"], "已在其他电脑登入，原设备将被退出")
        SECRETS.append(r.json["token"])
        self.assertEqual(c.get("/api/v1/user/me").json["code"], "session_revoked")
        # Instance A shares the database: the session is revoked there too.
        on_a = Client(A)
        on_a.token = c.token
        self.assertEqual(on_a.get("/api/v1/user/me").json["code"], "session_revoked")


def check_logs(services):
    for s in services:
        text = open(s.log_path).read()
        for secret in SECRETS:
            assert secret not in text, f"a secret reached {s.log_path}"
        for e in s.events():
            if e.get("event") == "request":
                assert set(e) <= {"ts", "level", "event", "method", "path", "status", "ms", "ip", "code"}, e


def main():
    global A, B, SMTP
    ap = argparse.ArgumentParser()
    ap.add_argument("--binary", required=True)
    ap.add_argument("--backend", choices=["sqlite", "postgres"], required=True)
    opts = ap.parse_args()

    root = tempfile.mkdtemp(prefix="vellam-service-it-")
    pg = None
    SMTP = FakeSmtp()
    threading.Thread(target=SMTP.serve_forever, daemon=True).start()
    ok = False
    try:
        if opts.backend == "postgres":
            pg = Postgres(root)
            db_url = pg.url
        else:
            db_url = os.path.join(root, "data", "vellam.db")
        A = Service(opts.binary, "a", root, db_url, ["--local-codes"])
        B = Service(opts.binary, "b", root, db_url,
                    ["--revoke-other-sessions", "--smtp-url", f"smtp://127.0.0.1:{SMTP.server_address[1]}",
                     "--smtp-from", "栖文 <no-reply@example.com>"])
        result = unittest.main(argv=[sys.argv[0], "-v"], exit=False).result
        ok = result.wasSuccessful()
        for s in (A, B):
            code = s.stop()
            assert code == 0, f"service exited with {code} on SIGTERM"
            assert any(e.get("event") == "stopped" for e in s.events()), "no clean stop logged"
        check_logs([A, B])
        print("logs hold no passwords or tokens; both instances stopped cleanly")
    finally:
        for s in (A, B):
            if s and s.proc.poll() is None:
                s.proc.kill()
        if pg:
            pg.stop()
        SMTP.shutdown()
        shutil.rmtree(root, ignore_errors=True)
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Cloud sync, writing statistics and the user center against the real binary.

    cloud.py --binary build/service/vellam-service --backend sqlite|postgres

Two instances A and B share one database and every client alternates between
them request by request, so nothing a request needs may live in one process."""

import argparse
import concurrent.futures
import gzip
import hashlib
import json
import os
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import time
import unittest
import uuid

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import run as base  # noqa: E402  (the shared service, client and database helpers)

MAX_PROJECTS = 6
A = B = DB = None


def canonical(value):
    return json.dumps(value, sort_keys=True, separators=(",", ":"), ensure_ascii=False)


def sha(value):
    return hashlib.sha256(canonical(value).encode()).hexdigest()


class Db:
    """Direct reads and the odd write the tests need (moving a deadline into the past)."""

    def __init__(self, url):
        self.url = url

    def query(self, sql):
        if self.url.startswith("postgresql://"):
            out = subprocess.run(["psql", self.url, "-tAc", sql], capture_output=True, text=True, check=True).stdout
            return [line.split("|") for line in out.splitlines() if line]
        with sqlite3.connect(self.url, timeout=10) as conn:
            return [[str(v) for v in row] for row in conn.execute(sql).fetchall()]


class Both(base.Client):
    """One device whose requests go to A and B in turn."""

    def call(self, *args, **kw):
        self.service = B if self.service is A else A
        return super().call(*args, **kw)


def logged_codes(target, purpose):
    return [e["code"] for s in (A, B) for e in s.events()
            if e.get("event") == "local_code" and e["target"] == target and e["purpose"] == purpose]


def send_and_read(client, path, body, target, purpose):
    """Asks for a code (on whichever instance) and reads it from the instances' logs."""
    before = len(logged_codes(target, purpose))
    r = client.post(path, body)
    if r.status == 429:  # one code per target every few seconds: wait as the page would
        time.sleep(r.json["retry_after"])
        r = client.post(path, body)
    assert r.status == 200, (path, r.status, r.json)
    assert "code" not in r.json
    for _ in range(50):
        codes = logged_codes(target, purpose)
        if len(codes) > before:
            return codes[-1]
        time.sleep(0.1)
    raise AssertionError(f"no code logged for {target} / {purpose}")


def signed_in(channel="email", target=None):
    c = Both(A)
    target = target or (base.new_email() if channel == "email" else "137" + str(uuid.uuid4().int % 10**8).zfill(8))
    password = base.new_password()
    code = send_and_read(c, f"/api/v1/user/{'email' if channel == 'email' else 'sms'}/send",
                         {channel: target, "purpose": "register"}, target, "register")
    r = c.post("/api/v1/user/register", {"nickname": "云端作者", channel: target, "password": password,
                                         "confirmPassword": password, "code": code, "channel": channel})
    assert r.status == 200, r.json
    c.token = r.json["token"]
    base.SECRETS.append(c.token)
    c.user = r.json["user"]
    c.account, c.password = target, password
    return c


def second_device(client):
    other = Both(B)
    r = other.post("/api/v1/user/login/password", {"account": client.account, "password": client.password})
    assert r.status == 200, r.json
    other.token = r.json["token"]
    base.SECRETS.append(other.token)
    return other


def project(name="长夜行", text="第一章 风起。", **extra):
    return {"id": "p_" + uuid.uuid4().hex[:8], "name": name, "syncCode": "vsc_" + uuid.uuid4().hex[:24],
            "modifiedAt": "2026-05-01T10:00:00.000Z", "createdAt": "2026-04-01T10:00:00.000Z",
            "outlines": [{"id": "c1", "title": "第一章", "content": text, "x": 0.5}], **extra}


def put(client, uid, proj, version, **kw):
    return client.call("PUT", f"/api/v1/sync/projects/{uid}",
                       body={"project": proj, "syncVersion": version, "deviceId": client.device}, **kw)


class Sync(unittest.TestCase):
    def test_versions_conflicts_and_deletion(self):
        c = signed_in()
        p = project()
        uid = p["id"]
        first = put(c, uid, p, None)
        self.assertEqual(first.status, 200, first.json)
        self.assertEqual((first.json["syncVersion"], first.json["projectUid"]), (1, uid))
        self.assertEqual(first.json["contentHash"], sha(p))
        self.assertFalse(first.json["moderationPending"])

        cases = [  # (version sent, content, status, version answered)
            (None, p, 200, 1),            # a device without a version, same content: adopts version 1
            (None, {**p, "name": "改"}, 409, 1),  # without a version, other content: conflict
            (1, {**p, "name": "第二稿"}, 200, 2),
            (1, {**p, "name": "第三稿"}, 409, 2),  # stale
            (7, {**p, "name": "第三稿"}, 409, 2),  # ahead of the cloud
            (2, {**p, "name": "第二稿"}, 200, 2),  # unchanged content keeps its version
        ]
        for version, content, status, answered in cases:
            with self.subTest(version=version, name=content["name"]):
                r = put(c, uid, content, version)
                self.assertEqual(r.status, status, r.json)
                self.assertEqual(r.json["syncVersion"], answered)
                if status == 409:
                    self.assertEqual(r.json["code"], "version_conflict")
                    self.assertEqual(r.json["error"], "云端已有较新版本")
        got = c.get(f"/api/v1/sync/projects/{uid}")
        self.assertEqual(got.status, 200)
        self.assertEqual(got.json["project"]["name"], "第二稿")
        self.assertEqual((got.json["syncVersion"], got.json["contentHash"]), (2, sha(got.json["project"])))
        listed = c.get("/api/v1/sync/projects").json["projects"]
        self.assertEqual([(e["projectUid"], e["name"], e["syncCode"], e["clientModifiedAt"], e["syncVersion"])
                          for e in listed], [(uid, "第二稿", p["syncCode"], p["modifiedAt"], 2)])
        self.assertRegex(listed[0]["updatedAt"], r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$")

        self.assertEqual(c.call("DELETE", f"/api/v1/sync/projects/{uid}").status, 200)
        self.assertEqual(c.get("/api/v1/sync/projects").json["projects"], [])
        self.assertEqual(c.get(f"/api/v1/sync/projects/{uid}").status, 404)
        self.assertEqual(c.call("DELETE", f"/api/v1/sync/projects/{uid}").status, 404)
        # A device that still holds the project does not bring it back unasked ...
        stale = put(c, uid, p, 2)
        self.assertEqual((stale.status, stale.json["code"]), (410, "project_deleted"))
        # ... but an upload the writer asks for (no version) does.
        again = put(c, uid, p, None)
        self.assertEqual((again.status, again.json["syncVersion"]), (200, 3))

    def test_numbers_are_hashed_as_the_page_writes_them(self):
        c = signed_in()
        raw = ('{"project":{"id":"n1","name":"数","w":2.0,"h":0.25,"big":1e21,"t":"\\u0001\\u4e2d"},'
               '"syncVersion":null}').encode()
        r = c.call("PUT", "/api/v1/sync/projects/n1", raw=raw)
        self.assertEqual(r.status, 200, r.json)
        back = c.get("/api/v1/sync/projects/n1").json["project"]
        self.assertEqual(back["w"], 2)
        self.assertEqual(r.json["contentHash"], sha(back))

    def test_each_user_reaches_only_their_own_projects(self):
        owner, other = signed_in(), signed_in()
        p = project(text="只属于作者甲")
        uid = p["id"]
        self.assertEqual(put(owner, uid, p, None).status, 200)
        self.assertEqual(other.get(f"/api/v1/sync/projects/{uid}").status, 404)
        self.assertEqual(other.call("DELETE", f"/api/v1/sync/projects/{uid}").status, 404)
        self.assertEqual(other.get("/api/v1/sync/projects").json["projects"], [])
        self.assertEqual(other.get("/api/v1/sync/moderation-overview").json["projects"], {})
        # The same uid under another account is that account's own project.
        mine = put(other, uid, project(text="乙的稿子"), None)
        self.assertEqual((mine.status, mine.json["syncVersion"]), (200, 1))
        self.assertEqual(put(other, uid, project(text="乙改"), 1).status, 200)
        kept = owner.get(f"/api/v1/sync/projects/{uid}").json
        self.assertEqual((kept["project"]["outlines"][0]["content"], kept["syncVersion"]), ("只属于作者甲", 1))
        anonymous = Both(A)
        for method, path in [("GET", "/api/v1/sync/projects"), ("GET", f"/api/v1/sync/projects/{uid}"),
                             ("PUT", f"/api/v1/sync/projects/{uid}"), ("GET", "/api/v1/sync/status")]:
            with self.subTest(method=method, path=path):
                r = anonymous.call(method, path, body={"project": p} if method == "PUT" else None)
                self.assertEqual(r.status, 401)

    def test_long_books_gzip_and_limits(self):
        c = signed_in()
        big = project(text="字" * (5 * 1024 * 1024 // 3))
        body = json.dumps({"project": big, "syncVersion": None}, ensure_ascii=False).encode()
        self.assertGreater(len(body), 5 * 1024 * 1024)
        r = c.call("PUT", f"/api/v1/sync/projects/{big['id']}", raw=gzip.compress(body),
                   headers={"Content-Encoding": "gzip"})
        self.assertEqual(r.status, 200, r.json)
        self.assertEqual(r.json["contentHash"], sha(big))
        plain = c.call("PUT", "/api/v1/sync/projects/plain-copy", raw=body)
        self.assertEqual(plain.status, 200, plain.json)
        self.assertEqual(c.get(f"/api/v1/sync/projects/{big['id']}").json["project"], big)

        bomb = gzip.compress(b'{"project":{"t":"' + b"0" * (64 * 1024 * 1024) + b'"}}')
        cases = [
            ("a body past 64 MiB once inflated", bomb, {"Content-Encoding": "gzip"}, 413),
            ("not gzip at all", b"plain text", {"Content-Encoding": "gzip"}, 400),
            ("an unknown encoding", body, {"Content-Encoding": "br"}, 415),
            ("a project that is no object", b'{"project":[1,2]}', {}, 400),
            ("a version that is no number", b'{"project":{},"syncVersion":"3"}', {}, 400),
        ]
        for label, raw, headers, status in cases:
            with self.subTest(label):
                r = c.call("PUT", "/api/v1/sync/projects/limits", raw=raw, headers=headers)
                self.assertEqual(r.status, status, r.json)
                self.assertRegex(r.json["error"], r"[\u4e00-\u9fff]")
        # A declared length past the limit is refused before the body is read.
        import http.client
        conn = http.client.HTTPConnection("127.0.0.1", A.port, timeout=30)
        conn.putrequest("PUT", "/api/v1/sync/projects/huge")
        for k, v in {"Authorization": "Bearer " + c.token, "Content-Type": "application/json",
                     "Content-Length": str(64 * 1024 * 1024 + 1)}.items():
            conn.putheader(k, v)
        conn.endheaders()
        self.assertEqual(conn.getresponse().status, 413)
        conn.close()

    def test_status_quota_and_preferences(self):
        c = signed_in()
        status = c.get("/api/v1/sync/status").json
        self.assertTrue(status["enabled"])
        self.assertEqual((status["quota"]["maxProjects"], status["quota"]["usedProjects"]), (MAX_PROJECTS, 0))
        for i in range(MAX_PROJECTS):
            self.assertEqual(put(c, f"q{i}", project(), None).status, 200)
        over = put(c, "q-extra", project(), None)
        self.assertEqual((over.status, over.json["code"]), (403, "sync_quota_projects"))
        self.assertEqual(put(c, "q0", project(name="改写"), 1).status, 200)  # replacing stays allowed
        self.assertEqual(c.get("/api/v1/sync/status").json["quota"]["usedProjects"], MAX_PROJECTS)

        empty = c.get("/api/v1/sync/prefs").json["prefs"]
        self.assertEqual(empty, {"localStorage": {}, "navCollapsed": None})
        prefs = {"localStorage": {"vellam_novel_editor_prefs": "{\"fontSize\":18}"}, "navCollapsed": True}
        self.assertEqual(c.call("PUT", "/api/v1/sync/prefs", body={"prefs": prefs}).status, 200)
        self.assertEqual(c.get("/api/v1/sync/prefs").json["prefs"], prefs)
        bad = c.call("PUT", "/api/v1/sync/prefs", body={"prefs": {"localStorage": {"k": 5}}})
        self.assertEqual(bad.status, 400)
        self.assertEqual(signed_in().get("/api/v1/sync/prefs").json["prefs"]["localStorage"], {})

    def test_status_counts_the_owners_live_projects_and_ends_with_the_session(self):
        c = signed_in()
        laptop = second_device(c)
        other = signed_in()
        self.assertEqual(put(other, "theirs", project(text="别人的书" * 300), None).status, 200)
        for uid, text in [("s1", "一"), ("s2", "二" * 500), ("gone", "三" * 50)]:
            self.assertEqual(put(c, uid, project(text=text), None).status, 200)
        self.assertEqual(c.call("DELETE", "/api/v1/sync/projects/gone").status, 200)
        listed = c.get("/api/v1/sync/projects").json["projects"]
        expected = (2, sum(e["sizeBytes"] for e in listed))
        nobody = signed_in()
        for _ in range(2):  # each client alternates between the two instances
            for client, want in [(c, expected), (laptop, expected), (nobody, (0, 0))]:
                quota = client.get("/api/v1/sync/status").json["quota"]
                self.assertEqual((quota["usedProjects"], quota["usedBytes"]), want)
        # Signed out from one instance, a polling device is refused by both at once.
        theirs = next(d for d in c.get("/api/v1/user/devices").json["devices"] if not d["isCurrent"])
        self.assertEqual(c.call("DELETE", f"/api/v1/user/devices/{theirs['id']}").status, 200)
        for _ in range(2):
            self.assertEqual(laptop.get("/api/v1/sync/status").json["code"], "session_revoked")

    def test_racing_writers_on_two_instances_leave_one_winner(self):
        c = signed_in()
        uid = "race"
        self.assertEqual(put(c, uid, project(), None).status, 200)
        writers = []
        for i in range(8):
            w = base.Client(A if i % 2 else B, device=f"racer-{i}")
            w.token = c.token
            writers.append((w, project(name=f"版本{i}")))
        with concurrent.futures.ThreadPoolExecutor(8) as pool:
            statuses = list(pool.map(lambda wp: put(wp[0], uid, wp[1], 1).status, writers))
        self.assertEqual(sorted(statuses), [200] + [409] * 7)
        self.assertEqual(c.get(f"/api/v1/sync/projects/{uid}").json["syncVersion"], 2)

    def test_review_outcomes_reach_the_overview_and_notices(self):
        c = signed_in()
        p = project(name="待审之书")
        self.assertEqual(put(c, p["id"], p, None).status, 200)
        steps = [("pending", {"pending": True, "coverRejected": False}, "pending", True),
                 ("reject-cover", {"pending": False, "coverRejected": True, "coverRejectedMessage": "书封不合规"},
                  "rejected", False)]
        for verdict, flags, status, upload_pending in steps:
            with self.subTest(verdict):
                done = A.admin("review", "project", c.account, p["id"], verdict, "--note", "书封不合规")
                self.assertEqual(done.returncode, 0, done.stderr)
                entry = c.get("/api/v1/sync/moderation-overview").json["projects"][p["id"]]
                for k, v in flags.items():
                    self.assertEqual(entry[k], v)
                notice = c.get("/api/v1/user/moderation-notifications").json["items"][0]
                self.assertEqual((notice["status"], notice["resourceLabel"]), (status, "待审之书"))
                # An upload while the review runs says so.
                self.assertEqual(put(c, p["id"], p, None).json["moderationPending"], upload_pending)
        self.assertEqual(A.admin("review", "project", c.account, "nope", "approve").returncode, 1)
        self.assertEqual(signed_in().get("/api/v1/user/moderation-notifications").json["items"], [])


class Statistics(unittest.TestCase):
    def test_devices_add_up_per_writing_day(self):
        desk = signed_in()
        laptop = second_device(desk)
        steps = [(desk, 100, 100), (laptop, 50, 150), (desk, 120, 170), (desk, 20, 70), (laptop, 50, 70)]
        for client, typed, total in steps:
            r = client.post("/api/v1/client/tasks/write-sync", {"typedChars": typed})
            self.assertEqual(r.status, 200, r.json)
            self.assertEqual(r.json["dailyNetChars"], total)
        today = r.json["day"]
        self.assertEqual(r.json["writeHistory"], [{"key": today, "chars": 70}])
        state = desk.get("/api/v1/client/tasks?dailyNetChars=70&historyDays=30").json
        self.assertEqual((state["dailyNetChars"], state["writeHistory"]), (70, [{"key": today, "chars": 70}]))

        t = time.strptime(today, "%Y-%m-%d")
        yesterday = time.strftime("%Y-%m-%d", time.gmtime(time.mktime(t) - 12 * 3600))
        late = desk.post("/api/v1/client/tasks/write-sync", {"typedChars": 900, "day": yesterday})
        self.assertEqual(late.json["dailyNetChars"], 70)
        self.assertIn({"key": yesterday, "chars": 900}, late.json["writeHistory"])
        self.assertEqual(signed_in().get("/api/v1/client/tasks").json["dailyNetChars"], 0)

        for body in [{"typedChars": -1}, {"typedChars": "12"}, {}, {"typedChars": 1, "day": "2020-01-01"},
                     {"typedChars": 1, "day": "明天"}]:
            with self.subTest(body=body):
                self.assertEqual(desk.post("/api/v1/client/tasks/write-sync", body).status, 400)
        self.assertEqual(desk.get("/api/v1/client/tasks?historyDays=0").status, 400)
        self.assertEqual(Both(A).post("/api/v1/client/tasks/write-sync", {"typedChars": 1}).status, 401)


def jpeg(size):
    return b"\xff\xd8\xff\xe0\x00\x10JFIF\x00" + b"\x11" * size + b"\xff\xd9"


def data_url(raw, kind="jpeg"):
    import base64
    return f"data:image/{kind};base64," + base64.b64encode(raw).decode()


class UserCenter(unittest.TestCase):
    def test_profile_and_avatar(self):
        c = signed_in()
        r = c.call("PUT", "/api/v1/user/profile", body={"nickname": "  新笔名 "})
        self.assertEqual((r.status, r.json["user"]["nickname"]), (200, "新笔名"))
        self.assertEqual(c.call("PUT", "/api/v1/user/profile", body={"nickname": " "}).json["error"], "笔名不能为空")
        ok = c.call("PUT", "/api/v1/user/profile", body={"avatar": data_url(jpeg(2000))})
        self.assertEqual(ok.status, 200, ok.json)
        self.assertEqual(ok.json["avatarStatus"], "active")
        self.assertEqual(c.get("/api/v1/user/me").json["avatar"], data_url(jpeg(2000)))
        png = b"\x89PNG\r\n\x1a\n" + b"\x00" * 100
        cases = [(data_url(png), 415), (data_url(jpeg(10), "png"), 415), (data_url(jpeg(200 * 1024)), 413),
                 ("data:image/jpeg;base64,%%%", 400), (data_url(jpeg(10))[:-4] + "AAAA", 415)]
        for avatar, status in cases:
            with self.subTest(status=status, head=avatar[:30]):
                self.assertEqual(c.call("PUT", "/api/v1/user/profile", body={"avatar": avatar}).status, status)
        self.assertEqual(c.get("/api/v1/user/me").json["avatar"], data_url(jpeg(2000)))

    def test_binding_an_email_to_a_phone_account(self):
        c = signed_in(channel="phone")
        target = base.new_email()
        code = send_and_read(Both(A), "/api/v1/user/email/send", {"email": target, "purpose": "bind"}, target, "bind")
        self.assertEqual(c.post("/api/v1/user/bind", {"email": target, "code": "000000" if code != "000000" else "111111",
                                                      "channel": "email"}).json["code"], "code_invalid")
        time.sleep(base.SEND_INTERVAL)
        code = send_and_read(Both(A), "/api/v1/user/email/send", {"email": target, "purpose": "bind"}, target, "bind")
        r = c.post("/api/v1/user/bind", {"email": target, "code": code, "channel": "email"})
        self.assertEqual(r.status, 200, r.json)
        self.assertEqual(c.get("/api/v1/user/me").json["email"], target)
        time.sleep(base.SEND_INTERVAL)
        taken = Both(A).post("/api/v1/user/email/send", {"email": target, "purpose": "bind"})
        self.assertEqual(taken.status, 409)

    def test_guarded_actions_need_a_verification_the_service_checked(self):
        c = signed_in()
        other_session = second_device(c)
        new_pw = base.new_password()
        change = {"newPassword": new_pw, "confirmPassword": new_pw, "emailCode": ""}
        r = c.call("PUT", "/api/v1/user/security/password", body=change)
        self.assertEqual((r.status, r.json["code"]), (403, "verification_required"))
        bad = c.post("/api/v1/user/security/verify", {"password": "not-the-password"})
        self.assertEqual(bad.status, 403)
        code = send_and_read(c, "/api/v1/user/security/password/set-code", {}, c.account, "set_password")
        self.assertEqual(c.post("/api/v1/user/security/verify",
                                {"emailCode": code, "emailCodePurpose": "set_password"}).status, 200)
        # The grant belongs to the session that earned it.
        r = other_session.call("PUT", "/api/v1/user/security/password", body=change)
        self.assertEqual(r.status, 403)
        r = c.call("PUT", "/api/v1/user/security/password", body=change)
        self.assertEqual(r.status, 200, r.json)
        self.assertEqual(other_session.get("/api/v1/user/me").json["code"], "session_revoked")
        # Used once: a second change needs a new proof.
        self.assertEqual(c.call("PUT", "/api/v1/user/security/password", body=change).status, 403)
        login = Both(A).post("/api/v1/user/login/password", {"account": c.account, "password": new_pw})
        self.assertEqual(login.status, 200)
        base.SECRETS.append(login.json["token"])

        # E-mail change: the old address proves the account, the new one proves itself.
        time.sleep(base.SEND_INTERVAL)
        old = send_and_read(c, "/api/v1/user/security/email/old-code", {}, c.account, "change_email_old")
        new_email = base.new_email()
        new = send_and_read(c, "/api/v1/user/security/email/new-code", {"email": new_email}, new_email,
                            "change_email_new")
        body = {"oldCode": "", "newEmail": new_email, "newCode": new}
        self.assertEqual(c.call("PUT", "/api/v1/user/security/email", body=body).json["error"], "请先完成原邮箱验证")
        self.assertEqual(c.post("/api/v1/user/security/verify",
                                {"emailCode": old, "emailCodePurpose": "change_email_old"}).status, 200)
        r = c.call("PUT", "/api/v1/user/security/email", body=body)
        self.assertEqual(r.status, 200, r.json)
        self.assertEqual(c.get("/api/v1/user/me").json["email"], new_email)

    def test_a_proof_opens_only_the_action_it_was_earned_for(self):
        c = signed_in()
        code = send_and_read(c, "/api/v1/user/security/password/set-code", {}, c.account, "set_password")
        self.assertEqual(c.post("/api/v1/user/security/verify",
                                {"emailCode": code, "emailCodePurpose": "set_password"}).status, 200)
        new_email = base.new_email()
        new = send_and_read(c, "/api/v1/user/security/email/new-code", {"email": new_email}, new_email,
                            "change_email_new")
        r = c.call("PUT", "/api/v1/user/security/email", body={"oldCode": "", "newEmail": new_email, "newCode": new})
        self.assertEqual((r.status, r.json["code"], r.json["error"]), (403, "verification_required", "请先完成原邮箱验证"))
        self.assertEqual(c.get("/api/v1/user/me").json["email"], c.account)
        # A wrong code in place of the verification step is refused as well.
        wrong = "000000" if code != "000000" else "111111"
        r = c.call("PUT", "/api/v1/user/security/email", body={"oldCode": wrong, "newEmail": new_email, "newCode": new})
        self.assertEqual(r.status // 100, 4)
        self.assertEqual(c.get("/api/v1/user/me").json["email"], c.account)

    def test_one_account_never_reaches_anothers_avatar_devices_or_statistics(self):
        owner, other = signed_in(), signed_in()
        laptop = second_device(owner)
        mine, theirs = data_url(jpeg(500)), data_url(jpeg(900))
        self.assertEqual(owner.call("PUT", "/api/v1/user/profile", body={"avatar": mine}).status, 200)
        self.assertEqual(owner.post("/api/v1/client/tasks/write-sync", {"typedChars": 42}).status, 200)
        owner_devices = {d["id"] for d in owner.get("/api/v1/user/devices").json["devices"]}
        self.assertEqual(len(owner_devices), 2)

        # What the other account does lands on its own records only.
        self.assertEqual(other.call("PUT", "/api/v1/user/profile", body={"avatar": theirs}).status, 200)
        self.assertEqual(other.post("/api/v1/client/tasks/write-sync", {"typedChars": 7}).status, 200)
        for device in sorted(owner_devices):
            with self.subTest(device=device):
                self.assertEqual(other.call("DELETE", f"/api/v1/user/devices/{device}").status, 404)
        other_devices = {d["id"] for d in other.get("/api/v1/user/devices").json["devices"]}

        cases = [  # (what, seen by the owner, seen by the other account)
            ("avatar", owner.get("/api/v1/user/me").json.get("avatar"), other.get("/api/v1/user/me").json.get("avatar"),
             mine, theirs),
            ("typed today", owner.get("/api/v1/client/tasks").json["dailyNetChars"],
             other.get("/api/v1/client/tasks").json["dailyNetChars"], 42, 7),
            ("history", sum(d["chars"] for d in owner.get("/api/v1/client/tasks").json["writeHistory"]),
             sum(d["chars"] for d in other.get("/api/v1/client/tasks").json["writeHistory"]), 42, 7),
            ("devices shared", len(owner_devices & other_devices), len(other_devices), 0, 1),
        ]
        for what, got_owner, got_other, want_owner, want_other in cases:
            with self.subTest(what):
                self.assertEqual((got_owner, got_other), (want_owner, want_other))
        self.assertEqual(laptop.get("/api/v1/user/me").status, 200)  # the owner's second session survived

    def test_username_once_a_month_and_unique(self):
        a, b = signed_in(), signed_in()
        name = "墨客" + uuid.uuid4().hex[:6]
        self.assertEqual(a.get("/api/v1/user/me").json["security"]["canChangeUsername"], True)
        self.assertEqual(a.call("PUT", "/api/v1/user/security/username", body={"username": name}).status, 200)
        self.assertEqual(a.get("/api/v1/user/me").json["security"]["canChangeUsername"], False)
        again = a.call("PUT", "/api/v1/user/security/username", body={"username": name + "2"})
        self.assertEqual((again.status, again.json["error"]), (429, "用户名每月仅可修改 1 次，请下月再试"))
        self.assertEqual(b.call("PUT", "/api/v1/user/security/username", body={"username": name}).status, 409)
        for bad in ["", "13800138000", "a@b.cn", "x" * 21, "有 空格"]:
            with self.subTest(bad=bad):
                self.assertEqual(b.call("PUT", "/api/v1/user/security/username", body={"username": bad}).status, 400)
        login = Both(A).post("/api/v1/user/login/password", {"account": name, "password": a.password})
        self.assertEqual(login.status, 200)
        base.SECRETS.append(login.json["token"])

    def test_devices_and_signing_one_out(self):
        c = signed_in()
        laptop = second_device(c)
        stranger = signed_in()
        devices = c.get("/api/v1/user/devices").json["devices"]
        self.assertEqual(len(devices), 2)
        mine = next(d for d in devices if d["isCurrent"])
        theirs = next(d for d in devices if not d["isCurrent"])
        self.assertEqual(mine["platform"], "desktop")
        self.assertTrue(theirs["isOnline"])
        self.assertEqual(stranger.call("DELETE", f"/api/v1/user/devices/{theirs['id']}").status, 404)
        self.assertEqual(laptop.get("/api/v1/user/me").status, 200)
        self.assertEqual(c.call("DELETE", f"/api/v1/user/devices/{theirs['id']}").status, 200)
        self.assertEqual(laptop.get("/api/v1/user/me").json["code"], "session_revoked")
        self.assertEqual(len(c.get("/api/v1/user/devices").json["devices"]), 1)
        self.assertEqual(c.call("DELETE", "/api/v1/user/devices/abc").status, 404)
        self.assertEqual(c.call("DELETE", f"/api/v1/user/devices/{mine['id']}").json["current"], True)
        self.assertEqual(c.get("/api/v1/user/me").json["code"], "session_revoked")

    def test_account_deletion_grace_cancel_and_purge(self):
        c = signed_in()
        self.assertEqual(put(c, "kept-then-purged", project(), None).status, 200)
        self.assertEqual(c.post("/api/v1/client/tasks/write-sync", {"typedChars": 5}).status, 200)
        code = send_and_read(c, "/api/v1/user/account/deletion/send-code", {"channel": "email"}, c.account,
                             "account_delete")
        self.assertEqual(c.post("/api/v1/user/account/deletion/request", {"channel": "email", "code": "12"}).status, 400)
        r = c.post("/api/v1/user/account/deletion/request", {"channel": "email", "code": code})
        self.assertEqual(r.status, 200, r.json)
        self.assertIn("7 天", r.json["message"])
        self.assertEqual(c.get("/api/v1/user/me").json["code"], "session_revoked")

        back = second_device(c)
        pending = back.get("/api/v1/user/me").json["accountDeletion"]
        self.assertEqual((pending["pending"], pending["daysRemaining"], pending["graceDays"]), (True, 7, 7))
        cancelled = back.post("/api/v1/user/account/deletion/cancel", {})
        self.assertEqual(cancelled.json["user"]["accountDeletion"]["pending"], False)
        self.assertEqual(cancelled.json["message"], "已取消注销")

        time.sleep(base.SEND_INTERVAL)
        code = send_and_read(back, "/api/v1/user/account/deletion/send-code", {"channel": "email"}, c.account,
                             "account_delete")
        self.assertEqual(back.post("/api/v1/user/account/deletion/request", {"channel": "email", "code": code}).status,
                         200)
        uid = c.user["id"]
        A.admin("housekeeping", "run")
        self.assertEqual(DB.query(f"SELECT COUNT(*) FROM sync_projects WHERE user_id = {uid}"), [["1"]])
        DB.query(f"UPDATE users SET deletion_effective_at = 1 WHERE id = {uid}")
        done = B.admin("housekeeping", "run")
        self.assertEqual(done.returncode, 0, done.stderr)
        for table in ("users WHERE id", "sync_projects WHERE user_id", "writing_counts WHERE user_id",
                      "devices WHERE user_id", "sessions WHERE user_id"):
            with self.subTest(table=table):
                self.assertEqual(DB.query(f"SELECT COUNT(*) FROM {table} = {uid}"), [["0"]])
        gone = Both(A).post("/api/v1/user/login/password", {"account": c.account, "password": c.password})
        self.assertEqual(gone.status, 401)


def main():
    global A, B, DB
    ap = argparse.ArgumentParser()
    ap.add_argument("--binary", required=True)
    ap.add_argument("--backend", choices=["sqlite", "postgres"], required=True)
    opts = ap.parse_args()

    root = tempfile.mkdtemp(prefix="vellam-cloud-it-")
    pg = None
    ok = False
    try:
        if opts.backend == "postgres":
            pg = base.Postgres(root)
            db_url = pg.url
        else:
            db_url = os.path.join(root, "data", "vellam.db")
        extra = ["--local-codes", "--rate-send-address", "1000/600", "--sync-max-projects", str(MAX_PROJECTS)]
        A = base.Service(opts.binary, "a", root, db_url, extra)
        B = base.Service(opts.binary, "b", root, db_url, extra)
        base.A, base.B = A, B
        DB = Db(db_url)
        result = unittest.main(argv=[sys.argv[0], "-v"], exit=False).result
        ok = result.wasSuccessful()
        for s in (A, B):
            assert s.stop() == 0, "service did not stop cleanly"
        base.check_logs([A, B])
    finally:
        for s in (A, B):
            if s and s.proc.poll() is None:
                s.proc.kill()
        if pg:
            pg.stop()
        shutil.rmtree(root, ignore_errors=True)
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()

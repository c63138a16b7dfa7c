#!/usr/bin/env python3
"""Load and fault tests: the real vellam-service binary on loopback ports, two
instances over one database (SQLite, or a PostgreSQL server started here).

    load_fault.py --binary build/service/vellam-service --backend sqlite|postgres

L keeps the default timeouts and holds hundreds of idle and slow-header
connections while ordinary requests are checked; T cuts request heads after one
second. Only 127.0.0.1 is ever contacted."""

import argparse
import os
import resource
import shutil
import socket
import sys
import tempfile
import threading
import time
import unittest

sys.dont_write_bytecode = True  # nothing written beside the sources
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import run as harness  # noqa: E402  (the service, PostgreSQL and client helpers)

IDLE = 300
SLOW = 100
CALLERS = 32
LATENCY_BOUND = 0.5  # seconds; generous on purpose, the benchmark measures the real figure
HEAD_TIMEOUT = 1

L = T = None


def connect(service):
    return socket.create_connection(("127.0.0.1", service.port), timeout=10)


def read_until_closed(sock, seconds):
    """Everything the server sends until it closes the connection (or the time is up)."""
    sock.settimeout(0.2)
    data, deadline = b"", time.monotonic() + seconds
    while time.monotonic() < deadline:
        try:
            part = sock.recv(65536)
        except socket.timeout:
            continue
        except ConnectionResetError:
            break
        if not part:
            return data, True
        data += part
    return data, False


def status_of(raw):
    return int(raw.split(b" ", 2)[1]) if raw.startswith(b"HTTP/1.1 ") else None


class SlowHeaders:
    """Connections that send a request head one line at a time, forever."""

    def __init__(self, service, count, interval):
        self.socks = [connect(service) for _ in range(count)]
        for s in self.socks:
            s.sendall(b"GET /api/v1/client/config HTTP/1.1\r\nHost: 127.0.0.1\r\n")
        self.stopping = threading.Event()
        self.thread = threading.Thread(target=self._drip, args=(interval,), daemon=True)
        self.thread.start()

    def _drip(self, interval):
        n = 0
        while not self.stopping.wait(interval):
            n += 1
            for s in self.socks:
                try:
                    s.sendall(f"X-Slow-{n}: {n}\r\n".encode())
                except OSError:
                    pass  # cut by the server: that is for the test to judge

    def close(self):
        self.stopping.set()
        self.thread.join()
        for s in self.socks:
            s.close()


def still_open(sock):
    """Open and waiting: neither closed nor answered."""
    sock.setblocking(False)
    try:
        sock.recv(1, socket.MSG_PEEK)
        return False
    except BlockingIOError:
        return True
    except OSError:
        return False
    finally:
        sock.setblocking(True)


class HeldConnections(unittest.TestCase):
    def test_idle_and_slow_header_connections_delay_nobody(self):
        idle = [connect(L) for _ in range(IDLE)]
        slow = SlowHeaders(L, SLOW, 0.5)
        try:
            calls = [("GET", "/api/v1/client/config", 200), ("GET", "/api/v1/client/retreat-quotes/random", 200),
                     ("GET", "/api/v1/nowhere", 404), ("GET", "/api/v1/user/me", 401)]
            results, start = [], threading.Barrier(CALLERS)

            def caller():
                client = harness.Client(L)
                start.wait()
                for method, path, _ in calls:
                    began = time.monotonic()
                    reply = client.call(method, path)
                    results.append((path, reply.status, time.monotonic() - began))

            threads = [threading.Thread(target=caller) for _ in range(CALLERS)]
            for t in threads:
                t.start()
            for t in threads:
                t.join()

            expected = {path: status for _, path, status in calls}
            self.assertEqual(len(results), CALLERS * len(calls))
            for path, status, _ in results:
                self.assertEqual(status, expected[path], path)
            slowest = max(seconds for _, _, seconds in results)
            self.assertLess(slowest, LATENCY_BOUND, f"slowest request took {slowest:.3f} s")
            # Nobody was dropped to make room.
            self.assertTrue(all(still_open(s) for s in idle))
            self.assertTrue(all(still_open(s) for s in slow.socks))
        finally:
            slow.close()
            for s in idle:
                s.close()

    def test_head_timeout_closes_slow_headers_but_not_idle_connections(self):
        idle = connect(T)
        slow = SlowHeaders(T, 20, 0.25)
        try:
            began = time.monotonic()
            for s in slow.socks:
                raw, closed = read_until_closed(s, HEAD_TIMEOUT + 4)
                self.assertTrue(closed, "a slow head was not cut")
                self.assertEqual(status_of(raw), 408, raw[:200])
                self.assertIn(b'"code":"request_timeout"', raw)
            self.assertLess(time.monotonic() - began, HEAD_TIMEOUT + 3)
        finally:
            slow.close()
        # A connection that has not started a request waits under the idle timeout instead.
        self.assertTrue(still_open(idle))
        idle.sendall(b"GET /api/v1/client/config HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n")
        raw, _ = read_until_closed(idle, 5)
        self.assertEqual(status_of(raw), 200)
        idle.close()

    def test_bodies_over_the_limit_are_refused_at_once(self):
        head = (b"POST /api/v1/user/login/password HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                b"Content-Type: application/json\r\nOrigin: vellam://app\r\n")
        chunk = b"1000\r\n" + b"x" * 4096 + b"\r\n"
        cases = [
            ("declared 10 GB", head + b"Content-Length: 10737418240\r\n\r\n"),
            ("chunked past the limit", head + b"Transfer-Encoding: chunked\r\n\r\n"
             + chunk * (harness.MAX_BODY // 4096 + 4)),
        ]
        for name, request in cases:
            with self.subTest(name):
                s = connect(L)
                began = time.monotonic()
                s.sendall(request)
                raw, closed = read_until_closed(s, 5)
                s.close()
                self.assertLess(time.monotonic() - began, 1.0)
                self.assertEqual(status_of(raw), 413, raw[:200])
                self.assertIn(b'"code":"payload_too_large"', raw)
                self.assertIn(b"Access-Control-Allow-Origin: vellam://app", raw)
                self.assertTrue(closed)


class Limits(unittest.TestCase):
    def test_concurrent_wrong_passwords_never_exceed_the_limit(self):
        target, password, _ = harness.register(harness.Client(L))
        attempts, replies, start = 64, [], threading.Barrier(64)

        def attempt(i):
            client = harness.Client(L if i % 2 else T)  # two instances, one database
            start.wait()
            r = client.post("/api/v1/user/login/password", {"account": target, "password": f"wrong-{i}"})
            replies.append((r.status, r.json["code"]))

        threads = [threading.Thread(target=attempt, args=(i,)) for i in range(attempts)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        checked = [r for r in replies if r == (401, "invalid_credentials")]
        refused = [r for r in replies if r == (429, "too_many_failures")]
        self.assertEqual(len(checked), 5, replies)  # rate.login_account defaults to 5 per 900 s
        self.assertEqual(len(refused), attempts - 5, replies)
        right = harness.Client(T).post("/api/v1/user/login/password", {"account": target, "password": password})
        self.assertEqual(right.status, 429)


def main():
    global L, T
    ap = argparse.ArgumentParser()
    ap.add_argument("--binary", required=True)
    ap.add_argument("--backend", choices=["sqlite", "postgres"], required=True)
    opts = ap.parse_args()

    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
    root = tempfile.mkdtemp(prefix="vellam-service-load-")
    pg = None
    ok = False
    try:
        if opts.backend == "postgres":
            pg = harness.Postgres(root)
            db_url = pg.url
        else:
            db_url = os.path.join(root, "data", "vellam.db")
        L = harness.Service(opts.binary, "load", root, db_url, ["--local-codes"])
        T = harness.Service(opts.binary, "timeouts", root, db_url,
                            ["--local-codes", "--head-timeout-seconds", str(HEAD_TIMEOUT)])
        result = unittest.main(argv=[sys.argv[0], "-v"], exit=False).result
        ok = result.wasSuccessful()
        for s in (L, T):
            assert s.stop() == 0, "service did not stop cleanly on SIGTERM"
    finally:
        for s in (L, T):
            if s and s.proc.poll() is None:
                s.proc.kill()
        if pg:
            pg.stop()
        shutil.rmtree(root, ignore_errors=True)
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()

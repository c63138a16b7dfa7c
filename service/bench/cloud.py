#!/usr/bin/env python3
"""Cloud sync benchmark on loopback, on SQLite and on PostgreSQL (a throw-away
server started here):

  1. PUT of a 5 MB project (plain and gzip), median and worst of 15 uploads;
  2. listing 200 cloud projects, median and worst of 50 requests;
  3. 1,000 concurrent clients polling /api/v1/sync/status for 10 s with wrk:
     requests per second, errors and the 99th percentile.

    service/bench/cloud.py [--binary build-service/service/vellam-service] [--backend sqlite|postgres|both]

Goals: PUT under 150 ms, listing under 50 ms, polling without errors and p99 under 50 ms."""

import argparse
import gzip
import http.client
import json
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import uuid

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "integration"))
import run as base  # noqa: E402  (service, PostgreSQL and client helpers)


def cpu_ms(pid):
    """User and system time the process has used, in milliseconds."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) * 1000 / os.sysconf("SC_CLK_TCK")


def timed(fn, n, pid):
    """Median and worst wall-clock time, and the service's CPU time per call
    (the figure that does not depend on what else the machine is running)."""
    times = []
    cpu_before = cpu_ms(pid)
    for _ in range(n):
        start = time.perf_counter()
        fn()
        times.append((time.perf_counter() - start) * 1000)
    return statistics.median(times), max(times), (cpu_ms(pid) - cpu_before) / n


def request(port, method, path, token, raw=None, headers=None):
    conn = http.client.HTTPConnection("127.0.0.1", port, timeout=60)
    h = {"Content-Type": "application/json", "Authorization": "Bearer " + token, "X-Device-Id": "bench"}
    h.update(headers or {})
    conn.request(method, path, body=raw, headers=h)
    r = conn.getresponse()
    body = r.read()
    conn.close()
    assert r.status == 200, (r.status, body[:300])
    return body


def bench(binary, backend, root):
    pg = base.Postgres(root) if backend == "postgres" else None
    db_url = pg.url if pg else os.path.join(root, "data", "vellam.db")
    service = base.Service(binary, f"bench-{backend}", root, db_url,
                           ["--local-codes", "--rate-send-address", "1000/600", "--sync-max-projects", "1000",
                            "--threads", "8"])
    try:
        base.A = service
        client = base.Client(service)
        base.register(client)
        token, port = client.token, service.port

        chapters = [{"id": f"c{i}", "title": f"第{i}章", "content": "风起于青萍之末。" * 1050} for i in range(200)]
        project = {"id": "bench", "name": "长篇", "outlines": chapters}
        versions = {"n": None}

        def put(compress):
            def run():
                project["name"] = "长篇" + uuid.uuid4().hex[:6]
                raw = json.dumps({"project": project, "syncVersion": versions["n"]}, ensure_ascii=False).encode()
                headers = {}
                if compress:
                    raw, headers = gzip.compress(raw, 1), {"Content-Encoding": "gzip"}
                versions["n"] = json.loads(request(port, "PUT", "/api/v1/sync/projects/bench", token, raw,
                                                   headers))["syncVersion"]
            return run

        size = len(json.dumps({"project": project}, ensure_ascii=False).encode())
        put(False)()  # warm-up
        # The gzip figure includes compressing on the client, as the page does.
        pid = service.proc.pid
        results = {"put_plain": timed(put(False), 15, pid), "put_gzip": timed(put(True), 15, pid)}

        small = {"id": "x", "name": "短篇", "outlines": [{"id": "c", "content": "一" * 100}]}
        for i in range(199):
            request(port, "PUT", f"/api/v1/sync/projects/p{i}", token,
                    json.dumps({"project": {**small, "id": f"p{i}"}, "syncVersion": None}).encode())
        listed = json.loads(request(port, "GET", "/api/v1/sync/projects", token))["projects"]
        assert len(listed) == 200, len(listed)
        results["list_200"] = timed(lambda: request(port, "GET", "/api/v1/sync/projects", token), 50, pid)

        cpu_before = cpu_ms(pid)
        out = subprocess.run(["wrk", "-t", "2", "-c", "1000", "-d", "10s", "--timeout", "5s", "--latency",
                              "-H", "Authorization: Bearer " + token, "-H", "X-Device-Id: bench",
                              f"http://127.0.0.1:{port}/api/v1/sync/status"], capture_output=True, text=True).stdout
        p99 = re.search(r"99%\s+([\d.]+)(us|ms|s)", out)
        p99_ms = float(p99.group(1)) * {"us": 0.001, "ms": 1, "s": 1000}[p99.group(2)] if p99 else None
        errors = sum(int(n) for n in re.findall(r"(?:connect|read|write|timeout) (\d+)", out))
        non2xx = re.search(r"Non-2xx or 3xx responses: (\d+)", out)
        rps = re.search(r"Requests/sec:\s+([\d.]+)", out)
        total = re.search(r"(\d+) requests in", out)
        status_cpu = (cpu_ms(pid) - cpu_before) / max(1, int(total.group(1)) if total else 1)

        print(f"\n== {backend} ==  project {size / 1e6:.1f} MB")
        print(f"  load average {os.getloadavg()[0]:.1f} on {os.cpu_count()} cores")
        for name, (median, worst, cpu) in results.items():
            print(f"  {name:10s} median {median:7.1f} ms   worst {worst:7.1f} ms   service CPU {cpu:6.1f} ms/request")
        print(f"  status x1000 clients: {rps.group(1) if rps else '?'} req/s, p99 {p99_ms} ms, "
              f"socket errors {errors}, non-2xx {non2xx.group(1) if non2xx else 0}, "
              f"service CPU {status_cpu:.2f} ms/request")
    finally:
        service.stop()
        if pg:
            pg.stop()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--binary", default=os.path.join(HERE, "..", "..", "build-service", "service", "vellam-service"))
    ap.add_argument("--backend", choices=["sqlite", "postgres", "both"], default="both")
    opts = ap.parse_args()
    for backend in (["sqlite", "postgres"] if opts.backend == "both" else [opts.backend]):
        root = tempfile.mkdtemp(prefix="vellam-cloud-bench-")
        try:
            bench(os.path.abspath(opts.binary), backend, root)
        finally:
            shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()

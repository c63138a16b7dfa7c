#!/usr/bin/env python3
"""Cloud sync benchmark on loopback, on SQLite and on PostgreSQL (a throw-away
server started here):

  1. PUT of a 5 MB project (plain and gzip), median and worst of 15 uploads;
  2. listing 200 cloud projects, median and worst of 50 requests;
  3. GET /api/v1/sync/status from 1,000 connections for 10 s with wrk (2 threads), twice:
     a. polling: each connection asks once per 100 ms on average (a pause drawn from
        0-200 ms before every request, service/bench/poll.lua), 10,000 requests per
        second offered in all. This is the goal's case. The page asks for the status
        on no timer: on sign-in, after each upload (which goes 2.5 s after the last
        edit), after a download, a deletion or "sync all", and before it lets a
        signed-out device drop its copy; a client polling every 100 ms asks far
        more often than any page. Reported: achieved rate, p50/p99, errors.
     b. saturation: a closed loop, each connection sending its next request the
        instant the answer arrives. It measures the most the service answers per
        second on this machine (with wrk on the same cores); its latency is not a
        per-request cost but the queue of 1,000 waiting requests (Little's law:
        mean latency = 1,000 / throughput), so it is reported as the throughput
        and the latency at saturation, not held against the goal.
     Both report the service's CPU time per request (and PostgreSQL's, on
     PostgreSQL), the figure that does not depend on what else the machine runs.

    service/bench/cloud.py [--binary build/service/vellam-service] [--backend sqlite|postgres|both]

Goals: PUT under 150 ms, listing under 50 ms, 1,000 polling clients without errors and p99 under 50 ms."""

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


def postgres_cpu_ms(pg):
    """CPU time of the PostgreSQL backends that serve client connections (the
    service's pool); background work such as autovacuum after the uploads is left out."""
    with open(os.path.join(pg.dir, "data", "postmaster.pid")) as f:
        postmaster = f.readline().strip()
    total = 0.0
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open(f"/proc/{pid}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                title = f.read().decode(errors="replace")
        except OSError:
            continue
        if fields[1] == postmaster and "127.0.0.1(" in title:
            total += cpu_ms(pid)
    return total


def wrk_status(port, token, pid, pg, script=None):
    """One 10-second wrk run against /api/v1/sync/status from 1,000 connections."""
    cmd = ["wrk", "-t", "2", "-c", "1000", "-d", "10s", "--timeout", "5s", "--latency",
           "-H", "Authorization: Bearer " + token, "-H", "X-Device-Id: bench"]
    if script:
        cmd += ["-s", script]
    cpu_before, db_before = cpu_ms(pid), postgres_cpu_ms(pg) if pg else 0
    out = subprocess.run(cmd + [f"http://127.0.0.1:{port}/api/v1/sync/status"], capture_output=True, text=True).stdout

    def latency(pct):
        m = re.search(r"^\s+" + pct + r"%\s+([\d.]+)(us|ms|s) *$", out, re.M)
        return float(m.group(1)) * {"us": 0.001, "ms": 1, "s": 1000}[m.group(2)] if m else None

    total = re.search(r"(\d+) requests in", out)
    n = max(1, int(total.group(1)) if total else 1)
    rps = re.search(r"Requests/sec:\s+([\d.]+)", out)
    non2xx = re.search(r"Non-2xx or 3xx responses: (\d+)", out)
    return {
        "rps": float(rps.group(1)) if rps else 0.0,
        "p50": latency("50"), "p99": latency("99"),
        "errors": sum(int(k) for k in re.findall(r"(?:connect|read|write|timeout) (\d+)", out)),
        "non2xx": int(non2xx.group(1)) if non2xx else 0,
        "cpu": (cpu_ms(pid) - cpu_before) / n,
        "db_cpu": (postgres_cpu_ms(pg) - db_before) / n if pg else None,
    }


def describe(r):
    db = f", PostgreSQL CPU {r['db_cpu']:.3f} ms/request" if r["db_cpu"] is not None else ""
    return (f"p50 {r['p50']} ms, p99 {r['p99']} ms, socket errors {r['errors']}, non-2xx {r['non2xx']}, "
            f"service CPU {r['cpu']:.3f} ms/request{db}")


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

        polling = wrk_status(port, token, pid, pg, os.path.join(HERE, "poll.lua"))
        saturation = wrk_status(port, token, pid, pg)

        print(f"\n== {backend} ==  project {size / 1e6:.1f} MB")
        print(f"  load average {os.getloadavg()[0]:.1f} on {os.cpu_count()} cores")
        for name, (median, worst, cpu) in results.items():
            print(f"  {name:10s} median {median:7.1f} ms   worst {worst:7.1f} ms   service CPU {cpu:6.1f} ms/request")
        print(f"  status, 1,000 clients polling every 100 ms (10,000 req/s offered): "
              f"{polling['rps']:.0f} req/s achieved, {describe(polling)}")
        mean = 1000 * 1000 / saturation["rps"] if saturation["rps"] else float("nan")
        print(f"  status, saturation (closed loop, 1,000 connections): {saturation['rps']:.0f} req/s, "
              f"{describe(saturation)}; mean latency {mean:.0f} ms is 1,000 / throughput")
    finally:
        service.stop()
        if pg:
            pg.stop()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--binary", default=os.path.join(HERE, "..", "..", "build", "service", "vellam-service"))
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

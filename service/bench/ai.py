#!/usr/bin/env python3
"""AI relay benchmark on loopback, SQLite, against the scripted fake upstream:

  1. added latency per streamed event: each event carries the moment the fake
     upstream wrote it; the client reads the same script once straight from the
     upstream and once through the relay; the difference of the medians is what
     the relay adds;
  2. STREAMS concurrent streams (default 500, an event every 250 ms for 25 s)
     while a separate process times ordinary signed-in requests
     (GET /api/v1/user/me) every 20 ms, from the moment every stream has its
     first event: their median, p99 and worst, and how many streams ended with
     their `done` event. How long the streams took to open is reported too.

    service/bench/ai.py [--binary build/service/vellam-service] [--streams 500]

Goals: under 5 ms added per event; p99 of the ordinary requests under 50 ms with
every stream served to its end."""

import argparse
import asyncio
import http.client
import json
import multiprocessing
import os
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "integration"))
import run as base  # noqa: E402  (service and client helpers)

FAKE = os.path.join(HERE, "..", "tests", "fake_upstream", "server.py")
BODY = {"feature": "ai.assistant", "messages": [{"role": "user", "content": "测一测"}]}


def pct(values, p):
    values = sorted(values)
    return values[min(len(values) - 1, int(len(values) * p))]


def stamps_from(port, path, token=None):
    """Reads one stream; for every event with a time stamp, how long it took to arrive (ms)."""
    conn = http.client.HTTPConnection("127.0.0.1", port, timeout=60)
    headers = {"Content-Type": "application/json", "Accept": "text/event-stream"}
    if token:
        headers["Authorization"] = "Bearer " + token
    body = dict(BODY, stream=True, model="m")
    conn.request("POST", path, body=json.dumps(body).encode(), headers=headers)
    r = conn.getresponse()
    assert r.status == 200, r.status
    delays, event = [], b""
    while True:
        line = r.readline()
        if not line:
            break
        now = time.time()
        if line.startswith(b"data:"):
            try:
                doc = json.loads(line[5:])
            except ValueError:
                continue
            text = doc.get("content") or (doc.get("choices") or [{}])[0].get("delta", {}).get("content") or ""
            if text.count(";") == 1 and event != b"done":
                delays.append((now - float(text.rstrip(";"))) * 1000)
        event = line[7:].strip() if line.startswith(b"event:") else event
    conn.close()
    return delays


def probe(port, token, seconds, out):
    """A separate process: signed-in requests every 20 ms, each on a new connection."""
    times = []
    end = time.time() + seconds
    while time.time() < end:
        start = time.perf_counter()
        conn = http.client.HTTPConnection("127.0.0.1", port, timeout=30)
        conn.request("GET", "/api/v1/user/me", headers={"Authorization": "Bearer " + token})
        r = conn.getresponse()
        r.read()
        conn.close()
        assert r.status == 200, r.status
        times.append((time.perf_counter() - start) * 1000)
        time.sleep(0.02)
    out.put(times)


async def one_stream(port, token, started):
    reader, writer = await asyncio.open_connection("127.0.0.1", port)
    data = json.dumps(BODY).encode()
    writer.write((f"POST /api/v1/client/ai/chat/stream HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
                  f"Authorization: Bearer {token}\r\nContent-Length: {len(data)}\r\n\r\n").encode() + data)
    await writer.drain()
    got = b""
    first = True
    while True:
        part = await reader.read(65536)
        if not part:
            break
        got += part
        if first and b"event: delta" in got:
            first = False
            started.append(time.time())
    writer.close()
    return b"event: done" in got and b"event: error" not in got


async def many_streams(port, token, n, probe_seconds):
    started = []
    t0 = time.time()
    tasks = [asyncio.create_task(one_stream(port, token, started)) for _ in range(n)]
    while len(started) < n and time.time() - t0 < 60:
        await asyncio.sleep(0.05)
    opened = time.time() - t0
    # Ordinary requests from another process while every stream is open.
    queue = multiprocessing.Queue()
    prober = multiprocessing.Process(target=probe, args=(port, token, probe_seconds, queue))
    prober.start()
    results = await asyncio.gather(*tasks, return_exceptions=True)
    times = queue.get()
    prober.join()
    ok = sum(1 for r in results if r is True)
    return ok, time.time() - t0, opened, times


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--binary", default=os.path.join(HERE, "..", "..", "build", "service", "vellam-service"))
    ap.add_argument("--streams", type=int, default=500)
    opts = ap.parse_args()
    _, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))

    root = tempfile.mkdtemp(prefix="vellam-ai-bench-")
    up = svc = None
    try:
        up = subprocess.Popen([sys.executable, FAKE, "--port", "0", "--log", os.path.join(root, "upstream.log")],
                              stdout=subprocess.PIPE, text=True)
        up_port = json.loads(up.stdout.readline())["port"]
        svc = base.Service(opts.binary, "bench", root, os.path.join(root, "data", "vellam.db"),
                           ["--local-codes", "--rate-ai-user", "1000000/60"])
        r = svc.admin("ai", "upstream", "set", "--base", f"http://127.0.0.1:{up_port}/v1", "--model", "bench",
                      "--no-key")
        assert r.returncode == 0, r.stderr
        c = base.Client(svc)
        base.register(c)

        def play(script):
            req = urllib.request.Request(f"http://127.0.0.1:{up_port}/_script", data=json.dumps(script).encode(),
                                         method="PUT")
            urllib.request.urlopen(req).read()

        play({"name": "stamped"})
        stamps_from(svc.port, "/api/v1/client/ai/chat/stream", c.token)  # warm up
        direct = stamps_from(up_port, "/v1/chat/completions")
        relayed = stamps_from(svc.port, "/api/v1/client/ai/chat/stream", c.token)
        print(f"1. per event, {len(relayed)} events: straight from the upstream median {statistics.median(direct):.2f} ms "
              f"(p99 {pct(direct, 0.99):.2f}); through the relay median {statistics.median(relayed):.2f} ms "
              f"(p99 {pct(relayed, 0.99):.2f}); added {statistics.median(relayed) - statistics.median(direct):.2f} ms")

        play({"replies": [{"answer": {"content": "字" * 200}, "chunk": 2, "eventDelay": 0.25}]})
        ok, took, opened, times = asyncio.run(many_streams(svc.port, c.token, opts.streams, 8.0))
        print(f"2. {opts.streams} concurrent streams: all open with a first event after {opened:.1f} s, "
              f"{ok} ended with done after {took:.1f} s; {len(times)} ordinary requests while all were open: "
              f"median {statistics.median(times):.1f} ms, p99 {pct(times, 0.99):.1f} ms, worst {max(times):.1f} ms")
    finally:
        if svc and svc.proc.poll() is None:
            svc.stop()
        if up:
            up.terminate()
            up.wait()
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()

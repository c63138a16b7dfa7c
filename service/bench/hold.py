#!/usr/bin/env python3
"""Helpers of bench/load.sh that hold many connections to a loopback server.

    hold.py latency --port P [--idle N] [--slow N] [--requests N]
        opens N idle keep-alive connections (each has made one request) and N
        slow-header connections (one header line per second), then times fresh
        requests on new connections; prints "median_ms max_ms".
    hold.py memory --port P --pid PID --connections N
        opens N idle connections and prints "rss_before_kib rss_after_kib".

Only 127.0.0.1 is contacted."""

import argparse
import resource
import socket
import statistics
import threading
import time

PATH = b"/api/v1/client/config"
REQUEST = b"GET " + PATH + b" HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"


def connect(port):
    return socket.create_connection(("127.0.0.1", port), timeout=30)


def read_reply(sock):
    """One whole reply with a Content-Length body."""
    data = b""
    while b"\r\n\r\n" not in data:
        part = sock.recv(65536)
        if not part:
            raise ConnectionError("closed before the reply head")
        data += part
    head, _, body = data.partition(b"\r\n\r\n")
    length = 0
    for line in head.split(b"\r\n")[1:]:
        name, _, value = line.partition(b":")
        if name.strip().lower() == b"content-length":
            length = int(value)
    while len(body) < length:
        body += sock.recv(65536)
    return head.split(b" ", 2)[1]


def rss_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def idle_connections(port, count):
    socks = []
    for _ in range(count):
        s = connect(port)
        s.sendall(REQUEST)
        read_reply(s)  # now an idle kept-alive connection
        socks.append(s)
    return socks


def latency(opts):
    idle = idle_connections(opts.port, opts.idle)
    slow = [connect(opts.port) for _ in range(opts.slow)]
    for s in slow:
        s.sendall(b"GET " + PATH + b" HTTP/1.1\r\n")
    stop = threading.Event()

    def drip():
        n = 0
        while not stop.wait(1.0):
            n += 1
            for s in slow:
                s.sendall(f"X-Slow-{n}: {n}\r\n".encode())

    dripper = threading.Thread(target=drip, daemon=True)
    dripper.start()
    times = []
    for _ in range(opts.requests):
        began = time.monotonic()
        s = connect(opts.port)
        s.sendall(REQUEST)
        status = read_reply(s)
        times.append((time.monotonic() - began) * 1000)
        s.close()
        if status != b"200":
            raise SystemExit(f"unexpected status {status}")
        time.sleep(0.02)
    stop.set()
    dripper.join()
    for s in idle + slow:
        s.close()
    print(f"{statistics.median(times):.2f} {max(times):.2f}")


def memory(opts):
    before = rss_kib(opts.pid)
    socks = []
    for _ in range(opts.connections):
        socks.append(connect(opts.port))
    # Each connection has to be accepted and parked before the figure means anything.
    probe = connect(opts.port)
    probe.sendall(REQUEST)
    read_reply(probe)
    time.sleep(1.0)
    after = rss_kib(opts.pid)
    for s in socks + [probe]:
        s.close()
    print(f"{before} {after}")


def main():
    ap = argparse.ArgumentParser()
    sub = ap.add_subparsers(dest="mode", required=True)
    lat = sub.add_parser("latency")
    lat.add_argument("--port", type=int, required=True)
    lat.add_argument("--idle", type=int, default=0)
    lat.add_argument("--slow", type=int, default=0)
    lat.add_argument("--requests", type=int, default=50)
    mem = sub.add_parser("memory")
    mem.add_argument("--port", type=int, required=True)
    mem.add_argument("--pid", type=int, required=True)
    mem.add_argument("--connections", type=int, default=10000)
    opts = ap.parse_args()
    _, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
    latency(opts) if opts.mode == "latency" else memory(opts)


if __name__ == "__main__":
    main()

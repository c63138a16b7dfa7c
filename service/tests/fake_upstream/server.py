#!/usr/bin/env python3
"""A scripted stand-in for an OpenAI-compatible chat upstream, for tests.

    python3 server.py --port 0 --script <file or name> [--log FILE] [--host 127.0.0.1]

Prints {"event":"listening","port":N} as its first line on stdout, then one
JSON line per request it received (or writes those lines to --log). See
README.md beside it for the script format and the built-in scripts."""

import argparse
import json
import os
import select
import socket
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

ANSWER = "你好，创世主。这是测试回答。"

BUILTIN = {
    # One reply that suits both kinds of request: streamed chunks or one JSON answer.
    "answer": {"replies": [{"answer": {"content": ANSWER}}]},
    "reasoning": {"replies": [{"answer": {"content": ANSWER, "reasoning": "先查角色卡，再看细纲。"}}]},
    "think": {"replies": [{"answer": {"content": "<think>先想一想</think>\n\n" + ANSWER}}]},
    "markers": {"replies": [{"answer": {"content": "<!--小栖思考-->\n推理\n<!--/小栖思考-->\n" + ANSWER}}]},
    "empty": {"replies": [{"answer": {"content": ""}}]},
    "crlf": {"replies": [{"answer": {"content": ANSWER}, "newline": "\r\n"}]},
    "comments": {"replies": [{"events": [
        {"raw": ": keep-alive\n\n"},
        {"choices": [{"delta": {"role": "assistant", "content": ""}}]},
        {"raw": ": still thinking\n"},
        {"choices": [{"delta": {"content": "你好"}}]},
        {"raw": ":\n\n"},
        {"choices": [{"delta": {"content": "，创世主。"}}]},
        "[DONE]"]}]},
    # "界" is E7 95 8C: its bytes arrive in two writes.
    "split-utf8": {"replies": [{"events": [
        {"raw": "data: {\"choices\":[{\"delta\":{\"content\":\"世"},
        {"hex": "e795"},
        {"sleep": 0.2},
        {"hex": "8c"},
        {"raw": "\"}}]}\n\n"},
        "[DONE]"]}]},
    "error-mid-stream": {"replies": [{"events": [
        {"choices": [{"delta": {"content": "写到一半"}}]},
        {"error": {"message": "upstream exploded", "type": "server_error", "code": "internal"}}]}]},
    "401": {"replies": [{"status": 401, "json": {"error": {"message": "Incorrect API key provided",
                                                           "type": "invalid_request_error", "code": "invalid_api_key"}}}]},
    "429": {"replies": [{"status": 429, "json": {"error": {"message": "Rate limit reached", "type": "rate_limit",
                                                           "code": "rate_limit_exceeded"}}}]},
    "500": {"replies": [{"status": 500, "json": {"error": {"message": "internal", "type": "server_error"}}}]},
    "503": {"replies": [{"status": 503, "text": "Service Unavailable"}]},
    # A whole chat completion whatever was asked (an upstream that does not stream).
    "whole": {"replies": [{"json": {"choices": [{"index": 0, "message": {"role": "assistant", "content": ANSWER},
                                                 "finish_reason": "stop"}]}}]},
    "slow-first-byte": {"replies": [{"firstByteDelay": 2, "answer": {"content": ANSWER}}]},
    "hang": {"replies": [{"hangBeforeHead": True}]},
    "hang-mid-stream": {"replies": [{"events": [{"choices": [{"delta": {"content": "开头"}}]}], "hang": True}]},
    # Each event's content is the moment it was written (time.time()), for timing what lies between.
    "stamped": {"replies": [{"events": [{"stamp": True}] * 200 + ["[DONE]"], "eventDelay": 0.01}]},
    # Long answers, one small event every 20 ms (for the benchmark and for leaving mid-stream).
    "long": {"replies": [{"answer": {"content": "字" * 400}, "chunk": 2, "eventDelay": 0.02}]},
}


def load_script(spec):
    if spec in BUILTIN:
        return BUILTIN[spec]
    with open(spec, encoding="utf-8") as f:
        return json.load(f)


class State:
    def __init__(self, script, log):
        self.lock = threading.Lock()
        self.script = script
        self.served = 0
        self.received = 0
        self.requests = []
        self.log = log

    def next_reply(self):
        with self.lock:
            replies = self.script.get("replies") or [{"answer": {"content": ANSWER}}]
            i = self.served
            self.served += 1
            if self.script.get("cycle"):
                return replies[i % len(replies)]
            return replies[min(i, len(replies) - 1)]

    def number(self):
        with self.lock:
            self.received += 1
            return self.received - 1

    def record(self, entry):
        line = json.dumps(entry, ensure_ascii=False)
        with self.lock:
            self.requests.append(entry)
            self.log.write(line + "\n")
            self.log.flush()


def chunks(text, size):
    return [text[i:i + size] for i in range(0, len(text), size)] or [""]


def answer_events(answer, size):
    events = [{"choices": [{"index": 0, "delta": {"role": "assistant", "content": ""}}]}]
    for part in chunks(answer.get("reasoning", ""), size) if answer.get("reasoning") else []:
        events.append({"choices": [{"index": 0, "delta": {"reasoning_content": part}}]})
    for part in chunks(answer.get("content", ""), size):
        if part:
            events.append({"choices": [{"index": 0, "delta": {"content": part}}]})
    events.append({"choices": [{"index": 0, "delta": {}, "finish_reason": "stop"}]})
    events.append("[DONE]")
    return events


def single_body(answer, model):
    message = {"role": "assistant", "content": answer.get("content", "")}
    if answer.get("reasoning"):
        message["reasoning_content"] = answer["reasoning"]
    return {"id": "chatcmpl-test", "object": "chat.completion", "model": model,
            "choices": [{"index": 0, "message": message, "finish_reason": "stop"}]}


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "fake-upstream/1"

    def log_message(self, *args):
        pass

    def client_gone(self):
        """True once the client closed its side (checked without blocking)."""
        try:
            readable, _, _ = select.select([self.connection], [], [], 0)
            return bool(readable) and self.connection.recv(1, socket.MSG_PEEK) == b""
        except OSError:
            return True

    def wait_or_gone(self, seconds):
        end = time.time() + seconds
        while time.time() < end:
            if self.client_gone():
                return True
            time.sleep(min(0.05, max(0, end - time.time())))
        return False

    def hold(self, entry):
        while not self.client_gone():
            time.sleep(0.05)
        self.server.state.record({"event": "client_gone", "n": entry["n"]})

    def send(self, data):
        self.wfile.write(data)
        self.wfile.flush()

    def do_GET(self):
        if self.path == "/_requests":
            body = json.dumps(self.server.state.requests, ensure_ascii=False).encode()
            self.send_response(200)
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.send(body)
            return
        self.send_error(404)

    def do_PUT(self):
        if self.path != "/_script":
            return self.send_error(404)
        raw = self.rfile.read(int(self.headers.get("Content-Length") or 0))
        doc = json.loads(raw or b"{}")
        script = load_script(doc["name"]) if "name" in doc else doc
        with self.server.state.lock:
            self.server.state.script, self.server.state.served = script, 0
        self.send_response(204)
        self.send_header("Content-Length", "0")
        self.end_headers()

    def do_POST(self):
        raw = self.rfile.read(int(self.headers.get("Content-Length") or 0))
        try:
            body = json.loads(raw)
        except ValueError:
            body = None
        state = self.server.state
        entry = {"event": "request", "n": state.number(), "path": self.path,
                 "authorization": self.headers.get("Authorization"), "accept": self.headers.get("Accept"),
                 "body": body}
        state.record(entry)
        if not self.path.endswith("/chat/completions"):
            return self.send_error(404)
        reply = state.next_reply()
        streamed = bool(body and body.get("stream"))
        try:
            self.play(reply, streamed, body or {}, entry)
        except (BrokenPipeError, ConnectionResetError):
            state.record({"event": "client_gone", "n": entry["n"]})
        self.close_connection = True

    def play(self, reply, streamed, body, entry):
        if reply.get("hangBeforeHead"):
            return self.hold(entry)
        if reply.get("firstByteDelay") and self.wait_or_gone(reply["firstByteDelay"]):
            return self.server.state.record({"event": "client_gone", "n": entry["n"]})
        status = reply.get("status", 200)
        nl = reply.get("newline", "\n").encode()
        if "answer" in reply and not streamed:
            payload = json.dumps(single_body(reply["answer"], body.get("model", "")), ensure_ascii=False).encode()
            kind, items = "application/json", [{"bytes": payload}]
        elif "answer" in reply or "events" in reply:
            events = reply.get("events") or answer_events(reply["answer"], reply.get("chunk", 4))
            kind, items = "text/event-stream", events
        elif "json" in reply:
            kind, items = "application/json", [{"bytes": json.dumps(reply["json"]).encode()}]
        else:
            kind, items = "text/plain", [{"bytes": reply.get("text", "").encode()}]
        self.send_response(status)
        self.send_header("Content-Type", reply.get("headers", {}).get("Content-Type", kind))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.flush()
        delay = reply.get("eventDelay", 0)
        for item in items:
            if isinstance(item, str):  # "[DONE]"
                self.send(b"data: " + item.encode() + nl + nl)
            elif "sleep" in item:
                time.sleep(item["sleep"])
                continue
            elif "raw" in item:
                self.send(item["raw"].replace("\n", nl.decode()).encode())
            elif "hex" in item:
                self.send(bytes.fromhex(item["hex"]))
            elif "bytes" in item:
                self.send(item["bytes"])
            elif "stamp" in item:
                event = {"choices": [{"index": 0, "delta": {"content": "%.6f;" % time.time()}}]}
                self.send(b"data: " + json.dumps(event).encode() + nl + nl)
            else:
                self.send(b"data: " + json.dumps(item, ensure_ascii=False).encode() + nl + nl)
            if delay and self.wait_or_gone(delay):
                return self.server.state.record({"event": "client_gone", "n": entry["n"]})
        if reply.get("hang"):
            self.hold(entry)
        else:
            self.server.state.record({"event": "finished", "n": entry["n"]})


class Server(ThreadingHTTPServer):
    daemon_threads = True
    request_queue_size = 1024


def main():
    ap = argparse.ArgumentParser(description="scripted OpenAI-compatible upstream for tests")
    ap.add_argument("--port", type=int, default=0)
    ap.add_argument("--host", default="127.0.0.1")
    ap.add_argument("--script", default="answer", help="a script file (JSON) or a built-in name: " +
                    ", ".join(sorted(BUILTIN)))
    ap.add_argument("--log", help="write received requests here (JSON lines) instead of stdout")
    opts = ap.parse_args()
    log = open(opts.log, "a", encoding="utf-8") if opts.log else sys.stdout
    server = Server((opts.host, opts.port), Handler)
    server.state = State(load_script(opts.script), log)
    print(json.dumps({"event": "listening", "port": server.server_address[1]}), flush=True)
    try:
        server.serve_forever(poll_interval=0.2)
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()

"""A recording HTTP/1.1 server for the upload tests, its pytest fixture, and the texts that
sendrix prints for an HTTP upload.

The server keeps connections alive and logs every request as one JSON line: method, target,
headers, body length, sha256 of the body and the client's port as the connection id, so a test
can tell which requests shared one connection, and the time it arrived (seconds since the epoch). The path chooses the answer:

    /status/NNN/...  answers status NNN after reading the whole body
    /flaky/NNN[+S]/K/...  answers the first K requests for this very target with status NNN
                     (and "Retry-After: S" when +S is given), later ones as usual
    /drop/...        reads half of the announced body, then closes the connection
    /hang/...        reads the whole body and never answers (until the client goes away)
    anything else    201 after reading the whole body (DELETE: 204)

Usage: recording_server.py --port PORT --log FILE
"""
import argparse
import hashlib
import http.server
import json
import os
import pathlib
import re
import socket
import struct
import sys
import threading
import time
from fractions import Fraction

CHUNK = 1 << 20


class RecordingHandler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    log_path = None
    log_lock = threading.Lock()
    flaky_counts = {}  # target -> requests answered so far

    def _read_body(self, limit):
        digest = hashlib.sha256()
        received = 0
        while received < limit:
            chunk = self.rfile.read(min(CHUNK, limit - received))
            if not chunk:
                break
            digest.update(chunk)
            received += len(chunk)
        return received, digest.hexdigest()

    def _record(self, received, digest):
        entry = {
            "method": self.command,
            "target": self.path,
            "headers": [[name, value] for name, value in self.headers.items()],
            "body_length": received,
            "sha256": digest,
            "connection": self.client_address[1],
            "time": self.arrived,
        }
        with self.log_lock, open(self.log_path, "a", encoding="utf-8") as log:
            log.write(json.dumps(entry) + "\n")

    def _answer(self, status, retry_after=None):
        self.send_response(status)
        if retry_after is not None:
            self.send_header("Retry-After", retry_after)
        self.send_header("Content-Length", "0")
        self.end_headers()

    def _flaky_answer(self, parts):
        """(status, Retry-After) for a /flaky/ target, None once its failures are spent."""
        status, _, retry_after = parts[2].partition("+")
        with self.log_lock:
            answered = self.flaky_counts.get(self.path, 0)
            self.flaky_counts[self.path] = answered + 1
        if answered >= int(parts[3]):
            return None
        return int(status), retry_after or None

    def _handle(self):
        self.arrived = time.time()
        announced = int(self.headers.get("Content-Length") or 0)
        if self.path.startswith("/drop/"):
            received, digest = self._read_body(announced // 2)
            self._record(received, digest)
            # Closing with lingering off sends a reset, which the client's next write sees.
            self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            self.connection.close()
            self.close_connection = True
            return
        received, digest = self._read_body(announced)
        self._record(received, digest)
        if self.path.startswith("/hang/"):
            while self.rfile.read(1):
                pass
            self.close_connection = True
            return
        parts = self.path.split("/")
        flaky = self._flaky_answer(parts) if len(parts) > 4 and parts[1] == "flaky" else None
        if len(parts) > 2 and parts[1] == "status" and parts[2].isdigit():
            self._answer(int(parts[2]))
        elif flaky:
            self._answer(*flaky)
        else:
            self._answer(204 if self.command == "DELETE" else 201)

    do_PUT = do_POST = do_DELETE = do_GET = _handle

    def log_message(self, format, *args):
        """Requests go to the JSON log only."""


def serve(port, log_path):
    RecordingHandler.log_path = log_path
    server = http.server.ThreadingHTTPServer(("127.0.0.1", port), RecordingHandler)
    server.daemon_threads = True
    server.serve_forever()


if __name__ == "__main__":
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--log", required=True)
    options = parser.parse_args()
    serve(options.port, options.log)
    sys.exit(0)

import pytest  # noqa: E402  (the fixture side; the server above needs only the standard library)

from conftest import BANNER, ServerProcess, free_port  # noqa: E402


class RecordingServer:
    """The recording server on .port; .requests() gives what it received, in order."""

    def __init__(self, folder):
        folder = pathlib.Path(folder)
        self.port = free_port()
        self.log_path = folder / "requests.jsonl"
        self.log_path.write_bytes(b"")
        self._process = ServerProcess(
            "recording_server",
            [sys.executable, __file__, "--port", str(self.port), "--log", str(self.log_path)],
            [self.port], folder)

    def url(self, path):
        return f"http://127.0.0.1:{self.port}{path}"

    def requests(self):
        """The logged requests, each a dict; "headers" becomes a dict of lower-case names."""
        entries = []
        for line in self.log_path.read_text(encoding="utf-8").splitlines():
            entry = json.loads(line)
            entry["header_list"] = entry["headers"]
            entry["headers"] = {name.lower(): value for name, value in entry["headers"]}
            entries.append(entry)
        return entries

    def clear(self):
        self.log_path.write_bytes(b"")

    def stop(self):
        self._process.stop()


@pytest.fixture(scope="module")
def recording_server(tmp_path_factory):
    server = RecordingServer(tmp_path_factory.mktemp("recording"))
    yield server
    server.stop()


# What sendrix prints for an HTTP upload, built independently of the program.

SIZE_UNITS = ["Bytes", "KB", "MB", "GB", "TB", "PB", "EB"]


def format_size(count):
    """Four significant digits, halves rounded up, trailing zeros dropped: 10000 -> "9.766KB"."""
    if count < 1024:
        return f"{count}Bytes"
    unit = 0
    while count >= 1024 ** (unit + 1):
        unit += 1
    value = Fraction(count, 1024 ** unit)
    decimals = 4 - len(str(int(value)))
    scaled = int(value * 10 ** decimals + Fraction(1, 2))
    text = str(scaled)
    if decimals > 0:
        text = (text[:-decimals] + "." + text[-decimals:]).rstrip("0").rstrip(".")
    return text + SIZE_UNITS[unit]


def escape_controls(raw):
    """Control bytes (C0, DEL, and C1 in UTF-8) as "\\x" and two hex digits, as names print."""
    raw = re.sub(rb"\xc2[\x80-\x9f]", lambda m: b"".join(b"\\x%02x" % b for b in m.group()), raw)
    return re.sub(rb"[\x00-\x1f\x7f]", lambda m: b"\\x%02x" % m.group()[0], raw)


def shorten_name(name, width=40):
    """The name with its control bytes escaped; one of `width` bytes or more then keeps its first
    and last (width - 3) // 2 bytes."""
    raw = escape_controls(name.encode())
    if len(raw) < width:
        return raw
    keep = (width - 3) // 2
    return raw[:keep] + b"..." + raw[-keep:]


def progress_text(name, size, status, block=4096):
    """The progress lines of one file, one per block, and its completion line."""
    shown = shorten_name(name)
    total = format_size(size)
    lines = []
    for sent in range(block, size + block, block):
        sent = min(sent, size)
        lines.append(b"\r%s: %s of %s (%d%%)...      " % (shown, format_size(sent).encode(),
                                                         total.encode(), sent * 100 // size))
    lines.append(b"\r%s: %s uploaded [%d]          \n" % (shown, total.encode(), status))
    return b"".join(lines)


def http_summary(port, method="PUT", host="127.0.0.1", secure=False, login=False):
    """The banner and the connection summary of an HTTP run."""
    return (BANNER + f"Protocol: HTTP\nMethod: {method}\nServer: {host}\nPort: {port}\n\n".encode()
            + (b"Secure connection enabled.\n" if secure else b"")
            + (b"Authentication enabled.\n" if login else b"") + b"\n")


NO_FILE_SPECIFIED = b"No file specified, uploading all files...\n\n"


def closing_summary(total, files, errors):
    return b"\n%s in %d file(s) uploaded. %d error(s).\nDone.\n" % (format_size(total).encode(),
                                                                   files, errors)


def file_text(name, size, status=201, after=b""):
    """Everything stdout shows for one file at the normal level: name line, progress, `after`."""
    return shorten_name(name) + b": " + progress_text(name, size, status) + after


def expected_walk(folder, subdir=False, status=201):
    """(stdout text, total bytes, file count) of a walk of `folder` in the system's entry order,
    every file answered with `status`; folders whose names begin with "." are never entered."""
    text, total, count = b"", 0, 0
    for name in os.listdir(folder):
        path = os.path.join(folder, name)
        if os.path.isdir(path):
            if subdir and not name.startswith("."):
                inner = expected_walk(path, subdir, status)
                text, total, count = text + inner[0], total + inner[1], count + inner[2]
            continue
        size = os.path.getsize(path)
        text, total, count = text + file_text(name, size, status), total + size, count + 1
    return text, total, count


def make_tree(folder, tree):
    """Creates `tree` under `folder`: a dict of name -> bytes (a file) or dict (a folder)."""
    folder = pathlib.Path(folder)
    folder.mkdir(parents=True, exist_ok=True)
    for name, content in tree.items():
        if isinstance(content, dict):
            make_tree(folder / name, content)
        else:
            (folder / name).write_bytes(content)
    return folder

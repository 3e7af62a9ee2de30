"""What sendrix prints, byte for byte, at every display level and whatever its output goes to:
stdout to a file, to a pipe or to a terminal, and stdout and stderr into one file, which shows
the order of the two streams. The runs: a 10 MB file (over HTTP and FTP), the tree of awkward
names, a file whose read fails among good ones, and a server that never answers. The expected
bytes come from the models in recording_server.py and conftest.py, built apart from the program.
"""
import dataclasses
import os
import random
import subprocess
import threading
import tty

import pytest

from conftest import ftp_completion, ftp_progress, ftp_run_header, walk_files
from recording_server import (NO_FILE_SPECIFIED, closing_summary, http_summary, make_tree,
                              progress_text, shorten_name)
from recording_server import recording_server  # noqa: F401  (the fixture)
from test_ftp_failures import read_fault  # noqa: F401  (the fixture)
from test_http_upload import AWKWARD_TREE

TEN_MB = 10_000_000
LEVELS = {"normal": [], "progress": ["/display:progress"], "silent": ["/display:silent"]}


@dataclasses.dataclass
class Expected:
    """The output of a run as pieces in the order written, each tagged with what shows it:
    "normal" (stdout at the normal level), "progress" (stdout from the progress level up) or
    "err" (stderr, at the normal level)."""
    pieces: list
    status: int

    def shown(self, level, tags):
        visible = {"normal": {"normal", "progress", "err"}, "progress": {"progress"},
                   "silent": set()}[level]
        return b"".join(text for tag, text in self.pieces if tag in visible and tag in tags)

    def streams(self, level):
        """(stdout, stderr, both into one file) at the level."""
        return (self.shown(level, {"normal", "progress"}), self.shown(level, {"err"}),
                self.shown(level, {"normal", "progress", "err"}))


def http_file(name, size, status=201):
    return [("normal", shorten_name(name) + b": "), ("progress", progress_text(name, size, status))]


def http_run(port, files, total, count, errors, folder=True):
    head = http_summary(port) + (NO_FILE_SPECIFIED if folder else b"")
    return [("normal", head), *files, ("normal", closing_summary(total, count, errors))]


def run_every_way(sendrix, args, cwd, env, tmp_path):
    """{target: (status, stdout, stderr)} of the same run with stdout to a file, a pipe and a
    terminal; for "one file", stdout holds both streams and stderr is empty."""
    results = {}
    out_path, err_path = tmp_path / "stdout", tmp_path / "stderr"

    with open(out_path, "wb") as out, open(err_path, "wb") as err:
        status = sendrix.run_to(*args, stdout=out, stderr=err, cwd=cwd, env=env)
    results["file"] = (status, out_path.read_bytes(), err_path.read_bytes())

    with open(out_path, "wb") as out:
        status = sendrix.run_to(*args, stdout=out, stderr=subprocess.STDOUT, cwd=cwd, env=env)
    results["one file"] = (status, out_path.read_bytes(), b"")

    piped = sendrix.run(*args, cwd=cwd, env=env)
    results["pipe"] = (piped.returncode, piped.stdout, piped.stderr)

    # A terminal in raw mode passes the bytes unchanged (no "\n" to "\r\n").
    primary, secondary = os.openpty()
    tty.setraw(secondary)
    shown = []

    def drain():
        while True:
            try:
                chunk = os.read(primary, 1 << 16)
            except OSError:  # EIO once the program and this side have closed the terminal
                return
            if not chunk:
                return
            shown.append(chunk)

    reader = threading.Thread(target=drain)
    reader.start()
    try:
        with open(err_path, "wb") as err:
            status = sendrix.run_to(*args, stdout=secondary, stderr=err, cwd=cwd, env=env)
    finally:
        os.close(secondary)
        reader.join(timeout=30)
        os.close(primary)
    results["terminal"] = (status, b"".join(shown), err_path.read_bytes())
    return results


def check(sendrix, args, expected, level, cwd, tmp_path, env=None):
    out, err, both = expected.streams(level)
    wanted = {"file": (expected.status, out, err), "pipe": (expected.status, out, err),
              "terminal": (expected.status, out, err), "one file": (expected.status, both, b"")}
    runs = run_every_way(sendrix, [*args, *LEVELS[level]], cwd, env, tmp_path)
    for target, result in runs.items():
        assert result == wanted[target], (level, target)


@pytest.mark.parametrize("level", LEVELS)
def test_ten_megabytes_over_http(sendrix, recording_server, tmp_path, level):
    recording_server.clear()
    (tmp_path / "ten.bin").write_bytes(random.Random(5).randbytes(TEN_MB))
    expected = Expected(http_run(recording_server.port, http_file("ten.bin", TEN_MB), TEN_MB, 1,
                                 0, folder=False), 0)
    check(sendrix, ["ten.bin", recording_server.url("/in/")], expected, level, tmp_path,
          tmp_path)
    assert {r["body_length"] for r in recording_server.requests()} == {TEN_MB}


@pytest.mark.parametrize("level", LEVELS)
def test_ten_megabytes_over_ftp(sendrix, ftp_server, tmp_path, level):
    (tmp_path / "ten.bin").write_bytes(random.Random(5).randbytes(TEN_MB))
    expected = Expected([("normal", ftp_run_header(ftp_server.port) + b"ten.bin: "),
                         ("progress", ftp_progress("ten.bin", TEN_MB)
                          + ftp_completion("ten.bin", TEN_MB)),
                         ("normal", closing_summary(TEN_MB, 1, 0))], 0)
    ftp_server.clear()
    check(sendrix, ["ten.bin", ftp_server.url("/in/"), "/validate"], expected, level, tmp_path,
          tmp_path)
    stored = ftp_server.local(ftp_server.login_folder + "/in/ten.bin")
    assert stored.read_bytes() == (tmp_path / "ten.bin").read_bytes()


@pytest.mark.parametrize("level", LEVELS)
def test_awkward_tree(sendrix, recording_server, tmp_path, level):
    make_tree(tmp_path / "outbox", AWKWARD_TREE)
    files = walk_files(tmp_path / "outbox")
    pieces = [piece for path, size in files for piece in http_file(os.path.basename(path), size)]
    expected = Expected(http_run(recording_server.port, pieces, sum(s for _, s in files),
                                 len(files), 0), 0)
    check(sendrix, ["outbox", recording_server.url("/up/"), "/subdir"], expected, level,
          tmp_path, tmp_path)


@pytest.mark.parametrize("level", LEVELS)
def test_failing_file_among_good_ones(sendrix, recording_server, tmp_path, read_fault, level):
    sizes = {"good.txt": 5, "fragile.bin": 20_000, "also good.bin": 9000}
    make_tree(tmp_path / "outbox",
              {name: random.Random(name).randbytes(size) for name, size in sizes.items()})
    pieces = []
    for name in os.listdir(tmp_path / "outbox"):
        if name == "fragile.bin":
            # Its reads fail after 10,000 bytes: the progress lines up to there, then the report.
            lines = ftp_progress(name, sizes[name], [4096, 8192, 10_000])
            pieces += [("normal", b"fragile.bin: "), ("progress", lines),
                       ("err", b"\n\nSource file failure: Input/output error\n\n")]
        else:
            pieces += http_file(name, sizes[name])
    total = sum(sizes.values()) - sizes["fragile.bin"] + 10_000
    expected = Expected(http_run(recording_server.port, pieces, total, 3, 1), 8)
    check(sendrix, ["outbox", recording_server.url("/in/")], expected, level, tmp_path, tmp_path,
          env=read_fault(10_000))


@pytest.mark.parametrize("level", LEVELS)
def test_server_that_never_answers(sendrix, silent_server, tmp_path, level):
    (tmp_path / "stall.bin").write_bytes(random.Random(6).randbytes(10_000))
    # The body fits the socket buffers: every line shows, then the answer never comes.
    pieces = [*http_file("stall.bin", 10_000, status=0),
              ("err", b"\nUpload failure: Operation timed out: no data moved for 1000 ms\n\n")]
    expected = Expected(http_run(silent_server.port, pieces, 10_000, 1, 1, folder=False), 8)
    check(sendrix, ["stall.bin", f"http://127.0.0.1:{silent_server.port}/in/", "/timeout:1"],
          expected, level, tmp_path, tmp_path)

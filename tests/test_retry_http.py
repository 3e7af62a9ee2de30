"""/retry over HTTP: passing faults are tried again with back-off, final ones exactly once."""
import hashlib
import os
import re

import pytest

from conftest import free_port
from fault_servers import FaultProxy
from recording_server import closing_summary, file_text, http_summary, recording_server  # noqa: F401

RETRY_LINE = re.compile(rb"Retrying (\S+) \(attempt (\d+) of (\d+)\) in ([\d.]+) s: ([^\n]*)\n")


def retry_lines(stdout):
    """[(name, attempt, attempts, wait, reason)] of the retry lines in stdout."""
    return [(m[0].decode(), int(m[1]), int(m[2]), float(m[3]), m[4].decode())
            for m in RETRY_LINE.findall(stdout)]


def requests_for(server, target):
    return [r for r in server.requests() if r["target"] == target]


def test_retry_after_is_honoured_then_the_file_goes_through(sendrix, recording_server, tmp_path):
    recording_server.clear()
    (tmp_path / "a.bin").write_bytes(b"x" * 5000)
    result = sendrix.run("a.bin", recording_server.url("/flaky/503+1/1/"), "/retry:3",
                         cwd=tmp_path)
    assert result.returncode == 0, result.stderr
    first, second = requests_for(recording_server, "/flaky/503+1/1/a.bin")
    assert second["time"] - first["time"] >= 1.0
    assert second["sha256"] == hashlib.sha256(b"x" * 5000).hexdigest()
    assert retry_lines(result.stdout) == [
        ("a.bin", 2, 4, 1.0, "HTTP/1.1 503 Service Unavailable")]
    # The failed attempt's report, then the file as usual, and a summary of the final outcome.
    assert result.stderr == b"\nUpload failure: \nHTTP/1.1 503 Service Unavailable\n\n"
    assert result.stdout.endswith(closing_summary(10000, 1, 0))


def test_back_off_doubles_within_its_jitter(sendrix, recording_server, tmp_path):
    recording_server.clear()
    (tmp_path / "b.bin").write_bytes(b"y" * 100)
    result = sendrix.run("b.bin", recording_server.url("/flaky/429/2/"), "/retry:2",
                         cwd=tmp_path)
    assert result.returncode == 0, result.stderr
    times = [r["time"] for r in requests_for(recording_server, "/flaky/429/2/b.bin")]
    assert len(times) == 3
    waits = [w for _, _, _, w, _ in retry_lines(result.stdout)]
    assert 0.8 <= waits[0] <= 1.2 and 1.6 <= waits[1] <= 2.4, waits
    assert times[1] - times[0] >= 0.8 and times[2] - times[1] >= 1.6
    assert [(a, n) for _, a, n, _, _ in retry_lines(result.stdout)] == [(2, 3), (3, 3)]


def test_spent_retries_end_with_the_last_failure(sendrix, recording_server, tmp_path):
    recording_server.clear()
    (tmp_path / "c.bin").write_bytes(b"z" * 10)
    result = sendrix.run("c.bin", recording_server.url("/flaky/503+0/5/"), "/retry:2", "/move",
                         cwd=tmp_path)
    assert result.returncode == 8
    assert len(requests_for(recording_server, "/flaky/503+0/5/c.bin")) == 3
    assert (tmp_path / "c.bin").exists()
    assert result.stdout.endswith(closing_summary(30, 1, 1))


@pytest.mark.parametrize("status", [404, 403, 401, 400])
def test_final_refusals_make_one_attempt_and_print_as_without_retry(sendrix, recording_server,
                                                                     tmp_path, status):
    (tmp_path / "d.bin").write_bytes(b"d" * 10)
    url = recording_server.url(f"/status/{status}/")
    recording_server.clear()
    plain = sendrix.run("d.bin", url, cwd=tmp_path)
    recording_server.clear()
    retried = sendrix.run("d.bin", url, "/retry:5", cwd=tmp_path)
    assert len(requests_for(recording_server, f"/status/{status}/d.bin")) == 1
    assert (retried.returncode, retried.stdout, retried.stderr) == (
        plain.returncode, plain.stdout, plain.stderr)
    assert retried.returncode == 8


def test_nothing_is_retried_without_the_switch(sendrix, recording_server, tmp_path):
    recording_server.clear()
    (tmp_path / "e.bin").write_bytes(b"e")
    result = sendrix.run("e.bin", recording_server.url("/flaky/503/1/"), cwd=tmp_path)
    assert result.returncode == 8
    assert len(requests_for(recording_server, "/flaky/503/1/e.bin")) == 1
    assert retry_lines(result.stdout) == []


def test_silent_runs_print_no_retry_line(sendrix, recording_server, tmp_path):
    recording_server.clear()
    (tmp_path / "f.bin").write_bytes(b"f")
    result = sendrix.run("f.bin", recording_server.url("/flaky/503+0/1/"), "/retry:1",
                         "/display:silent", cwd=tmp_path)
    assert (result.returncode, result.stdout, result.stderr) == (0, b"", b"")
    assert len(requests_for(recording_server, "/flaky/503+0/1/f.bin")) == 2


def test_stop_halts_at_the_first_final_failure_only(sendrix, recording_server, tmp_path):
    recording_server.clear()
    folder = tmp_path / "files"
    folder.mkdir()
    for name in ("g1.bin", "g2.bin", "g3.bin"):
        (folder / name).write_bytes(name.encode())
    result = sendrix.run(str(folder), recording_server.url("/flaky/503+0/1/"), "/retry:1",
                         "/stop", cwd=tmp_path)
    # Each file's one 503 is mended by its retry, so /stop never stops the walk.
    assert result.returncode == 0, result.stderr
    assert len(recording_server.requests()) == 6
    assert len(retry_lines(result.stdout)) == 3


@pytest.fixture(scope="module")
def refusing_proxy(nginx, tmp_path_factory):
    """The proxy in front of nginx, resetting its first two connections."""
    port = free_port()
    proxy = FaultProxy(tmp_path_factory.mktemp("proxy_refuse"),
                       [(port, f"127.0.0.1:{nginx.port}", "refuse:2")])
    proxy.port = port
    yield proxy
    proxy.stop()


def test_reset_connections_are_made_anew(sendrix, nginx, refusing_proxy, tmp_path):
    nginx.clear()
    content = os.urandom(300000)
    (tmp_path / "h.bin").write_bytes(content)
    result = sendrix.run("h.bin", f"http://127.0.0.1:{refusing_proxy.port}/", "/retry:2",
                         cwd=tmp_path)
    assert result.returncode == 0, result.stderr
    assert (nginx.root / "h.bin").read_bytes() == content
    lines = retry_lines(result.stdout)
    assert [(n, a) for n, a, _, _, _ in lines] == [("h.bin", 2), ("h.bin", 3)]
    assert len(refusing_proxy.events("accept")) == 3


FILE_COUNT = 8
FILE_SIZE = 256 * 1024


def make_files(folder, count=FILE_COUNT, size=FILE_SIZE):
    """count files of size random bytes in folder; {name: content}."""
    folder.mkdir()
    contents = {f"f{i:03}.bin": os.urandom(size) for i in range(count)}
    for name, content in contents.items():
        (folder / name).write_bytes(content)
    return contents


def cutting_proxy(folder, nginx, size=FILE_SIZE):
    """The proxy in front of nginx, cutting each connection part way through one file: the
    first within its first file, each later one within the file after the one it resends."""
    port = free_port()
    skip = size + 512  # the resent file and its request head
    proxy = FaultProxy(folder, [(port, f"127.0.0.1:{nginx.port}",
                                 f"stream:{skip}:{size // 10}:{size * 9 // 10}")])
    proxy.port = port
    return proxy


def test_every_file_survives_a_cut_connection(sendrix, nginx, tmp_path_factory, tmp_path):
    nginx.clear()
    proxy = cutting_proxy(tmp_path_factory.mktemp("proxy_cut"), nginx)
    try:
        contents = make_files(tmp_path / "out")
        result = sendrix.run(str(tmp_path / "out"), f"http://127.0.0.1:{proxy.port}/in/",
                             "/retry:10", "/move", "/verify", "/atomic", cwd=tmp_path)
        assert result.returncode == 0, result.stderr
        stored = {p.name: p.read_bytes() for p in (nginx.root / "in").iterdir()}
        assert {n: hashlib.sha256(c).hexdigest() for n, c in stored.items()} == {
            n: hashlib.sha256(c).hexdigest() for n, c in contents.items()}
        assert list((tmp_path / "out").iterdir()) == []
        assert sorted({n for n, _, _, _, _ in retry_lines(result.stdout)}) == sorted(contents)
    finally:
        proxy.stop()


def test_without_retries_failed_files_stay_and_nothing_is_published_half_sent(
        sendrix, nginx, tmp_path_factory, tmp_path):
    nginx.clear()
    (nginx.root / "in").mkdir()
    proxy = cutting_proxy(tmp_path_factory.mktemp("proxy_cut0"), nginx)
    try:
        contents = make_files(tmp_path / "out")
        run = sendrix.start(str(tmp_path / "out"), f"http://127.0.0.1:{proxy.port}/in/",
                            "/retry:0", "/move", "/verify", "/atomic", cwd=tmp_path)
        # Whatever is published under its own name is whole, at every moment of the run.
        seen = set()
        while run.poll() is None:
            for entry in os.scandir(nginx.root / "in"):
                if not entry.name.endswith(".part") and entry.name not in seen:
                    assert entry.stat().st_size == FILE_SIZE, entry.name
                    seen.add(entry.name)
        stdout, stderr = run.communicate()
        assert run.returncode == 8
        failed = sorted(p.name for p in (tmp_path / "out").iterdir())
        assert failed and len(failed) < FILE_COUNT
        # Every file that failed is still local, and none of them is published.
        published = {p.name for p in (nginx.root / "in").iterdir() if p.name.endswith(".bin")}
        assert published == set(contents) - set(failed)
        for name in published:
            assert (nginx.root / "in" / name).read_bytes() == contents[name]
        assert not any(p.name.endswith(".part") for p in (nginx.root / "in").iterdir())
    finally:
        proxy.stop()

"""/update end to end against pyftpdlib (also over TLS), vsftpd, nginx (HTTP and HTTPS) and
sshd: a second run over an unchanged
tree stores nothing; a file changed locally, one whose server copy changed size and one the
server lost are sent again; a server that tells no time gets every file; the skipped outcome
in /json and /display:log; /move keeps skipped files; with /archive both must agree."""
import json
import os
import re
import time

import pytest

from conftest import FTP_PASSWORD, FTP_USER, FtpServer, _require_pyftpdlib
from recording_server import NO_FILE_SPECIFIED, make_tree
from sshd_server import client_home, sshd  # noqa: F401  (sshd is a fixture)
from test_sftp_upload import key_login
from test_walk_options import require_user_xattrs

FILES = {"a.txt": b"alpha", "b.txt": b"bravo", "c.txt": b"charlie", "d.txt": b"delta"}
SKIPPED = b"%s: skipped, the server's copy is current\n"


class Target:
    """One server as the tests use it: the URL and switches of a run, the local path of a
    stored file, and the stores its log shows (None where it keeps no such log)."""

    def __init__(self, url, args, stored, stores=None, env=None):
        self.url, self.args, self.stored, self.stores, self.env = url, args, stored, stores, env


def count(lines, prefix):
    return sum(1 for line in lines if line.startswith(prefix))


@pytest.fixture(params=["ftp", "ftps", "vsftpd", "http", "https", "sftp"])
def target(request, tmp_path):
    if request.param in ("ftp", "ftps"):
        tls = request.param == "ftps"
        server = request.getfixturevalue("ftp_server_tls" if tls else "ftp_server")
        server.clear()
        trust = request.getfixturevalue("test_certificates").trusted() if tls else None
        return Target(server.url("/up/"),
                      [FTP_USER, FTP_PASSWORD, "/validate", *(["/tls", "/passive"] if tls else [])],
                      lambda name: server.local(f"{server.login_folder}/up/{name}"),
                      lambda: count(server.log_lines(), "STOR "), env=trust)
    if request.param == "vsftpd":
        server = request.getfixturevalue("vsftpd")
        server.clear()
        return Target(server.url("/up/"), ["/validate"], lambda name: server.root / "up" / name,
                      lambda: count(server.log_lines(), "STOR "))
    if request.param in ("http", "https"):
        server = request.getfixturevalue("nginx")
        server.clear()
        tls = request.param == "https"
        trust = {"SSL_CERT_FILE": str(server.ca_file), "SSL_CERT_DIR": ""} if tls else None
        return Target(server.https_url("/up/") if tls else server.url("/up/"), [],
                      lambda name: server.root / "up" / name,
                      lambda: count(server.log_lines(), "PUT "), env=trust)
    server = request.getfixturevalue("sshd")
    folder = server.make_folder(f"update-{time.monotonic_ns()}")
    return Target(server.url(f"{folder}/"), [key_login(server)], lambda name: folder / name,
                  env=client_home(tmp_path / "home", server))


def stamp(path):
    status = path.stat()
    return status.st_ino, status.st_mtime_ns, status.st_size


def summary(total, files, skipped):
    return b"\n%s in %d file(s) uploaded, %d skipped. 0 error(s).\nDone.\n" % (total, files,
                                                                                 skipped)


def test_sends_only_what_the_server_lacks(sendrix, target, tmp_path):
    outbox = make_tree(tmp_path / "outbox", FILES)

    def run():
        stores = target.stores() if target.stores else None
        result = sendrix.run("outbox", target.url, *target.args, "/update", cwd=tmp_path,
                             env=target.env)
        assert (result.returncode, result.stderr) == (0, b"")
        return result.stdout, (target.stores() - stores if target.stores else None)

    stdout, stores = run()
    assert stdout.endswith(b"\n22Bytes in 4 file(s) uploaded, 0 skipped. 0 error(s).\nDone.\n")
    assert stores in (4, None)
    assert {name: target.stored(name).read_bytes() for name in FILES} == FILES

    # Unchanged: nothing is stored, and each file says so.
    before = {name: stamp(target.stored(name)) for name in FILES}
    stdout, stores = run()
    skipped = b"".join(SKIPPED % name.encode() for name in os.listdir(outbox))
    assert stdout.endswith(NO_FILE_SPECIFIED + skipped + summary(b"0Bytes", 0, 4))
    assert stores in (0, None)
    assert {name: stamp(target.stored(name)) for name in FILES} == before

    # A local change (same size, a later time), a remote change of size, a remote delete.
    (outbox / "a.txt").write_bytes(b"ALPHA")
    later = time.time() + 120
    os.utime(outbox / "a.txt", (later, later))
    target.stored("b.txt").write_bytes(b"bravo, longer on the server")
    target.stored("c.txt").unlink()
    kept = stamp(target.stored("d.txt"))
    stdout, stores = run()
    assert SKIPPED % b"d.txt" in stdout
    assert stdout.count(b"skipped, the server's copy is current") == 1
    assert stdout.endswith(summary(b"17Bytes", 3, 1))
    assert stores in (3, None)
    assert {name: target.stored(name).read_bytes() for name in FILES} == {**FILES, "a.txt": b"ALPHA"}
    assert stamp(target.stored("d.txt")) == kept


@pytest.fixture(scope="module")
def ftp_server_without_times(tmp_path_factory):
    """pyftpdlib that knows neither MDTM nor MFMT."""
    _require_pyftpdlib()
    server = FtpServer(tmp_path_factory.mktemp("ftp_without_times"),
                       extra=["--without", "MDTM", "--without", "MFMT"])
    yield server
    server.stop()


def test_a_server_that_tells_no_time_gets_every_file(sendrix, ftp_server_without_times,
                                                     tmp_path):
    server = ftp_server_without_times
    server.clear()
    make_tree(tmp_path / "outbox", FILES)
    for _ in range(2):
        result = sendrix.run("outbox", server.url("/up/"), FTP_USER, FTP_PASSWORD, "/validate",
                             "/update", cwd=tmp_path)
        assert (result.returncode, result.stderr) == (0, b"")
        assert result.stdout.endswith(summary(b"22Bytes", 4, 0))
    assert count(server.log_lines(), "STOR ") == 8
    assert count(server.log_lines(), "MDTM ") == 8


def test_skipped_files_are_records_and_stay_under_move(sendrix, nginx, tmp_path):
    nginx.clear()
    outbox = make_tree(tmp_path / "outbox", FILES)
    url = nginx.url("/up/")
    assert sendrix.run("outbox", url, "/update", cwd=tmp_path).returncode == 0

    result = sendrix.run("outbox", url, "/update", "/json", cwd=tmp_path)
    records = [json.loads(line) for line in result.stdout.decode().splitlines()]
    assert (result.returncode, result.stderr) == (0, b"")
    assert sorted((r["local"], r["outcome"], r["status"], r["bytes"]) for r in records[:-1]) == \
        sorted((str(outbox / name), "skipped", 0, 0) for name in FILES)
    assert {k: records[-1][k] for k in ("files", "sent", "skipped", "failed", "status")} == \
        {"files": 0, "sent": 0, "skipped": 4, "failed": 0, "status": 0}

    result = sendrix.run("outbox", url, "/update", "/display:log", cwd=tmp_path)
    lines = result.stdout.decode().splitlines()
    assert result.returncode == 0
    skipped = [line for line in lines if re.fullmatch(r"\S+Z skipped \".*\" -> \".*\" .*", line)]
    assert len(skipped) == 4, lines

    # /move deletes only what this run sent.
    (outbox / "b.txt").write_bytes(b"BRAVO!")
    result = sendrix.run("outbox", url, "/update", "/move", cwd=tmp_path)
    assert (result.returncode, result.stderr) == (0, b"")
    assert sorted(os.listdir(outbox)) == ["a.txt", "c.txt", "d.txt"]
    assert (nginx.root / "up" / "b.txt").read_bytes() == b"BRAVO!"


def test_with_archive_a_file_goes_only_when_both_say_so(sendrix, nginx, tmp_path):
    require_user_xattrs(tmp_path)
    nginx.clear()
    outbox = make_tree(tmp_path / "outbox", FILES)
    url = nginx.url("/up/")
    first = sendrix.run("outbox", url, "/update", "/archive", cwd=tmp_path)
    assert first.returncode == 0 and first.stdout.endswith(summary(b"22Bytes", 4, 0))

    # a.txt: flagged (its time moved), but the server's copy is current. b.txt: the server's
    # copy changed, but the flag is clear. c.txt: both say it needs sending.
    earlier = time.time() - 3600
    os.utime(outbox / "a.txt", (earlier, earlier))
    (nginx.root / "up" / "b.txt").write_bytes(b"changed on the server")
    (outbox / "c.txt").write_bytes(b"CHARLIE, changed")
    nginx.clear_log()

    result = sendrix.run("outbox", url, "/update", "/archive", cwd=tmp_path)
    assert (result.returncode, result.stderr) == (0, b"")
    assert SKIPPED % b"a.txt" in result.stdout
    assert result.stdout.endswith(summary(b"16Bytes", 1, 1))
    assert [line.split()[1] for line in nginx.log_lines() if line.startswith("PUT ")] == \
        ["/up/c.txt"]


def test_post_is_refused_before_connecting(sendrix, nginx, tmp_path):
    nginx.clear()
    (tmp_path / "a.txt").write_bytes(b"x")
    result = sendrix.run("a.txt", nginx.url("/up.php"), "/post", "/update", cwd=tmp_path)
    assert (result.returncode, result.stderr) == (
        1, b"/update cannot be used with /post: a POST stores under no name to ask about.\n")
    assert [line for line in nginx.log_lines()] == []

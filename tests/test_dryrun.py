"""/dryrun end to end: the files and URLs listed are exactly those a real run then sends (as
the server's log shows, or for SFTP the real run's records and the stored files), with /subdir,
/archive and the URL rules; nothing is contacted."""
import json
import os
import urllib.parse

import pytest

from conftest import FTP_PASSWORD, FTP_USER, LOGIN_FOLDER
from recording_server import make_tree
from recording_server import recording_server  # noqa: F401  (the fixture)
from sshd_server import client_home, sshd  # noqa: F401  (sshd is a fixture)
from test_ftp_upload import AWKWARD_TREE
from test_sftp_upload import key_login

UNUSED_URL = "http://127.0.0.1:9/in/"


def listing(result):
    """(local path, URL) of every file record of a /json dry run, and its summary."""
    records = [json.loads(line) for line in result.stdout.decode().splitlines()]
    files = [r for r in records if r["type"] == "file"]
    assert all(r["outcome"] == "listed" and r["status"] == 0 for r in files), files
    return {(r["local"], r["remote"]) for r in files}, records[-1]


def test_http_dry_run_lists_what_the_real_run_sends(sendrix, recording_server, tmp_path):
    recording_server.clear()
    make_tree(tmp_path / "outbox", AWKWARD_TREE)

    dry = sendrix.run("outbox", recording_server.url("/up/"), "/subdir", "/dryrun", "/json",
                      cwd=tmp_path)
    assert dry.returncode == 0 and dry.stderr == b""
    assert recording_server.requests() == [], "a dry run sends nothing"
    listed, summary = listing(dry)

    real = sendrix.run("outbox", recording_server.url("/up/"), "/subdir", cwd=tmp_path)
    assert real.returncode == 0
    targets = {recording_server.url(r["target"]) for r in recording_server.requests()}
    assert {url for _, url in listed} == targets
    assert len(listed) == len(targets) == summary["files"] == summary["listed"] == 13
    assert summary["bytes"] == sum(os.path.getsize(local) for local, _ in listed)
    for local, url in listed:
        relative = os.path.relpath(local, tmp_path / "outbox")
        assert url == recording_server.url("/up/" + urllib.parse.quote(relative, safe="/")), url


def test_ftp_dry_run_lists_what_the_real_run_stores(sendrix, ftp_server, tmp_path):
    ftp_server.clear()
    make_tree(tmp_path / "outbox", AWKWARD_TREE)
    login = [FTP_USER, FTP_PASSWORD]

    dry = sendrix.run("outbox", ftp_server.url("/up/"), *login, "/subdir", "/validate",
                      "--dry-run", "--json", cwd=tmp_path)
    assert (dry.returncode, dry.stderr) == (0, b"")
    assert ftp_server.log_lines() == [], "a dry run does not even log in"
    listed, _ = listing(dry)

    real = sendrix.run("outbox", ftp_server.url("/up/"), *login, "/subdir", "/validate",
                       cwd=tmp_path)
    assert real.returncode == 0
    stored = {line[len("STOR "):] for line in ftp_server.log_lines() if line.startswith("STOR ")}
    origin = ftp_server.url("")
    assert {LOGIN_FOLDER + urllib.parse.unquote(url[len(origin):]) for _, url in listed} == stored
    assert len(stored) == 13


def test_dry_run_text_lists_each_file_and_keeps_it(sendrix, tmp_path):
    make_tree(tmp_path / "outbox", {"a b.txt": b"12", "sub": {"c.txt": b"345"}})

    result = sendrix.run("outbox", UNUSED_URL, "/subdir", "/move", "/dryrun", cwd=tmp_path)

    assert (result.returncode, result.stderr) == (0, b"")
    outbox = str(tmp_path / "outbox")
    lines = result.stdout.split(b"\n\n")[-2:]
    assert sorted(lines[0].split(b"\n")) == sorted([
        f'"{outbox}/a b.txt" -> "http://127.0.0.1:9/in/a%20b.txt" 2Bytes'.encode(),
        f'"{outbox}/sub/c.txt" -> "http://127.0.0.1:9/in/sub/c.txt" 3Bytes'.encode()])
    assert lines[1] == b"5Bytes in 2 file(s) to upload. 0 error(s).\nDry run: nothing was sent.\n"
    assert (tmp_path / "outbox" / "a b.txt").exists() and (tmp_path / "outbox/sub/c.txt").exists()


@pytest.mark.parametrize("url, listed", [
    # URL, the URL each file is listed under
    ("http://127.0.0.1:9/in/up.php?k=v", "http://127.0.0.1:9/in/up.php?k=v"),
    ("http://127.0.0.1:9/in/?k=a.b", "http://127.0.0.1:9/in/x.txt?k=a.b"),
    ("ftp://127.0.0.1:9/in/", "ftp://127.0.0.1:9/in/x.txt"),
])
def test_dry_run_follows_the_url_rules(sendrix, tmp_path, url, listed):
    (tmp_path / "x.txt").write_bytes(b"x")
    result = sendrix.run("x.txt", url, "/dryrun", "/json", cwd=tmp_path)
    assert result.returncode == 0, result.stderr
    assert listing(result)[0] == {(str(tmp_path / "x.txt"), listed)}


def test_dry_run_with_archive_lists_only_changed_files(sendrix, recording_server, tmp_path):
    make_tree(tmp_path / "outbox", {"old.txt": b"sent before", "new.txt": b"changed"})
    first = sendrix.run("outbox", recording_server.url("/in/"), "/archive", cwd=tmp_path)
    assert first.returncode == 0
    if b"Clearing archive flag" not in first.stdout:
        pytest.fail("extended attributes are not supported here: /archive cannot be shown")
    (tmp_path / "outbox" / "new.txt").write_bytes(b"changed again")

    result = sendrix.run("outbox", UNUSED_URL, "/archive", "/dryrun", "/json", cwd=tmp_path)

    assert result.returncode == 0
    assert listing(result)[0] == {(str(tmp_path / "outbox" / "new.txt"),
                                   "http://127.0.0.1:9/in/new.txt")}


def test_dry_run_of_a_pattern_that_matches_nothing_gives_7(sendrix, tmp_path):
    result = sendrix.run(str(tmp_path / "*.none"), UNUSED_URL, "/dryrun")
    assert result.returncode == 7
    assert result.stderr == b"\nSource file error: No such file or directory\n\n"
    assert result.stdout.endswith(b"\n0Bytes in 0 file(s) to upload. 1 error(s).\n"
                                  b"Dry run: nothing was sent.\n")


def test_sftp_dry_run_lists_what_the_real_run_stores(sendrix, sshd, tmp_path):
    make_tree(tmp_path / "outbox", AWKWARD_TREE)
    url = sshd.url(f"{sshd.root}/dry/up/")
    switches = [key_login(sshd), "/subdir", "/validate", "/json"]
    env = client_home(tmp_path / "home", sshd)

    dry = sendrix.run("outbox", url, *switches, "/dryrun", cwd=tmp_path, env=env)
    assert (dry.returncode, dry.stderr) == (0, b"")
    assert not (sshd.root / "dry").exists(), "a dry run stores nothing"
    listed, _ = listing(dry)

    real = sendrix.run("outbox", url, *switches, cwd=tmp_path, env=env)
    assert real.returncode == 0
    records = [json.loads(line) for line in real.stdout.decode().splitlines()]
    sent = {(r["local"], r["remote"]) for r in records if r["type"] == "file"}
    assert sent == listed and len(sent) == 13
    origin = f"sftp://127.0.0.1:{sshd.port}"
    stored = {urllib.parse.unquote(remote[len(origin):]) for _, remote in listed}
    assert stored == {str(path) for path in (sshd.root / "dry" / "up").rglob("*") if path.is_file()}

"""/retry over FTP: passing replies and broken connections are tried again, final ones once."""
import hashlib
import os

import pytest

from conftest import (FTP_PASSWORD, FTP_USER, LOGIN_FOLDER, READ_ONLY_FOLDER, files_under,
                      wait_until)
from fault_servers import ProxiedFtpServer, ProxiedVsftpd
from test_retry_http import retry_lines

FILE_COUNT = 6
FILE_SIZE = 256 * 1024


def stores(server, name):
    return [line for line in server.log_lines() if line.startswith("STOR ") and name in line]


@pytest.mark.parametrize("name, reply, logins", [
    ("once421-a.bin", "421 Too many users, try later.", 2),
    ("once451-a.bin", "451 Local error, try again.", 1),
])
def test_passing_replies_are_tried_again(sendrix, ftp_server, tmp_path, name, reply, logins):
    ftp_server.clear()
    content = os.urandom(70000)
    (tmp_path / name).write_bytes(content)
    result = sendrix.run(name, ftp_server.url("/"), FTP_USER, FTP_PASSWORD, "/retry:2", "/move",
                         cwd=tmp_path)
    assert result.returncode == 0, result.stderr
    assert ftp_server.local(f"{LOGIN_FOLDER}/{name}").read_bytes() == content
    assert not (tmp_path / name).exists()
    assert len(stores(ftp_server, name)) == 2
    # 421 closes the control connection: the retry logs in again.
    assert ftp_server.login_count() == logins
    assert [(n, a, t, r) for n, a, t, _, r in retry_lines(result.stdout)] == [(name, 2, 3, reply)]


def test_final_replies_make_one_attempt(sendrix, ftp_server, tmp_path):
    (tmp_path / "a.txt").write_bytes(b"abc")
    url = ftp_server.url(READ_ONLY_FOLDER + "/")
    ftp_server.clear()
    plain = sendrix.run("a.txt", url, FTP_USER, FTP_PASSWORD, cwd=tmp_path)
    ftp_server.clear()
    retried = sendrix.run("a.txt", url, FTP_USER, FTP_PASSWORD, "/retry:4", cwd=tmp_path)
    assert len(stores(ftp_server, "a.txt")) == 1
    assert b"550" in retried.stderr
    assert (retried.returncode, retried.stdout, retried.stderr) == (
        plain.returncode, plain.stdout, plain.stderr)


def test_refused_login_makes_one_attempt(sendrix, ftp_server, tmp_path):
    (tmp_path / "a.txt").write_bytes(b"abc")
    ftp_server.clear()
    result = sendrix.run("a.txt", ftp_server.url("/"), FTP_USER, "wrong", "/retry:4", cwd=tmp_path)
    assert result.returncode == 5
    assert ftp_server.login_count() == 1
    assert retry_lines(result.stdout) == []


def test_vsftpd_553_makes_one_attempt(sendrix, vsftpd, tmp_path):
    vsftpd.clear()
    (tmp_path / "a.txt").write_bytes(b"abc")
    result = sendrix.run("a.txt", vsftpd.url(f"{vsftpd.root}/missing/"), "/retry:3",
                         cwd=tmp_path)
    assert b"553" in result.stderr
    assert result.returncode == 4
    assert len([line for line in vsftpd.log_lines() if line.startswith("STOR")]) == 1


@pytest.fixture
def refusing_ftp(tmp_path_factory):
    server = ProxiedFtpServer(tmp_path_factory.mktemp("ftp_refuse"), control_rule="refuse:2")
    yield server
    server.stop()


def test_connection_at_the_start_is_made_again(sendrix, refusing_ftp, tmp_path):
    (tmp_path / "a.txt").write_bytes(b"abc")
    result = sendrix.run("a.txt", refusing_ftp.url("/"), FTP_USER, FTP_PASSWORD, "/retry:2",
                         cwd=tmp_path)
    assert result.returncode == 0, result.stderr
    assert [(n, a) for n, a, _, _, _ in retry_lines(result.stdout)] == [
        ("127.0.0.1", 2), ("127.0.0.1", 3)]
    assert refusing_ftp.local(f"{LOGIN_FOLDER}/a.txt").read_bytes() == b"abc"


def make_files(folder):
    folder.mkdir()
    contents = {}
    for i in range(FILE_COUNT):
        contents[f"f{i:03}.bin"] = os.urandom(FILE_SIZE)
        (folder / f"f{i:03}.bin").write_bytes(contents[f"f{i:03}.bin"])
    return contents


def assert_every_file_delivered(stored, contents, outbox, stdout):
    """Every file stored byte-identical, none left in the outbox (/move), a retry line for each."""
    assert {n: hashlib.sha256(c).hexdigest() for n, c in stored.items()} == {
        n: hashlib.sha256(c).hexdigest() for n, c in contents.items()}
    assert list(outbox.iterdir()) == []
    assert sorted({n for n, _, _, _, _ in retry_lines(stdout)}) == sorted(contents)


@pytest.mark.parametrize("passive", [True, False], ids=["passive", "active"])
def test_every_file_survives_a_cut_connection(sendrix, tmp_path_factory, tmp_path, passive):
    # Passive: every other data connection is cut part way. Active: the data connections go
    # straight to the client, so every other store has its control connection cut at its
    # preliminary reply. pyftpdlib may answer 226 for what it got of a reset store, which
    # /verify finds short.
    rules = ({"data_rule": f"alternate:1:{FILE_SIZE - 1}"} if passive
             else {"control_rule": "stor:alternate"})
    server = ProxiedFtpServer(tmp_path_factory.mktemp("ftp_cut"), **rules)
    try:
        contents = make_files(tmp_path / "out")
        result = sendrix.run(str(tmp_path / "out"), server.url("/in/"), FTP_USER, FTP_PASSWORD,
                             "/retry:10", "/move", "/verify", "/atomic", "/validate",
                             *(["/passive"] if passive else []), cwd=tmp_path)
        assert result.returncode == 0, result.stderr
        assert_every_file_delivered(files_under(server.local(LOGIN_FOLDER + "/in")), contents,
                                    tmp_path / "out", result.stdout)
    finally:
        server.stop()


def test_every_file_survives_cut_data_connections_to_vsftpd(sendrix, tmp_path_factory, tmp_path):
    # vsftpd answers a reset data connection with "426 Failure reading network stream.".
    server = ProxiedVsftpd(tmp_path_factory.mktemp("vsftpd_cut"),
                           data_rule=f"alternate:1:{FILE_SIZE - 1}")
    try:
        contents = make_files(tmp_path / "out")
        result = sendrix.run(str(tmp_path / "out"), server.url("/in/"),
                             "/retry:10", "/move", "/verify", "/atomic", "/validate", "/passive",
                             cwd=tmp_path)
        assert result.returncode == 0, result.stderr
        assert_every_file_delivered(files_under(server.root / "in"), contents, tmp_path / "out",
                                    result.stdout)
    finally:
        server.stop()


def test_a_reconnect_that_fails_under_validate_says_the_connection_failed(sendrix,
                                                                         tmp_path_factory,
                                                                         tmp_path):
    # "slow-" stores are taken at about 1 MiB/s, so the kill lands part way; the server stays
    # down (its proxy too), so the retry's first folder request, on a connection made anew, is
    # refused.
    server = ProxiedFtpServer(tmp_path_factory.mktemp("gone"))
    try:
        (tmp_path / "slow-a.bin").write_bytes(os.urandom(3 * 1024 * 1024))
        run = sendrix.start("slow-a.bin", server.url("/in/"), FTP_USER, FTP_PASSWORD, "/validate",
                            "/retry:1", "/timeout:5", cwd=tmp_path)
        stored = server.local(f"{LOGIN_FOLDER}/in/slow-a.bin")
        wait_until(lambda: stored.exists() and stored.stat().st_size > 0,
                   "the server stores the file", run)
        server.kill_server()
        server.proxy.stop()
        stdout, stderr = run.communicate(timeout=60)
    finally:
        server.stop()
    assert run.returncode == 5
    assert [(n, a) for n, a, _, _, _ in retry_lines(stdout)] == [("slow-a.bin", 2)]
    assert b"Unable to create target folder on server" not in stderr
    assert stderr.count(b"\nConnection failed: ") == 1, stderr
    assert b"Couldn't connect to server" in stderr, stderr

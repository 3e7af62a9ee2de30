"""/atomic and /verify: files are published whole under their own name, and checked on the
server, over HTTP (WebDAV), FTP and SFTP."""
import os

import pytest

from conftest import FTP_PASSWORD, FTP_USER, LOGIN_FOLDER, part_name
from recording_server import recording_server  # noqa: F401  (a fixture)
from sshd_server import client_home, sshd  # noqa: F401  (a fixture)
from test_ftps_upload import SERVERS as FTPS_SERVERS
from test_ftps_upload import upload as ftps_upload
from test_sftp_upload import key_login


def nginx_requests(nginx):
    """(method, path, status) of each request in nginx's log."""
    return [tuple(line.split()[:3]) for line in nginx.log_lines()]


def test_http_atomic_puts_a_temporary_and_moves_it_over_the_old_copy(sendrix, nginx, tmp_path):
    nginx.clear()
    (nginx.root / "in").mkdir()
    (nginx.root / "in" / "a.bin").write_bytes(b"old copy")
    content = os.urandom(100000)
    (tmp_path / "a.bin").write_bytes(content)
    result = sendrix.run("a.bin", nginx.url("/in/"), "/atomic", "/verify", "/delete", "/move",
                         cwd=tmp_path)
    assert (result.returncode, result.stderr) == (0, b"")
    assert (nginx.root / "in" / "a.bin").read_bytes() == content
    assert sorted(os.listdir(nginx.root / "in")) == ["a.bin"]
    assert not (tmp_path / "a.bin").exists()
    methods = [(m, p) for m, p, _ in nginx_requests(nginx)]
    part = methods[0][1]
    assert part_name("/in", "a.bin").fullmatch(part), methods
    # No DELETE before the upload: the old copy stays until the new one replaces it.
    assert methods == [("PUT", part), ("HEAD", part), ("MOVE", part)]


@pytest.mark.parametrize("switch", ["/atomic", "/verify"])
def test_post_is_refused_with_atomic_and_verify(sendrix, recording_server, tmp_path, switch):
    recording_server.clear()
    (tmp_path / "a.txt").write_bytes(b"x")
    result = sendrix.run("a.txt", recording_server.url("/up.php"), "/post", switch, cwd=tmp_path)
    assert result.returncode == 1
    assert result.stderr.startswith(switch.encode() + b" cannot be used with /post: ")
    assert recording_server.requests() == []


def test_http_verify_fails_a_server_that_cannot_tell_the_size(sendrix, recording_server,
                                                               tmp_path):
    recording_server.clear()
    (tmp_path / "a.txt").write_bytes(b"abc")
    # The recording server does not know HEAD.
    result = sendrix.run("a.txt", recording_server.url("/in/"), "/verify", "/move", cwd=tmp_path)
    assert result.returncode == 8
    assert result.stderr == (b"\nVerification failed: The server cannot tell the size of the "
                             b"stored file: HTTP/1.1 501 Unsupported method ('HEAD')\n\n")
    assert (tmp_path / "a.txt").exists()


def ftp_commands(server, verbs):
    return [line for line in server.log_lines() if line.split(" ")[0] in verbs]


def test_ftp_atomic_stores_a_temporary_and_renames_it(sendrix, ftp_server, tmp_path):
    ftp_server.clear()
    folder = ftp_server.local(LOGIN_FOLDER)
    (folder / "a.bin").write_bytes(b"old")
    content = os.urandom(50000)
    (tmp_path / "a.bin").write_bytes(content)
    result = sendrix.run("a.bin", ftp_server.url("/"), FTP_USER, FTP_PASSWORD, "/atomic",
                         "/verify", "/delete", cwd=tmp_path)
    assert (result.returncode, result.stderr) == (0, b"")
    assert (folder / "a.bin").read_bytes() == content
    assert not any(entry.endswith(".part") for entry in os.listdir(folder))
    commands = ftp_commands(ftp_server, {"STOR", "SIZE", "RNFR", "RNTO", "DELE"})
    part = commands[0].split(" ", 1)[1]
    assert part_name(LOGIN_FOLDER, "a.bin").fullmatch(part), commands
    assert commands == [
        f"STOR {part}", f"SIZE {part}", f"RNFR {part}", f"RNTO {LOGIN_FOLDER}/a.bin"]


def test_ftp_verify_catches_a_truncating_server_and_move_keeps_the_file(sendrix, ftp_server,
                                                                         tmp_path):
    ftp_server.clear()
    name = "truncate-a.bin"
    (tmp_path / name).write_bytes(os.urandom(40000))
    plain = sendrix.run(name, ftp_server.url("/"), FTP_USER, FTP_PASSWORD, "/move", "/verify",
                        cwd=tmp_path)
    assert plain.returncode == 8
    assert plain.stderr.endswith(
        b"\nVerification failed: The server holds 20000 bytes of the 40000 sent\n\n")
    assert (tmp_path / name).exists()
    assert len(ftp_commands(ftp_server, {"STOR"})) == 1

    # Under /retry a short copy is a store that broke off: it continues from the server's size,
    # and this server cuts every store to half again.
    ftp_server.clear()
    retried = sendrix.run(name, ftp_server.url("/"), FTP_USER, FTP_PASSWORD, "/move", "/verify",
                          "/retry:2", cwd=tmp_path)
    assert retried.returncode == 8
    assert (tmp_path / name).exists()
    assert ftp_commands(ftp_server, {"REST", "STOR"}) == [
        f"STOR {LOGIN_FOLDER}/{name}", "REST 20000", f"STOR {LOGIN_FOLDER}/{name}",
        "REST 20000", f"STOR {LOGIN_FOLDER}/{name}"]


def test_ftp_atomic_removes_the_temporary_of_a_file_that_finally_fails(sendrix, ftp_server,
                                                                       tmp_path):
    ftp_server.clear()
    name = "reject552-a.bin"
    (tmp_path / name).write_bytes(b"z" * 5000)
    result = sendrix.run(name, ftp_server.url("/"), FTP_USER, FTP_PASSWORD, "/atomic", "/move",
                         cwd=tmp_path)
    assert result.returncode == 8
    assert b"552 Storage quota exceeded." in result.stderr
    assert not any(entry.endswith(".part") for entry in os.listdir(ftp_server.local(LOGIN_FOLDER)))
    stores = ftp_commands(ftp_server, {"STOR"})
    assert len(stores) == 1 and part_name(LOGIN_FOLDER, name).fullmatch(stores[0].split(" ", 1)[1])
    assert ftp_commands(ftp_server, {"DELE"}) == [f"DELE {stores[0].split(' ', 1)[1]}"]
    assert (tmp_path / name).exists()


def test_sftp_atomic_replaces_an_existing_file(sendrix, sshd, tmp_path):
    target = sshd.make_folder("atomic")
    (target / "a.bin").write_bytes(b"old")
    content = os.urandom(70000)
    (tmp_path / "a.bin").write_bytes(content)
    result = sendrix.run("a.bin", sshd.url(f"{target}/"), key_login(sshd), "/atomic", "/verify",
                         cwd=tmp_path, env=client_home(tmp_path / "home", sshd))
    assert (result.returncode, result.stderr) == (0, b"")
    assert (target / "a.bin").read_bytes() == content
    assert os.listdir(target) == ["a.bin"]


def test_sftp_verify_compares_the_stored_size(sendrix, sshd, tmp_path):
    target = sshd.make_folder("verify")
    (tmp_path / "b.bin").write_bytes(b"b" * 3000)
    result = sendrix.run("b.bin", sshd.url(f"{target}/"), key_login(sshd), "/verify", "/move",
                         cwd=tmp_path, env=client_home(tmp_path / "home", sshd))
    assert (result.returncode, result.stderr) == (0, b"")
    assert (target / "b.bin").read_bytes() == b"b" * 3000
    assert not (tmp_path / "b.bin").exists()


@pytest.mark.parametrize("server_name", list(FTPS_SERVERS))
def test_ftps_atomic_and_verify(sendrix, request, tmp_path, test_certificates, server_name):
    fixture = FTPS_SERVERS[server_name][0]
    server = request.getfixturevalue(fixture)
    server.clear()
    (tmp_path / "outbox").mkdir()
    content = os.urandom(80000)
    (tmp_path / "outbox" / "a.bin").write_bytes(content)
    result = ftps_upload(sendrix, tmp_path, test_certificates, server_name, server.url("/up/"),
                         "/validate", "/atomic", "/verify", "/move")
    assert (result.returncode, result.stderr) == (0, b""), server_name
    folder = server.local(server.login_folder + "/up")
    assert os.listdir(folder) == ["a.bin"]
    assert (folder / "a.bin").read_bytes() == content
    logged = [line.split(" ")[0] for line in server.log_lines()]
    assert {"SIZE", "RNFR", "RNTO"} <= set(logged), server_name

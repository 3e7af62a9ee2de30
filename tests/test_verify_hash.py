"""/verify over FTP compares SHA-256 digests where FEAT offers HASH with SHA-256 (the test
server's --hash), and sizes only where it does not."""
import hashlib
import os

import pytest

from conftest import (FTP_PASSWORD, FTP_USER, LOGIN_FOLDER, FtpServer, _require_pyftpdlib,
                      part_name)


def _hash_server(tmp_path_factory, name, current, tls=None):
    _require_pyftpdlib()
    return FtpServer(tmp_path_factory.mktemp(name), tls=tls, extra=["--hash", current])


@pytest.fixture(scope="module", params=["SHA-256", "SHA-1"])
def hash_server(request, tmp_path_factory):
    """pyftpdlib offering HASH, with SHA-256 the current algorithm or one OPTS must select."""
    server = _hash_server(tmp_path_factory, "ftp_hash", request.param)
    server.current = request.param
    yield server
    server.stop()


@pytest.fixture(scope="module")
def hash_server_tls(tmp_path_factory, test_certificates):
    server = _hash_server(tmp_path_factory, "ftp_hash_tls", "MD5", tls=test_certificates.loopback)
    yield server
    server.stop()


def hash_commands(server):
    """The OPTS HASH and HASH lines of the server's command log."""
    return [line for line in server.log_lines()
            if line.startswith(("HASH ", "OPTS HASH", "OPTS hash"))]


def selected(server):
    """The OPTS line a client sends before HASH when SHA-256 is not the current algorithm."""
    return [] if server.current == "SHA-256" else ["OPTS HASH SHA-256"]


def sha256(content):
    return hashlib.sha256(content).hexdigest()


def test_verify_compares_the_digests_and_move_removes_the_file(sendrix, hash_server, tmp_path):
    hash_server.clear()
    content = os.urandom(300000)
    (tmp_path / "a b.bin").write_bytes(content)
    (tmp_path / "e.bin").write_bytes(b"")
    result = sendrix.run("*.bin", hash_server.url("/"), FTP_USER, FTP_PASSWORD, "/verify",
                         "/move", cwd=tmp_path)
    assert (result.returncode, result.stderr) == (0, b"")
    folder = hash_server.local(LOGIN_FOLDER)
    assert (folder / "a b.bin").read_bytes() == content
    assert (folder / "e.bin").read_bytes() == b""
    assert not (tmp_path / "a b.bin").exists() and not (tmp_path / "e.bin").exists()
    # The files go in the walk's order; each HASH has its OPTS before it where one is needed.
    commands = hash_commands(hash_server)
    hashed = [line for line in commands if line.startswith("HASH ")]
    assert sorted(hashed) == [f"HASH {LOGIN_FOLDER}/a b.bin", f"HASH {LOGIN_FOLDER}/e.bin"]
    assert commands == [line for hash_line in hashed
                        for line in [*selected(hash_server), hash_line]]
    # FEAT is asked once for the connection, after the store and its SIZE.
    verbs = [line.split(" ")[0] for line in hash_server.log_lines()]
    assert verbs.count("FEAT") == 1
    assert verbs.index("STOR") < verbs.index("SIZE") < verbs.index("FEAT") < verbs.index("HASH")


@pytest.mark.parametrize("switches", [[], ["/atomic"]])
def test_a_wrong_digest_fails_the_file_and_move_keeps_it(sendrix, hash_server, tmp_path,
                                                         switches):
    hash_server.clear()
    name = "badhash-a.bin"
    content = os.urandom(50000)
    (tmp_path / name).write_bytes(content)
    result = sendrix.run(name, hash_server.url("/"), FTP_USER, FTP_PASSWORD, "/verify", "/move",
                         "/retry:2", *switches, cwd=tmp_path)
    assert result.returncode == 8
    assert result.stderr.endswith(
        b"\nVerification failed: The server's SHA-256 of the stored file is "
        + sha256(content + b"?").encode() + b", the local file's " + sha256(content).encode()
        + b"\n\n")
    assert (tmp_path / name).read_bytes() == content
    # Final: neither stored again nor, under /atomic, published.
    stores = [line for line in hash_server.log_lines() if line.startswith("STOR ")]
    stored = stores[0].split(" ", 1)[1]
    assert part_name(LOGIN_FOLDER, name).fullmatch(stored) if switches else (
        stored == f"{LOGIN_FOLDER}/{name}"), stored
    assert stores == [f"STOR {stored}"]
    assert hash_commands(hash_server) == [*selected(hash_server), f"HASH {stored}"]
    stored_names = set(os.listdir(hash_server.local(LOGIN_FOLDER))) - {"locked"}
    assert stored_names == (set() if switches else {name})


def test_a_refused_hash_fails_the_file_with_the_servers_reply(sendrix, hash_server, tmp_path):
    hash_server.clear()
    name = "nohash-a.bin"
    (tmp_path / name).write_bytes(b"n" * 3000)
    result = sendrix.run(name, hash_server.url("/"), FTP_USER, FTP_PASSWORD, "/verify", "/move",
                         cwd=tmp_path)
    assert result.returncode == 8
    assert result.stderr.endswith(b"\nVerification failed: The server cannot tell the SHA-256 "
                                  b"of the stored file: 550 Cannot hash this file.\n\n")
    assert (tmp_path / name).exists()


def test_a_resumed_store_is_hashed_whole(sendrix, hash_server, tmp_path):
    # The server breaks each store after 64 KiB: the retry continues with REST, and the digest
    # compared is that of the whole local file, not of the bytes sent last.
    hash_server.clear()
    name = "drop-a.bin"
    content = os.urandom(100000)
    (tmp_path / name).write_bytes(content)
    result = sendrix.run(name, hash_server.url("/"), FTP_USER, FTP_PASSWORD, "/verify", "/move",
                         "/retry:2", cwd=tmp_path)
    # The broken store is reported as it happens; the retry mends it.
    assert result.returncode == 0
    assert result.stderr == b"\nUpload failure: \n426 Connection closed; transfer aborted.\n\n"
    assert (hash_server.local(LOGIN_FOLDER) / name).read_bytes() == content
    assert not (tmp_path / name).exists()
    verbs = [line.split(" ")[0] for line in hash_server.log_lines()]
    assert verbs.count("STOR") == 2 and verbs.count("REST") == 1
    assert hash_commands(hash_server)[-1] == f"HASH {LOGIN_FOLDER}/{name}"


def test_a_server_without_hash_is_verified_by_size_only(sendrix, ftp_server, tmp_path):
    ftp_server.clear()
    (tmp_path / "badhash-a.bin").write_bytes(b"s" * 7000)
    result = sendrix.run("badhash-a.bin", ftp_server.url("/"), FTP_USER, FTP_PASSWORD, "/verify",
                         "/move", cwd=tmp_path)
    assert (result.returncode, result.stderr) == (0, b"")
    assert not (tmp_path / "badhash-a.bin").exists()
    assert hash_commands(ftp_server) == []
    assert "SIZE" in [line.split(" ")[0] for line in ftp_server.log_lines()]


def test_ftps_verify_compares_the_digests(sendrix, hash_server_tls, test_certificates, tmp_path):
    hash_server_tls.clear()
    content = os.urandom(80000)
    (tmp_path / "a.bin").write_bytes(content)
    (tmp_path / "badhash-b.bin").write_bytes(content)
    result = sendrix.run("*.bin", hash_server_tls.url("/"), FTP_USER, FTP_PASSWORD, "/tls",
                         "/passive", "/verify", "/move", cwd=tmp_path,
                         env=test_certificates.trusted())
    assert result.returncode == 8
    assert b"\nVerification failed: The server's SHA-256 of the stored file is " in result.stderr
    assert not (tmp_path / "a.bin").exists()
    assert (tmp_path / "badhash-b.bin").exists()
    commands = hash_commands(hash_server_tls)
    assert sorted(commands[1::2]) == [f"HASH {LOGIN_FOLDER}/a.bin",
                                      f"HASH {LOGIN_FOLDER}/badhash-b.bin"]
    assert commands[::2] == ["OPTS HASH SHA-256"] * 2


# ProFTPD's mod_digest answers HASH in two lines, "213-Computing SHA-256 digest" and the digest;
# every good file used to fail /verify (status 8), and /atomic then deleted its temporary.
@pytest.mark.parametrize("switches", [[], ["/atomic"]])
def test_verify_reads_proftpds_two_line_hash_reply(sendrix, proftpd, tmp_path, switches):
    proftpd.clear()
    contents = {"big.bin": os.urandom(3 * 1024 * 1024 + 5), "e.bin": b"", "a b.txt": b"text\n"}
    for name, content in contents.items():
        (tmp_path / name).write_bytes(content)

    result = sendrix.run("*.*", proftpd.url("/"), FTP_USER, FTP_PASSWORD, "/verify", "/move",
                         *switches, cwd=tmp_path)

    assert (result.returncode, result.stderr) == (0, b""), result.stdout[-300:]
    assert {p.name: p.read_bytes() for p in proftpd.root.iterdir()} == contents
    assert list(tmp_path.iterdir()) == []
    # SHA-1 is ProFTPD's current algorithm: each HASH has SHA-256 selected before it.
    hashed = [line for line in hash_commands(proftpd) if line.startswith("HASH ")]
    assert len(hashed) == len(contents)
    assert hash_commands(proftpd) == [line for hash_line in hashed
                                      for line in ["OPTS HASH SHA-256", hash_line]]

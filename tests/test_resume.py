"""Resume under /retry: a file-server store that broke part way continues from the server's
size (REST + STOR over FTP) when the server can, and starts again from 0 when it cannot; the
stored file is byte-identical either way."""
import hashlib
import os

import pytest

from conftest import FTP_PASSWORD, FTP_USER, LOGIN_FOLDER, wait_until
from fault_servers import ProxiedFtpServer, ProxiedVsftpd
from test_retry_http import retry_lines

MIB = 1024 * 1024


def big_file(path, size):
    """A file of `size` random-looking bytes (written in 1 MiB blocks); its sha256."""
    digest = hashlib.sha256()
    block = os.urandom(MIB)
    with open(path, "wb") as out:
        for i in range(size // MIB):
            chunk = block[i % 7:] + block[:i % 7]
            out.write(chunk)
            digest.update(chunk)
    return digest.hexdigest()


def sha256_of(path):
    digest = hashlib.sha256()
    with open(path, "rb") as stored:
        for chunk in iter(lambda: stored.read(MIB), b""):
            digest.update(chunk)
    return digest.hexdigest()




def upstream_bytes(server):
    """{connection number: bytes relayed from the client} of the proxy's finished connections."""
    return {int(n): int(up) for kind in ("cut", "close") for n, up in
            (e[1:] for e in server.proxy.events(kind))}


def run_cut_store(sendrix, tmp_path_factory, tmp_path, extra=(), retries="/retry:3"):
    """A 200 MiB passive store whose first data connection is cut at 100 MiB (a cut that early
    reaches pyftpdlib, which takes any end of the data for the end of the file, before the
    client has written everything)."""
    server = ProxiedFtpServer(tmp_path_factory.mktemp("resume"),
                              data_rule=f"alternate:{100 * MIB}:{100 * MIB}", extra=extra)
    digest = big_file(tmp_path / "big.bin", 200 * MIB)
    result = sendrix.run("big.bin", server.url("/"), FTP_USER, FTP_PASSWORD, "/passive",
                         retries, "/move", cwd=tmp_path, timeout=120)
    return server, digest, result


def test_a_cut_store_continues_with_rest(sendrix, tmp_path_factory, tmp_path):
    server, digest, result = run_cut_store(sendrix, tmp_path_factory, tmp_path)
    try:
        assert result.returncode == 0, result.stderr
        assert sha256_of(server.local(f"{LOGIN_FOLDER}/big.bin")) == digest
        assert not (tmp_path / "big.bin").exists()
        log = server.log_lines()
        rest = [line for line in log if line.startswith("REST ")]
        assert len(rest) == 1, log
        offset = int(rest[0].split()[1])
        assert 90 * MIB < offset <= 100 * MIB
        assert log[log.index(rest[0]) + 1] == f"STOR {LOGIN_FOLDER}/big.bin"
        # The control connection carries a few hundred bytes; the data connections the rest.
        sent = sorted(upstream_bytes(server).values())
        assert sum(sent) < 220 * MIB
        assert sent[-2] < 120 * MIB and sent[-1] < 120 * MIB
        assert len(retry_lines(result.stdout)) == 1
    finally:
        server.stop()


def test_a_server_that_cannot_continue_gets_the_file_again_from_0(sendrix, tmp_path_factory,
                                                                  tmp_path):
    server, digest, result = run_cut_store(sendrix, tmp_path_factory, tmp_path,
                                           extra=["--no-rest-stream"])
    try:
        assert result.returncode == 0, result.stderr
        assert sha256_of(server.local(f"{LOGIN_FOLDER}/big.bin")) == digest
        log = server.log_lines()
        assert not any(line.startswith("REST") for line in log)
        assert [line for line in log if line.startswith("STOR")] == [
            f"STOR {LOGIN_FOLDER}/big.bin"] * 2
    finally:
        server.stop()


def test_a_server_that_takes_rest_and_writes_from_0_fails_the_file(sendrix, tmp_path_factory,
                                                                   tmp_path):
    # The server answers REST with 350 and keeps only what the continued store sent: the size
    # is checked after every continued store, /verify or not.
    server, _, result = run_cut_store(sendrix, tmp_path_factory, tmp_path,
                                      extra=["--ignore-rest"], retries="/retry:1")
    try:
        assert result.returncode == 8, result.stderr
        log = server.log_lines()
        assert [line.split(" ")[0] for line in log if line.split(" ")[0] in {"REST", "STOR"}] == [
            "STOR", "REST", "STOR"], log
        offset = int(next(line for line in log if line.startswith("REST ")).split()[1])
        assert 90 * MIB < offset <= 100 * MIB
        assert result.stderr.endswith(f"\nUpload failure: The server holds {200 * MIB - offset} "
                                      f"bytes of the {200 * MIB} sent\n\n".encode())
        assert (tmp_path / "big.bin").exists()
    finally:
        server.stop()


@pytest.mark.parametrize("refused", [0, 2], ids=["back-at-once", "back-after-a-failed-retry"])
def test_a_server_killed_mid_file_and_restarted_gets_the_rest(sendrix, tmp_path_factory,
                                                              tmp_path, refused):
    # "slow-" stores are taken at about 1 MiB/s, so the kill lands part way. The server comes
    # back at once, or only once the first retry has found nobody there (its size query and its
    # store each reached the proxy and no server): the retry after that still continues where
    # the server's copy ends.
    server = ProxiedFtpServer(tmp_path_factory.mktemp("killed"))
    try:
        digest = big_file(tmp_path / "slow-a.bin", 3 * MIB)
        run = sendrix.start("slow-a.bin", server.url("/"), FTP_USER, FTP_PASSWORD, "/retry:5",
                            "/timeout:5", "/move", cwd=tmp_path)
        stored = server.local(f"{LOGIN_FOLDER}/slow-a.bin")
        wait_until(lambda: stored.exists() and stored.stat().st_size > 0,
                   "the server stores the file", run)
        server.kill_server()
        accepted = len(server.proxy.events("accept"))
        wait_until(lambda: len(server.proxy.events("accept")) >= accepted + refused,
                   "the first retry finds no server", run)
        server.start_server()
        stdout, stderr = run.communicate(timeout=60)
        assert run.returncode == 0, stderr
        assert sha256_of(stored) == digest
        assert not (tmp_path / "slow-a.bin").exists()
        assert [n for n, _, _, _, _ in retry_lines(stdout)][:1] == ["slow-a.bin"]
        rest = [line for line in server.log_lines() if line.startswith("REST ")]
        assert rest, server.log_lines()
        if refused:
            # A retry or more while the server was away, then the rest of the file once.
            assert len(retry_lines(stdout)) >= 2
            assert len(rest) == 1 and int(rest[0].split()[1]) > 0, rest
    finally:
        server.stop()


@pytest.mark.parametrize("retries, status", [("/retry:3", 0), ("/retry:0", 8)])
def test_a_name_with_a_control_byte_continues_in_its_own_stand_in(sendrix, tmp_path_factory,
                                                                   tmp_path, retries, status):
    # libcurl will not STOR such a name, so it is stored under a stand-in and renamed. vsftpd
    # fills the gap before a REST offset with zeros, so a continued store must go to the stand-in
    # that holds the first bytes, with the offset that file gives. The old copy is smaller than
    # what the first store reached, so an offset taken from it would pass for a resume point.
    server = ProxiedVsftpd(tmp_path_factory.mktemp("stand_in"), data_rule=f"alternate:{MIB}:{MIB}")
    try:
        name = "a\x01b.bin"
        (server.root / name).write_bytes(b"old" * 30000)
        digest = big_file(tmp_path / name, 3 * MIB)
        result = sendrix.run(name, server.url("/"), "/passive", retries, "/move", cwd=tmp_path)
        assert result.returncode == status, result.stderr
        stored = server.root / name
        # No stand-in stays: the one stand-in of the file has its name, or was removed.
        assert os.listdir(server.root) == [name]
        if status == 0:
            assert sha256_of(stored) == digest
            rest = [line for line in server.log_lines() if line.startswith("REST ")]
            assert len(rest) == 1 and 90 * MIB // 100 < int(rest[0].split()[1]) <= MIB, rest
        else:
            assert stored.read_bytes() == b"old" * 30000
            assert (tmp_path / name).exists()
    finally:
        server.stop()


def test_delete_does_not_remove_what_a_continued_store_goes_on_from(sendrix, tmp_path_factory,
                                                                     tmp_path):
    # /delete removes the old copy before the first store only: a DELE before the continued
    # one would leave vsftpd a gap to fill with zeros.
    server = ProxiedVsftpd(tmp_path_factory.mktemp("delete"), data_rule=f"alternate:{MIB}:{MIB}")
    try:
        digest = big_file(tmp_path / "a.bin", 3 * MIB)
        result = sendrix.run("a.bin", server.url("/"), "/passive", "/retry:3", "/delete", "/move",
                             cwd=tmp_path)
        assert result.returncode == 0, result.stderr
        assert sha256_of(server.root / "a.bin") == digest
        log = server.log_lines()
        assert [line.split(" ")[0] for line in log if line.split(" ")[0] in
                {"DELE", "REST", "STOR"}] == ["DELE", "STOR", "REST", "STOR"], log
    finally:
        server.stop()


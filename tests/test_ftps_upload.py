"""FTP over TLS end to end: explicit (ftp:// with /tls) and implicit (ftps://) on vsftpd, ProFTPD
and pyftpdlib, the certificate checked against a test authority. The awkward-name tree and 100
small files arrive byte-identical over TLS 1.3, every data connection resumes the control
connection's TLS session, and /move deletes only what the server confirmed, as over plain FTP
(/delete over TLS: test_ftp_upload.py)."""
import random
import re

import pytest
import vsftpd_config

from conftest import (ACTIVE_TLS_SINCE, FTP_PASSWORD, FTP_USER, files_under, ftp_run_header,
                      ftp_walk_text, libcurl_version, walk_files)
from recording_server import NO_FILE_SPECIFIED, closing_summary, make_tree
from test_ftp_upload import AWKWARD_TREE, commands

# server fixture, switches, login arguments
SERVERS = {
    "vsftpd-explicit": ("vsftpd_tls", ["/tls"], []),
    "vsftpd-implicit": ("vsftpd_implicit_tls", [], []),
    "proftpd-explicit": ("proftpd_tls", ["/tls"], [FTP_USER, FTP_PASSWORD]),
    "proftpd-implicit": ("proftpd_implicit_tls", [], [FTP_USER, FTP_PASSWORD]),
    "pyftpdlib-explicit": ("ftp_server_tls", ["/tls"], [FTP_USER, FTP_PASSWORD]),
}
# mode: its switches
MODES = {"passive": ["/passive"], "active": []}
DELETING = b"Deleting the local file...\n"
# What vsftpd's TLS log says of each connection.
TLS_STATE = re.compile(r'"SSL version: (\S+), SSL cipher: \S+, (reused|not reused), ')


def tls_states(server):
    """[(TLS version, "reused" or "not reused")] of each TLS connection vsftpd logged."""
    text = vsftpd_config.log_path(server.folder).read_text(errors="replace")
    return TLS_STATE.findall(text)


def hundred_small_files(folder):
    rng = random.Random(13)
    make_tree(folder, {f"f{n:03}.bin": rng.randbytes(rng.randrange(1, 40_000)) for n in range(100)})


def upload(sendrix, tmp_path, certificates, server_name, url, *switches, mode="passive"):
    """Sends tmp_path/outbox to url in the mode given, with the login and TLS switch of the
    server, trusting the test authority."""
    if mode == "active" and libcurl_version() < ACTIVE_TLS_SINCE:
        version = ".".join(map(str, libcurl_version()))
        pytest.skip(f"libcurl {version} sends active-mode data without TLS, so sendrix refuses "
                    "active mode over TLS (test_ftps_refusals.py)")
    _, tls_switches, login = SERVERS[server_name]
    return sendrix.run("outbox", url, *login, *tls_switches, *MODES[mode], *switches,
                       cwd=tmp_path, env=certificates.trusted(), timeout=120)


@pytest.mark.parametrize("mode", MODES)
@pytest.mark.parametrize("server_name", SERVERS)
def test_awkward_tree_arrives_byte_identical(sendrix, request, tmp_path, test_certificates,
                                             server_name, mode):
    fixture, tls_switches, login = SERVERS[server_name]
    server = request.getfixturevalue(fixture)
    server.clear()
    make_tree(tmp_path / "outbox", AWKWARD_TREE)
    files = walk_files(tmp_path / "outbox")
    walk, total = ftp_walk_text(files)

    result = upload(sendrix, tmp_path, test_certificates, server_name, server.url("/up/"),
                    "/subdir", "/validate", mode=mode)

    assert (result.returncode, result.stderr) == (0, b""), server_name
    header = ftp_run_header(server.port, passive=mode == "passive", login=bool(login),
                            secure=True)
    assert result.stdout == (header + NO_FILE_SPECIFIED + walk
                             + closing_summary(total, len(files), 0)), server_name
    sent = {path: (tmp_path / "outbox" / path).read_bytes() for path, _ in files}
    assert files_under(server.local(server.login_folder + "/up")) == sent, server_name
    assert FTP_PASSWORD.encode() not in result.stdout + result.stderr

    lines = server.log_lines()
    assert server.login_count() == 1, (server_name, lines)
    # Explicit TLS is asked for before anything else; with implicit TLS nothing is asked.
    first = ["AUTH TLS"] if tls_switches else []
    assert lines[:len(first) + 1] == first + [f"USER {login[0] if login else 'anonymous'}"]
    assert {"PBSZ 0", "PROT P"} <= set(lines), server_name
    assert sorted(commands(lines, "STOR")) == sorted(
        server.as_logged(f"STOR {server.login_folder}/up/{path}") for path in sent), server_name


@pytest.mark.parametrize("mode", MODES)
@pytest.mark.parametrize("server_name", ["vsftpd-explicit", "vsftpd-implicit"])
def test_hundred_small_files_over_tls_1_3(sendrix, request, tmp_path, test_certificates,
                                          server_name, mode):
    fixture = SERVERS[server_name][0]
    server = request.getfixturevalue(fixture)
    server.clear()
    hundred_small_files(tmp_path / "outbox")
    files = walk_files(tmp_path / "outbox")
    walk, total = ftp_walk_text(files)

    result = upload(sendrix, tmp_path, test_certificates, server_name, server.url("/"),
                    mode=mode)

    assert (result.returncode, result.stderr) == (0, b""), server_name
    assert result.stdout == (ftp_run_header(server.port, passive=mode == "passive", secure=True)
                             + NO_FILE_SPECIFIED + walk + closing_summary(total, 100, 0))
    assert files_under(server.root) == {
        path: (tmp_path / "outbox" / path).read_bytes() for path, _ in files}
    # One control connection, then 100 data connections, each resuming the TLS 1.3 session.
    assert server.login_count() == 1
    assert tls_states(server) == [("TLSv1.3", "not reused")] + [("TLSv1.3", "reused")] * 100


# ProFTPD's default asks each data connection to resume the control connection's session; with
# TLS 1.3 a session resumed once was offered no more, and every second store failed with "425
# Unable to build data connection".
@pytest.mark.parametrize("host", ["127.0.0.1", "::1"])
@pytest.mark.parametrize("server_name", ["proftpd-explicit", "proftpd-implicit"])
def test_hundred_small_files_to_proftpd_over_tls_1_3(sendrix, request, tmp_path,
                                                      test_certificates, server_name, host):
    server = request.getfixturevalue(SERVERS[server_name][0])
    server.clear()
    hundred_small_files(tmp_path / "outbox")
    files = walk_files(tmp_path / "outbox")
    walk, total = ftp_walk_text(files)
    url_host = f"[{host}]" if ":" in host else host

    result = upload(sendrix, tmp_path, test_certificates, server_name,
                    server.url("/", host=url_host))

    assert (result.returncode, result.stderr) == (0, b""), (server_name, host)
    assert result.stdout == (ftp_run_header(server.port, passive=True, login=True, secure=True,
                                            host=host)
                             + NO_FILE_SPECIFIED + walk + closing_summary(total, 100, 0))
    assert files_under(server.root) == {
        path: (tmp_path / "outbox" / path).read_bytes() for path, _ in files}
    assert server.login_count() == 1
    assert server.tls_connections() == [("control", "TLSv1.3")] + ["resumed"] * 100


def test_move_deletes_only_what_the_server_confirmed(sendrix, ftp_server_tls, tmp_path,
                                                     test_certificates):
    ftp_server_tls.clear()
    make_tree(tmp_path / "outbox", {"kept.txt": b"stored and confirmed\n",
                                    "reject552-full.bin": b"taken, then refused with 552\n"})

    result = upload(sendrix, tmp_path, test_certificates, "pyftpdlib-explicit",
                    ftp_server_tls.url("/in/"), "/move", "/validate")

    # The refused file fails with 8 and stays; the confirmed one is deleted after its 226.
    assert result.returncode == 8
    assert result.stderr == b"\nUpload failure: \n552 Storage quota exceeded.\n\n"
    assert result.stdout.count(DELETING) == 1
    assert sorted(p.name for p in (tmp_path / "outbox").iterdir()) == ["reject552-full.bin"]
    stored = ftp_server_tls.local(ftp_server_tls.login_folder + "/in")
    assert (stored / "kept.txt").read_bytes() == b"stored and confirmed\n"
    assert FTP_PASSWORD.encode() not in result.stdout + result.stderr

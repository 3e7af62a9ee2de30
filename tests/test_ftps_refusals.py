"""FTP over TLS refused end to end, with nothing of the login sent in the clear: an untrusted
certificate, a certificate for another host name, a server without TLS under /tls, active mode
with a libcurl that would send the data unencrypted, and /tls on http://. Then the server's own
refusals over TLS, with the same outcomes as over plain FTP."""
import subprocess

import pytest

from conftest import (ACTIVE_TLS_SINCE, BANNER, FTP_PASSWORD, FTP_USER, READ_ONLY_FOLDER,
                      ftp_run_header, libcurl_version)
from recording_server import NO_FILE_SPECIFIED, closing_summary, make_tree, shorten_name

UNTRUSTED = b"SSL certificate problem: unable to get local issuer certificate"
WRONG_NAME = b"SSL: no alternative certificate subject name matches target host name '127.0.0.1'"
NO_TLS = b'The server does not offer TLS (it answered "%s"); the login was not sent'
ACTIVE = (b"Active mode over TLS needs libcurl 8.0 or later: libcurl 7.88.1 would send the file "
          b"data unencrypted. Use passive mode.")


def trust(certificates, authority):
    """The environment for one authority: "test" (the test's own), "untrusted" (one that signed
    nothing), "system" (the system's store alone)."""
    if authority == "system":
        return {}
    ca_file = certificates.ca_file if authority == "test" else certificates.untrusted_ca_file
    return {"SSL_CERT_FILE": str(ca_file), "SSL_CERT_DIR": ""}


CONNECTION_CASES = [
    # id, server fixture, arguments after the URL, trusted authority, explanation, commands the
    # server received
    ("untrusted-explicit", "vsftpd_tls", ["/tls"], "untrusted", UNTRUSTED, ["AUTH TLS"]),
    ("untrusted-implicit", "vsftpd_implicit_tls", [], "untrusted", UNTRUSTED, []),
    ("system-store-only", "vsftpd_tls", ["/tls"], "system", UNTRUSTED, ["AUTH TLS"]),
    ("untrusted-with-password", "ftp_server_tls", [FTP_USER, FTP_PASSWORD, "/tls"], "untrusted",
     UNTRUSTED, ["AUTH TLS"]),
    ("wrong-host-name", "vsftpd_tls_elsewhere", ["/tls"], "test", WRONG_NAME, ["AUTH TLS"]),
    ("no-tls-vsftpd", "vsftpd", ["/tls"], "test",
     NO_TLS % b"530 Please login with USER and PASS.", ["AUTH TLS", "AUTH SSL"]),
    ("no-tls-with-password", "ftp_server", [FTP_USER, FTP_PASSWORD, "/tls"], "test",
     NO_TLS % b'500 Command "AUTH" not understood.', ["AUTH TLS", "AUTH SSL"]),
]


@pytest.mark.parametrize("fixture, arguments, authority, explanation, received",
                         [case[1:] for case in CONNECTION_CASES],
                         ids=[case[0] for case in CONNECTION_CASES])
def test_connection_refused_before_the_login(sendrix, request, tmp_path, test_certificates,
                                             fixture, arguments, authority, explanation, received):
    server = request.getfixturevalue(fixture)
    server.clear()
    (tmp_path / "a.txt").write_bytes(b"never sent\n")

    result = sendrix.run("a.txt", server.url("/"), *arguments, "/passive", cwd=tmp_path,
                         env=trust(test_certificates, authority))

    case = (fixture, authority)
    assert result.returncode == 5, case
    login = FTP_PASSWORD in arguments
    assert result.stdout == ftp_run_header(server.port, passive=True, login=login, secure=True)
    assert result.stderr == b"\nConnection failed: " + explanation + b"\n\n", case
    # Neither the user nor the password reached the server.
    assert server.log_lines() == received, case
    assert FTP_PASSWORD.encode() not in result.stdout + result.stderr


@pytest.mark.parametrize("fixture", ["vsftpd_tls", "vsftpd_implicit_tls"])
def test_active_mode_refused_with_a_libcurl_that_sends_it_in_the_clear(
        sendrix, request, tmp_path, test_certificates, fixture):
    server = request.getfixturevalue(fixture)
    server.clear()
    (tmp_path / "a.txt").write_bytes(b"would cross unencrypted\n")
    switches = ["/tls"] if fixture == "vsftpd_tls" else []
    if libcurl_version() >= ACTIVE_TLS_SINCE:
        pytest.skip("this libcurl encrypts active-mode data connections")

    result = sendrix.run("a.txt", server.url("/"), *switches, cwd=tmp_path,
                         env=test_certificates.trusted())

    assert result.returncode == 5
    assert result.stdout == ftp_run_header(server.port, secure=True)
    assert result.stderr == b"\nConnection failed: " + ACTIVE + b"\n\n"
    assert server.log_lines() == []


def test_tls_switch_refused_on_http(sendrix, tmp_path):
    (tmp_path / "a.txt").write_bytes(b"would cross in the clear\n")

    result = sendrix.run("a.txt", "http://127.0.0.1:9/in/", "/tls", cwd=tmp_path)

    assert result.returncode == 3
    assert result.stdout == BANNER
    assert result.stderr == (b"/tls needs a secure scheme: http:// is sent in the clear "
                             b"(use https://).\n")


# SSL_CERT_FILE beside the folder: "untrusted" (an authority that signed nothing) or "none"
# (not set: the folder alone is read, as the system's folder is).
@pytest.mark.parametrize("file", ["untrusted", "none"])
def test_certificate_folder_is_trusted_as_a_file_is(sendrix, vsftpd_tls, tmp_path,
                                                    test_certificates, file):
    vsftpd_tls.clear()
    folder = tmp_path / "authorities"
    folder.mkdir()
    (folder / "test.pem").write_bytes(test_certificates.ca_file.read_bytes())
    subprocess.run(["openssl", "rehash", str(folder)], check=True)
    (tmp_path / "a.txt").write_bytes(b"trusted through SSL_CERT_DIR\n")

    result = sendrix.run("a.txt", vsftpd_tls.url("/"), "/tls", "/passive", cwd=tmp_path,
                         env={"SSL_CERT_FILE": str(test_certificates.untrusted_ca_file)
                              if file == "untrusted" else "", "SSL_CERT_DIR": str(folder)})

    assert (result.returncode, result.stderr) == (0, b""), file
    assert (vsftpd_tls.root / "a.txt").read_bytes() == b"trusted through SSL_CERT_DIR\n"


def test_refused_store_is_an_initialization_failure(sendrix, ftp_server_tls, tmp_path,
                                                    test_certificates):
    ftp_server_tls.clear()
    (tmp_path / "a.txt").write_bytes(b"into a folder that may only be read\n")

    result = sendrix.run("a.txt", ftp_server_tls.url("/locked/"), FTP_USER, FTP_PASSWORD, "/tls",
                         "/passive", "/move", cwd=tmp_path, env=test_certificates.trusted())

    # As over plain FTP: the refused STOR is status 4 and the local file stays.
    assert result.returncode == 4
    assert result.stdout == (ftp_run_header(ftp_server_tls.port, passive=True, login=True,
                                            secure=True)
                             + b"a.txt: " + closing_summary(0, 1, 1))
    assert result.stderr == b"\nFTP initialization failed: \n550 Not enough privileges.\n\n"
    assert (tmp_path / "a.txt").exists()
    assert not ftp_server_tls.local(READ_ONLY_FOLDER + "/a.txt").exists()


def test_folder_element_that_is_a_file(sendrix, vsftpd_tls, tmp_path, test_certificates):
    vsftpd_tls.clear()
    (vsftpd_tls.root / "blocker").write_bytes(b"a file where a folder is wanted\n")
    make_tree(tmp_path / "outbox", {"a.txt": b"a"})

    result = sendrix.run("outbox", vsftpd_tls.url("/blocker/"), "/tls", "/passive", "/validate",
                         "/move", cwd=tmp_path, env=test_certificates.trusted())

    # As over plain FTP: the folder cannot be made, the file fails with 8 and stays.
    assert result.returncode == 8
    assert result.stdout == (ftp_run_header(vsftpd_tls.port, passive=True, secure=True)
                             + NO_FILE_SPECIFIED + shorten_name("a.txt") + b": "
                             + closing_summary(0, 1, 1))
    assert result.stderr == (b"\nUnable to create target folder on server: \n"
                             b"550 Create directory operation failed.\n\n")
    assert (tmp_path / "outbox" / "a.txt").exists()
    assert (vsftpd_tls.root / "blocker").read_bytes() == b"a file where a folder is wanted\n"

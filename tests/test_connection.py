"""The connection summary and the FTP connection end to end: login, refused logins, nothing
listening, a server that never answers and one that will not tell its login folder."""
import re

import pytest

from conftest import BANNER, FTP_PASSWORD, FTP_USER, free_port, ftp_summary

NO_FILE = b"No file specified, uploading all files...\n\n"
NOTHING_SENT = b"\n0Bytes in 0 file(s) uploaded. 0 error(s).\nDone.\n"


@pytest.fixture
def outbox(tmp_path):
    """An empty local folder, given to sendrix by its relative name "outbox"."""
    (tmp_path / "outbox").mkdir()
    return tmp_path


def http_summary(method, host, port, secure=False, login=False):
    return (f"Protocol: HTTP\nMethod: {method}\nServer: {host}\nPort: {port}\n\n".encode()
            + (b"Secure connection enabled.\n" if secure else b"")
            + (b"Authentication enabled.\n" if login else b"") + b"\n")


# An empty folder sends nothing: HTTP makes no request at all and FTP only logs in, so the whole
# output is the banner, the connection summary, the folder line and the closing summary.
@pytest.mark.parametrize(
    "scheme, args, summary",
    [
        # scheme, arguments after the URL, expected summary for (server, port)
        ("http", [], lambda port: http_summary("PUT", "127.0.0.1", port)),
        ("http", ["/post"], lambda port: http_summary("POST", "127.0.0.1", port)),
        ("http", ["/passive"], lambda port: http_summary("PUT", "127.0.0.1", port)),
        ("http", ["user", "pw"], lambda port: http_summary("PUT", "127.0.0.1", port, login=True)),
        ("https", [], lambda port: http_summary("PUT", "localhost", port, secure=True)),
        ("https", ["user", "pw", "-PO"],
         lambda port: http_summary("POST", "localhost", port, secure=True, login=True)),
        ("ftp", [], lambda port: ftp_summary(port)),
        ("ftp", ["/passive"], lambda port: ftp_summary(port, passive=True)),
        ("ftp", ["/post"], lambda port: ftp_summary(port)),
        ("ftp", [FTP_USER, FTP_PASSWORD, "-p"],
         lambda port: ftp_summary(port, passive=True, login=True)),
    ],
    ids=["http", "http-post", "http-passive-no-line", "http-login", "https", "https-post-login",
         "ftp-anonymous", "ftp-passive", "ftp-post-no-method", "ftp-login-passive"],
)
def test_connection_summary(sendrix, nginx, ftp_server, outbox, scheme, args, summary):
    url, port = {
        "http": (nginx.url("/in/"), nginx.port),
        "https": (nginx.https_url("/in/"), nginx.tls_port),
        "ftp": (ftp_server.url("/in/"), ftp_server.port),
    }[scheme]
    trust = {"SSL_CERT_FILE": str(nginx.ca_file)}
    result = sendrix.run("outbox", url, *args, cwd=outbox, env=trust)
    assert (result.returncode, result.stderr) == (0, b""), (url, args)
    assert result.stdout == BANNER + summary(port) + NO_FILE + NOTHING_SENT, (url, args)


@pytest.mark.parametrize(
    "url, summary",
    [
        # URL without a port, expected summary
        ("http://127.0.0.1/in/", http_summary("PUT", "127.0.0.1", 80)),
        ("https://localhost/in/", http_summary("PUT", "localhost", 443, secure=True)),
    ],
    ids=["http-80", "https-443"],
)
def test_summary_shows_the_scheme_default_port(sendrix, outbox, url, summary):
    # No file to send, so no connection is attempted to the default port.
    result = sendrix.run("outbox", url, cwd=outbox)
    assert (result.returncode, result.stderr) == (0, b""), url
    assert result.stdout == BANNER + summary + NO_FILE + NOTHING_SENT, url


def test_https_upload_is_secure_and_trusts_the_given_authority(sendrix, nginx, tmp_path):
    nginx.clear()
    (tmp_path / "report.txt").write_bytes(b"quarterly figures\n")
    result = sendrix.run(str(tmp_path / "report.txt"), nginx.https_url("/secure/"),
                         env={"SSL_CERT_FILE": str(nginx.ca_file)})
    assert (result.returncode, result.stderr) == (0, b"")
    assert result.stdout.startswith(
        BANNER + http_summary("PUT", "localhost", nginx.tls_port, secure=True))
    assert (nginx.root / "secure" / "report.txt").read_bytes() == b"quarterly figures\n"
    assert [line.split()[:3] for line in nginx.log_lines()] == [
        ["PUT", "/secure/report.txt", "201"]]


def is_subsequence(wanted, lines):
    remaining = iter(lines)
    return all(any(line == item for line in remaining) for item in wanted)


@pytest.mark.parametrize(
    "login, switches, expected_commands",
    [
        # plain login and password, switches, commands the server must have received in order
        ([FTP_USER, FTP_PASSWORD], [], ["USER tester", "PASS secret", "PWD"]),
        ([FTP_USER, FTP_PASSWORD], ["/passive"], ["USER tester", "PASS secret", "PWD"]),
        ([], [], ["USER anonymous", "PWD"]),
        ([], ["/passive"], ["USER anonymous", "PWD"]),
    ],
    ids=["login-active", "login-passive", "anonymous-active", "anonymous-passive"],
)
def test_ftp_login_reads_the_login_folder(sendrix, ftp_server, outbox, login, switches,
                                          expected_commands):
    ftp_server.clear()
    result = sendrix.run("outbox", ftp_server.url("/"), *login, *switches, cwd=outbox)
    summary = ftp_summary(ftp_server.port, passive=bool(switches), login=bool(login))
    assert (result.returncode, result.stderr) == (0, b""), (login, switches)
    assert result.stdout == BANNER + summary + NO_FILE + NOTHING_SENT
    commands = ftp_server.log_lines()
    assert is_subsequence(expected_commands, commands), commands
    assert sum(line.startswith("USER ") for line in commands) == 1, commands


@pytest.mark.parametrize(
    "login, password",
    [
        # login, password: refused by the server
        (FTP_USER, "wrong"),
        ("nobody-here", FTP_PASSWORD),
    ],
    ids=["wrong-password", "unknown-user"],
)
def test_ftp_refused_login_shows_the_server_reply(sendrix, ftp_server, tmp_path, login,
                                                  password):
    result = sendrix.run("report.txt", ftp_server.url("/in/"), login, password, cwd=tmp_path)
    assert result.returncode == 5, (login, password)
    assert result.stdout == BANNER + ftp_summary(ftp_server.port, login=True)
    assert result.stderr == b"\nConnection failed: \n530 Authentication failed.\n\n"


def test_ftp_refused_login_is_silent_below_normal_level(sendrix, ftp_server, tmp_path):
    result = sendrix.run("report.txt", ftp_server.url("/in/"), FTP_USER, "wrong",
                         "/display:silent", cwd=tmp_path)
    assert (result.returncode, result.stdout, result.stderr) == (5, b"", b"")


def test_ftp_with_nothing_listening_explains_the_connect_failure(sendrix, tmp_path):
    port = free_port()
    result = sendrix.run("report.txt", f"ftp://127.0.0.1:{port}/in/", cwd=tmp_path)
    assert result.returncode == 5
    assert result.stdout == BANNER + ftp_summary(port)
    assert re.fullmatch(rb"\nConnection failed: [^\n]*" + str(port).encode() + rb"[^\n]*\n\n",
                        result.stderr), result.stderr


def test_ftp_server_that_never_answers_times_out(sendrix, silent_server, tmp_path):
    url = f"ftp://127.0.0.1:{silent_server.port}/in/"
    result = sendrix.run("report.txt", url, "/timeout:3", cwd=tmp_path, timeout=60)
    assert result.returncode == 5
    assert result.stdout == BANNER + ftp_summary(silent_server.port)
    assert re.fullmatch(rb"\nConnection failed: [^\n]+\n\n", result.stderr), result.stderr


def test_ftp_login_folder_refused(sendrix, ftp_server_no_pwd, tmp_path):
    (tmp_path / "report.txt").write_bytes(b"data\n")
    result = sendrix.run("report.txt", ftp_server_no_pwd.url("/in/"), cwd=tmp_path)
    assert result.returncode == 6
    assert result.stdout == BANNER + ftp_summary(ftp_server_no_pwd.port)
    assert result.stderr == (b"\nUnable to retrieve the default folder on server: \n"
                             b"550 PWD not allowed here.\n\n")
    assert "PWD" in ftp_server_no_pwd.log_lines()

"""Secrets and injected headers: no password or token is ever printed, at any display level and
for any scheme; the process list never shows one while an upload runs; no header can be injected
into an HTTP request through a file name, a login or a URL; and proxy variables count only with
/proxy."""
import base64
import os
import pathlib
import subprocess
import time

import pytest

from conftest import FTP_PASSWORD, FTP_USER, LOGIN_FOLDER, free_port
from recording_server import make_tree
from recording_server import recording_server  # noqa: F401  (the fixture)

WRONG_PASSWORD = "Wr0ng-Pa55-w0rd"
LEVELS = ["normal", "progress", "silent"]


@pytest.fixture(scope="module")
def make_token(sendrix):
    binary = pathlib.Path(os.environ.get("SENDRIX_TOKEN_BIN")
                          or sendrix.binary.parent / "sendrix-token")
    if not (binary.is_file() and os.access(binary, os.X_OK)):
        pytest.fail(f"sendrix-token not found at '{binary}': point SENDRIX_TOKEN_BIN at it")

    def make(login, password):
        made = subprocess.run([str(binary)], input=f"{login}\n{password}\n".encode(),
                              capture_output=True, check=True,
                              env={k: v for k, v in os.environ.items()
                                   if k != "SENDRIX_PASSPHRASE"})
        return made.stdout.decode().strip()
    return make


def secrets_of(login, password, token=None):
    """Every form in which the login's secret could leak: the password, the Basic credentials,
    and the token."""
    basic = base64.b64encode(f"{login}:{password}".encode())
    forms = [password.encode(), basic]
    if token:
        forms += [token.encode(), token.rstrip("=").encode()]
    return forms


def test_no_secret_is_printed_at_any_level_for_any_scheme(sendrix, recording_server,
                                                          ftp_server, nginx, make_token,
                                                          tmp_path):
    ftp_server.clear()
    make_tree(tmp_path, {"a.txt": b"payload\n", "reject552-b.txt": b"refused\n"})
    closed = free_port()
    token = make_token(FTP_USER, WRONG_PASSWORD)
    plain = [FTP_USER, WRONG_PASSWORD]
    good = [FTP_USER, FTP_PASSWORD]
    ftp_root = ftp_server.url("/").replace("ftp://", "")
    # local pattern, url, login arguments, what may not be printed
    runs = [
        ("a.txt", ftp_server.url("/"), plain, secrets_of(*plain)),
        ("a.txt", ftp_server.url("/"), [f"/credentials:{token}"],
         secrets_of(*plain, token)),
        ("a.txt", f"ftp://{FTP_USER}:{WRONG_PASSWORD}@{ftp_root}", [], secrets_of(*plain)),
        ("*.txt", ftp_server.url("/nocwd-x/"), good + ["/validate"], secrets_of(*good)),
        ("*.txt", ftp_server.url("/"), good, secrets_of(*good)),
        ("a.txt", recording_server.url("/status/401/"), plain, secrets_of(*plain)),
        ("a.txt", recording_server.url("/drop/in/"), [f"/credentials:{token}"],
         secrets_of(*plain, token)),
        ("a.txt", nginx.https_url("/in/"), plain, secrets_of(*plain)),
    ] + [
        ("a.txt", f"{scheme}://{FTP_USER}:{WRONG_PASSWORD}@127.0.0.1:{closed}/in/", [],
         secrets_of(*plain))
        for scheme in ["http", "https", "ftp", "ftps", "sftp"]
    ]
    # Side by side: the FTP server answers a wrong password only after a pause of its own.
    started = [(url, login, level, forbidden,
                sendrix.start(pattern, url, *login, f"/display:{level}", cwd=tmp_path))
               for level in LEVELS for pattern, url, login, forbidden in runs]
    for url, login, level, forbidden, process in started:
        out, err = process.communicate(timeout=60)
        assert process.returncode != 0, (url, login, level)
        leaked = [secret for secret in forbidden if secret in out + err]
        assert not leaked, (url, login, level, out + err)


@pytest.mark.parametrize("how", ["argument", "token", "url"])
def test_the_process_list_never_shows_the_secret(sendrix, ftp_server, make_token, tmp_path, how):
    ftp_server.clear()
    (tmp_path / "slow-a.bin").write_bytes(os.urandom(512 * 1024))
    token = make_token(FTP_USER, FTP_PASSWORD)
    url = ftp_server.url("/")
    args = {"argument": [url, FTP_USER, FTP_PASSWORD],
            "token": [url, f"/credentials:{token}"],
            "url": [url.replace("ftp://", f"ftp://{FTP_USER}:{FTP_PASSWORD}@")]}[how]

    process = sendrix.start("slow-a.bin", *args, cwd=tmp_path)
    # The server takes about 1 MB/s: the store runs for half a second.
    time.sleep(0.2)
    command_line = pathlib.Path(f"/proc/{process.pid}/cmdline").read_bytes()
    out, err = process.communicate(timeout=30)

    assert process.returncode == 0, err
    assert f"USER {FTP_USER}" in ftp_server.log_lines()
    for secret in secrets_of(FTP_USER, FTP_PASSWORD, token if how == "token" else None):
        assert secret not in command_line, how


INJECTED = "X-Injected: yes"


def test_no_header_can_be_injected_through_a_name_a_login_or_a_url(sendrix, recording_server,
                                                                   tmp_path):
    recording_server.clear()
    name = f"a\r\n{INJECTED}\r\n.txt"
    make_tree(tmp_path / "outbox", {name: b"x", "plain.txt": b"y"})
    url = recording_server.url("/in/")
    host = url.split("/")[2]
    # arguments, exit status (0: sent, with every byte of the name in the path alone)
    runs = [
        (["outbox", url], 0),
        (["outbox", recording_server.url("/in%0D%0AX-Injected:%20yes/")], 0),
        (["outbox", url, "user", f"pw\r\n{INJECTED}"], 1),
        (["outbox", url, f"user\n{INJECTED}", "pw"], 1),
        (["outbox", f"http://user:pw%0D%0AX-Injected:%20yes@{host}/in/"], 2),
        (["outbox", f"http://user%0AX-Injected:%20yes:pw@{host}/in/"], 2),
        (["outbox", f"http://{host}/in/\r\n{INJECTED}\r\n"], 2),
        (["outbox", f"http://{host}\r\n{INJECTED}/in/"], 2),
    ]
    for args, status in runs:
        recording_server.clear()
        result = sendrix.run(*args, cwd=tmp_path)
        assert result.returncode == status, (args, result.stderr)
        requests = recording_server.requests()
        assert len(requests) == (2 if status == 0 else 0), args
        for request in requests:
            names = [header.lower() for header, _ in request["header_list"]]
            assert "x-injected" not in names, (args, request)
            assert "\r" not in request["target"] and "\n" not in request["target"], args


@pytest.mark.parametrize("use_proxy", [False, True], ids=["direct", "proxy-switch"])
@pytest.mark.parametrize("scheme, variable", [("https", "https_proxy"), ("ftp", "ftp_proxy"),
                                              ("ftp", "all_proxy"), ("https", "all_proxy")])
def test_proxy_variables_count_only_with_the_proxy_switch(sendrix, ftp_server, nginx, tinyproxy,
                                                          tmp_path, scheme, variable, use_proxy):
    ftp_server.clear()
    nginx.clear()
    (tmp_path / "p.txt").write_bytes(b"through the proxy?\n")
    url = nginx.https_url("/in/") if scheme == "https" else ftp_server.url("/")
    port = nginx.tls_port if scheme == "https" else ftp_server.port
    before = tinyproxy.log_text()

    result = sendrix.run("p.txt", url, *(["/proxy"] if use_proxy else []), cwd=tmp_path,
                         env={variable: f"http://127.0.0.1:{tinyproxy.port}",
                              "SSL_CERT_FILE": str(nginx.ca_file)})

    assert (result.returncode, result.stderr) == (0, b""), result.stderr
    stored = nginx.root / "in" / "p.txt" if scheme == "https" else \
        ftp_server.local(LOGIN_FOLDER + "/p.txt")
    assert stored.read_bytes() == b"through the proxy?\n"
    tunnelled = f":{port}" in tinyproxy.log_text()[len(before):]
    assert tunnelled == use_proxy, tinyproxy.log_text()[len(before):]

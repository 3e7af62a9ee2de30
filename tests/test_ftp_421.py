"""FTP's 421 (service not available, the connection closed) against pure-ftpd: the server's text
is shown, not libcurl's "Timeout was reached"; a 421 in answer to the login stands, a 421 greeting
of a busy server is waited out by /retry."""
import socket

from conftest import FTP_PASSWORD, FTP_USER, start_pureftpd, wait_until
from fault_servers import FaultProxy, free_port
from test_retry_http import retry_lines

CLEARTEXT_REFUSED = (b"421-Sorry, cleartext sessions and weak ciphers are not accepted on this "
                     b"server.\n421 Please reconnect using TLS security mechanisms.\n")
BUSY = "421 1 users (the maximum) are already logged in, sorry"


def test_a_login_refused_with_421_is_shown_and_final(sendrix, pureftpd_tls, tmp_path):
    (tmp_path / "a.txt").write_bytes(b"never sent\n")

    # No /tls: pure-ftpd answers the cleartext USER with 421.
    result = sendrix.run("a.txt", pureftpd_tls.url("/"), FTP_USER, FTP_PASSWORD, "/passive",
                         "/retry:3", cwd=tmp_path)

    assert result.returncode == 5
    assert result.stderr == b"\nConnection failed: \n" + CLEARTEXT_REFUSED + b"\n"
    assert retry_lines(result.stdout) == []


def holding_the_only_session(port):
    """A connection that holds the one session the server allows, once an earlier one (the
    start-up probe's) has gone."""
    held = []

    def connected():
        connection = socket.create_connection(("127.0.0.1", port))
        if connection.recv(1000).startswith(b"220"):
            held.append(connection)
        else:
            connection.close()
        return bool(held)

    wait_until(connected, "pure-ftpd has its session free")
    return held[0]


def test_a_busy_servers_421_greeting_is_retried(sendrix, tmp_path, test_certificates):
    (tmp_path / "ftp").mkdir()
    server = start_pureftpd(tmp_path / "ftp", test_certificates, max_clients=1)
    (tmp_path / "a.txt").write_bytes(b"sent once the server has room\n")
    port = free_port()
    proxy = FaultProxy(tmp_path, [(port, f"127.0.0.1:{server.port}", "pass")])
    # The one session pure-ftpd allows is taken until sendrix's first try has been turned away.
    holder = holding_the_only_session(server.port)
    try:
        run = sendrix.start("a.txt", f"ftp://127.0.0.1:{port}/", FTP_USER, FTP_PASSWORD, "/tls",
                            "/passive", "/retry:2", cwd=tmp_path, env=test_certificates.trusted())
        wait_until(lambda: proxy.events("close"), "the first try ended", run)
        holder.close()
        out, err = run.communicate(timeout=60)
    finally:
        holder.close()
        proxy.stop()
        server.stop()

    assert (run.returncode, err) == (0, b"")
    assert [(attempt, reason) for _, attempt, _, _, reason in retry_lines(out)] == [(2, BUSY)]
    assert (server.root / "a.txt").read_bytes() == b"sent once the server has room\n"


def test_with_tls_the_file_is_stored(sendrix, pureftpd_tls, tmp_path, test_certificates):
    pureftpd_tls.clear()
    (tmp_path / "a.txt").write_bytes(b"over TLS\n")
    result = sendrix.run("a.txt", pureftpd_tls.url("/in/"), FTP_USER, FTP_PASSWORD, "/tls",
                         "/passive", "/validate", cwd=tmp_path, env=test_certificates.trusted())
    assert (result.returncode, result.stderr) == (0, b"")
    assert (pureftpd_tls.root / "in" / "a.txt").read_bytes() == b"over TLS\n"

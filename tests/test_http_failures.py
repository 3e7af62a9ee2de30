"""HTTP failures end to end: refused statuses with and without /move, a connection dropped in
the middle of the body, a server that never answers, the credentials capacity and an untrusted
certificate."""
import base64
import re

import pytest

from recording_server import closing_summary, file_text, http_summary
from recording_server import recording_server  # noqa: F401  (the fixture)

CONTENT = b"ten bytes!"


@pytest.mark.parametrize(
    "status, reason, move",
    [
        # status the server answers, its reason phrase, /move given
        (401, "Unauthorized", False),
        (403, "Forbidden", True),
        (500, "Internal Server Error", True),
        (200, "OK", True),
        (204, "No Content", True),
        (201, "Created", False),
    ],
    ids=["401", "403-move", "500-move", "200-move", "204-move", "201"],
)
def test_server_status_decides_the_outcome(sendrix, recording_server, tmp_path, status, reason,
                                           move):
    local = tmp_path / "f.txt"
    local.write_bytes(CONTENT)
    args = ["/move"] if move else []

    result = sendrix.run("f.txt", recording_server.url(f"/status/{status}/"), *args, cwd=tmp_path)

    refused = status >= 300
    deleting = b"Deleting the local file...\n" if move and not refused else b""
    assert result.stdout == (http_summary(recording_server.port)
                             + file_text("f.txt", len(CONTENT), status, after=deleting)
                             + closing_summary(len(CONTENT), 1, int(refused))), status
    if refused:
        assert result.returncode == 8, status
        assert result.stderr == f"\nUpload failure: \nHTTP/1.1 {status} {reason}\n\n".encode()
    else:
        assert (result.returncode, result.stderr) == (0, b""), status
    assert local.exists() == (refused or not move), status


def test_connection_dropped_mid_body(sendrix, recording_server, tmp_path):
    recording_server.clear()
    # Large enough that the half the server leaves unread cannot sit in socket buffers.
    size = 64 * 1024 * 1024
    with open(tmp_path / "cut.bin", "wb") as f:
        f.truncate(size)

    result = sendrix.run("cut.bin", recording_server.url("/drop/in/"), "/move", cwd=tmp_path)

    assert result.returncode == 8
    assert result.stderr.startswith(b"\n\nUpload failure: "), result.stderr
    assert b" uploaded [" not in result.stdout
    summary = re.search(rb"\n([0-9.]+)MB in 1 file\(s\) uploaded\. 1 error\(s\)\.\nDone\.\n$",
                        result.stdout)
    assert summary, result.stdout[-200:]
    counted = float(summary.group(1)) * 1024 * 1024
    [request] = recording_server.requests()
    assert request["body_length"] == size // 2
    assert size // 2 * 0.999 <= counted < size, "the bytes sent before the drop are counted"
    assert (tmp_path / "cut.bin").exists()


def test_server_that_never_answers_times_out(sendrix, recording_server, tmp_path):
    recording_server.clear()
    (tmp_path / "wait.txt").write_bytes(CONTENT)

    result = sendrix.run("wait.txt", recording_server.url("/hang/in/"), "/timeout:2", "/move",
                         cwd=tmp_path)

    assert result.returncode == 8
    assert b"\nUpload failure: " in result.stderr
    assert result.stdout.endswith(closing_summary(len(CONTENT), 1, 1))
    assert [r["body_length"] for r in recording_server.requests()] == [len(CONTENT)]
    assert (tmp_path / "wait.txt").exists()


@pytest.mark.parametrize(
    "joined_length, accepted",
    [
        # length of login + ":" + password in bytes, whether the requests go out
        (747, True),
        (748, False),
    ],
    ids=["747-sent", "748-refused"],
)
def test_credentials_capacity(sendrix, recording_server, tmp_path, joined_length, accepted):
    recording_server.clear()
    (tmp_path / "c.txt").write_bytes(CONTENT)
    login = "L" * 300
    password = "P" * (joined_length - len(login) - 1)

    result = sendrix.run("c.txt", recording_server.url("/in/"), login, password, "/delete",
                         cwd=tmp_path)

    requests = recording_server.requests()
    start = http_summary(recording_server.port, login=True)
    if accepted:
        token = base64.b64encode(f"{login}:{password}".encode()).decode()
        assert (result.returncode, result.stderr) == (0, b"")
        assert [(r["method"], r["headers"].get("authorization")) for r in requests] == [
            ("DELETE", "Basic " + token), ("PUT", "Basic " + token)]
        assert result.stdout == (start + file_text("c.txt", len(CONTENT))
                                 + closing_summary(len(CONTENT), 1, 0))
    else:
        assert result.returncode == 8
        assert result.stderr.startswith(b"\nBase64 encoding failed: "), result.stderr
        assert requests == [], "not even the DELETE is sent"
        assert result.stdout == start + b"c.txt: " + closing_summary(0, 1, 1)


def test_https_with_an_untrusted_certificate(sendrix, nginx, tmp_path):
    nginx.clear()
    (tmp_path / "secret.txt").write_bytes(CONTENT)

    result = sendrix.run("secret.txt", nginx.https_url("/tls/"), cwd=tmp_path,
                         env={"SSL_CERT_FILE": str(nginx.untrusted_ca_file)})

    assert result.returncode == 8
    assert result.stderr.startswith(b"\nUpload failure: "), result.stderr
    assert b"certificate" in result.stderr
    assert result.stdout.endswith(b"secret.txt: " + closing_summary(0, 1, 1))
    assert list(nginx.root.iterdir()) == []

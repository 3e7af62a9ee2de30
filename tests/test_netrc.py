"""/netrc end to end: the login for the URL's host from $NETRC or ~/.netrc over FTP and HTTP, a
login given otherwise winning, and a .netrc that others may read refused before anything is
sent."""
import base64
import os
import pwd

import pytest

from conftest import FTP_PASSWORD, FTP_USER
from recording_server import recording_server  # noqa: F401  (the fixture)


def write_netrc(path, text, mode=0o600):
    path.write_text(text)
    os.chmod(path, mode)
    return path


def authorization(request):
    return request["headers"].get("authorization")


def test_netrc_logs_in_over_ftp(sendrix, ftp_server, tmp_path):
    ftp_server.clear()
    (tmp_path / "a.txt").write_bytes(b"netrc")
    netrc = write_netrc(tmp_path / "netrc", f"machine elsewhere login x password y\n"
                        f"machine 127.0.0.1 login {FTP_USER} password {FTP_PASSWORD}\n")

    result = sendrix.run("a.txt", ftp_server.url("/in/"), "/netrc", "/validate", cwd=tmp_path,
                         env={"NETRC": str(netrc)})

    assert (result.returncode, result.stderr) == (0, b"")
    assert b"Authentication enabled.\n" in result.stdout
    assert f"USER {FTP_USER}" in ftp_server.log_lines()
    assert ftp_server.local("/home/tester/in/a.txt").read_bytes() == b"netrc"


@pytest.mark.parametrize("where", ["NETRC", "HOME"])
def test_netrc_logs_in_over_http(sendrix, recording_server, tmp_path, where):
    recording_server.clear()
    (tmp_path / "a.txt").write_bytes(b"netrc")
    home = tmp_path / "home"
    home.mkdir()
    netrc = write_netrc(home / ".netrc", "default login web password 's3cret pass'\n"
                        "machine 127.0.0.1 login uploader password \"s3 cret\"\n")
    env = {"NETRC": str(netrc)} if where == "NETRC" else {"HOME": str(home), "NETRC": ""}

    result = sendrix.run("a.txt", recording_server.url("/in/"), "--netrc", cwd=tmp_path, env=env)

    assert (result.returncode, result.stderr) == (0, b""), where
    [request] = recording_server.requests()
    assert authorization(request) == "Basic " + base64.b64encode(b"uploader:s3 cret").decode()


def test_a_login_given_otherwise_wins_and_a_host_without_entry_stays_anonymous(
        sendrix, recording_server, tmp_path):
    (tmp_path / "a.txt").write_bytes(b"x")
    netrc = write_netrc(tmp_path / "netrc", "machine 127.0.0.1 login fromfile password f\n")
    env = {"NETRC": str(netrc)}

    recording_server.clear()
    given = sendrix.run("a.txt", recording_server.url("/in/"), "me", "mine", "/netrc",
                        cwd=tmp_path, env=env)
    assert given.returncode == 0
    [request] = recording_server.requests()
    assert authorization(request) == "Basic " + base64.b64encode(b"me:mine").decode()

    recording_server.clear()
    other = write_netrc(tmp_path / "other", "machine example.com login x password y\n")
    anonymous = sendrix.run("a.txt", recording_server.url("/in/"), "/netrc", cwd=tmp_path,
                            env={"NETRC": str(other)})
    assert anonymous.returncode == 0
    [request] = recording_server.requests()
    assert authorization(request) is None


@pytest.mark.parametrize("mode", [0o644, 0o640, 0o604])
def test_netrc_that_others_may_read_is_refused(sendrix, recording_server, tmp_path, mode):
    recording_server.clear()
    (tmp_path / "a.txt").write_bytes(b"x")
    netrc = write_netrc(tmp_path / "netrc", "machine 127.0.0.1 login u password p\n", mode)

    result = sendrix.run("a.txt", recording_server.url("/in/"), "/netrc", cwd=tmp_path,
                         env={"NETRC": str(netrc)})

    assert result.returncode == 1
    assert result.stderr == (
        f"/netrc refuses {netrc}: it holds passwords, so it must belong to you and no one else "
        f"may read it (its mode is {mode:04o}; chmod 600 {netrc}).\n").encode()
    assert recording_server.requests() == []
    assert b"u:p" not in result.stdout + result.stderr


@pytest.mark.skipif(os.geteuid() != 0, reason="only root can give a file to another user")
@pytest.mark.parametrize("mode", [0o600, 0o644])
def test_netrc_of_another_user_is_refused_with_what_fixes_it(sendrix, recording_server, tmp_path,
                                                            mode):
    recording_server.clear()
    (tmp_path / "a.txt").write_bytes(b"x")
    netrc = write_netrc(tmp_path / "netrc", "machine 127.0.0.1 login u password p\n", mode)
    nobody = 65534
    os.chown(netrc, nobody, -1)
    try:
        owner = f"user {pwd.getpwuid(nobody).pw_name} "
    except KeyError:
        owner = ""

    result = sendrix.run("a.txt", recording_server.url("/in/"), "/netrc", cwd=tmp_path,
                         env={"NETRC": str(netrc)})

    assert result.returncode == 1
    # A chmod would not help: the advice is a file of the user's own.
    assert result.stderr == (
        f"/netrc refuses {netrc}: it holds passwords, so it must belong to you, and it belongs "
        f"to {owner}(uid {nobody}): use a .netrc of your own with mode 600 (NETRC may name it), "
        f"or run as its owner.\n").encode()
    assert recording_server.requests() == []


def test_netrc_comments_and_crlf_macros_hide_no_entry(sendrix, recording_server, tmp_path):
    (tmp_path / "a.txt").write_bytes(b"x")
    # netrc text, the login expected ("" for none)
    cases = [
        ("# machine 127.0.0.1 login old password gone\n", ""),
        ("# machine 127.0.0.1 login old password gone\nmachine 127.0.0.1 login u password p\n",
         "u:p"),
        ("macdef init\r\ncd /in\r\n\r\nmachine 127.0.0.1 login crlf password p\r\n", "crlf:p"),
    ]
    for text, login in cases:
        recording_server.clear()
        netrc = write_netrc(tmp_path / "netrc", text)
        result = sendrix.run("a.txt", recording_server.url("/in/"), "/netrc", cwd=tmp_path,
                             env={"NETRC": str(netrc)})
        assert (result.returncode, result.stderr) == (0, b""), text
        [request] = recording_server.requests()
        expected = "Basic " + base64.b64encode(login.encode()).decode() if login else None
        assert authorization(request) == expected, text

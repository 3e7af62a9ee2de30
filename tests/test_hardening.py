"""Faults a hostile or busy world finds: logins that would carry a second FTP command, local
files that change while they are being sent, and folder trees that lead out of themselves or run
deeper than the open-file limit."""
import base64
import os
import pathlib
import resource
import subprocess
import time
import urllib.parse

import pytest

from conftest import FTP_PASSWORD, FTP_USER, LOGIN_FOLDER, _test_environment, files_under
from recording_server import make_tree
from recording_server import recording_server  # noqa: F401  (the fixture)

LINE_BREAK_REFUSAL = b"The login and the password must not hold CR, LF or NUL bytes.\n"
# "tester" with "secret\r\nDELE /victim.txt", made with the built-in pass phrase.
INJECTING_TOKEN = "ld9aAq4fPwHoBb3lmJMKwIxn9tf9LKnujaJZQDbQ119X1Ol8u1GL+g=="


@pytest.mark.parametrize("login, password", [
    (FTP_USER, "secret\r\nDELE /victim.txt"),
    (FTP_USER, "secret\nDELE /victim.txt"),
    (FTP_USER, "secret\rDELE /victim.txt"),
    ("tester\r\nDELE /victim.txt", "secret"),
], ids=["crlf-password", "lf-password", "cr-password", "crlf-login"])
@pytest.mark.parametrize("scheme", ["ftp", "http"])
def test_a_login_holding_a_line_break_is_refused_before_anything_is_sent(
        sendrix, ftp_server, nginx, tmp_path, login, password, scheme):
    ftp_server.clear()
    nginx.clear()
    victim = ftp_server.local("/victim.txt")
    victim.write_bytes(b"must survive\n")
    (tmp_path / "a.txt").write_bytes(b"payload\n")
    url = ftp_server.url("/in/") if scheme == "ftp" else nginx.url("/in/")

    result = sendrix.run("a.txt", url, login, password, cwd=tmp_path)

    assert result.returncode == 1
    assert result.stderr == LINE_BREAK_REFUSAL
    assert victim.read_bytes() == b"must survive\n"
    assert ftp_server.log_lines() == []
    assert nginx.log_lines() == []


def test_a_token_holding_a_line_break_is_refused_like_a_malformed_one(sendrix, ftp_server,
                                                                     tmp_path):
    ftp_server.clear()
    victim = ftp_server.local("/victim.txt")
    victim.write_bytes(b"must survive\n")
    (tmp_path / "a.txt").write_bytes(b"payload\n")

    result = sendrix.run("a.txt", ftp_server.url("/"), f"/credentials:{INJECTING_TOKEN}",
                         cwd=tmp_path)

    # A token that cannot be used leaves the login empty: the run goes on anonymously.
    assert result.returncode == 0, result.stderr
    assert victim.read_bytes() == b"must survive\n"
    commands = ftp_server.log_lines()
    assert "USER anonymous" in commands
    assert not any(line.startswith("DELE") or line == f"USER {FTP_USER}" for line in commands)


@pytest.mark.parametrize("change", ["grow", "shrink", "rewrite"])
def test_move_keeps_a_file_that_changed_while_it_was_sent(sendrix, ftp_server, tmp_path, change):
    ftp_server.clear()
    name, size = f"slow-{change}.bin", 1024 * 1024
    local = tmp_path / name
    original = os.urandom(size)
    local.write_bytes(original)

    process = sendrix.start(name, ftp_server.url("/"), "/move", cwd=tmp_path)
    # The server takes about 1 MB/s, so the store is not confirmed yet after 0.3 s.
    time.sleep(0.3)
    if change == "grow":
        with open(local, "ab") as tail:
            tail.write(b"a new tail that was never sent\n")
    elif change == "shrink":
        os.truncate(local, size // 4)
    else:
        with open(local, "r+b") as same_size:
            same_size.write(b"X" * 16)
    out, err = process.communicate(timeout=30)

    assert process.returncode == 8, err
    assert b"Deleting the local file..." not in out
    assert err.endswith(b"Source file failure: The file changed while it was being sent\n\n")
    assert local.exists()
    assert out.endswith(b" in 1 file(s) uploaded. 1 error(s).\nDone.\n")


def _sent_targets(recording_server):
    return sorted(r["target"] for r in recording_server.requests())


def test_subdir_follows_folder_links_only_inside_the_source_folder(sendrix, recording_server,
                                                                   tmp_path):
    recording_server.clear()
    make_tree(tmp_path / "private", {"secret.txt": b"never sent"})
    outbox = make_tree(tmp_path / "outbox", {"a.txt": b"a", "sub": {"b.txt": b"b"}})
    (outbox / "up").symlink_to("..")
    (outbox / "private").symlink_to(tmp_path / "private")
    (outbox / "sub" / "sideways").symlink_to("../../private")
    (outbox / "alias").symlink_to("sub")

    result = sendrix.run("outbox", recording_server.url("/in/"), "/subdir", cwd=tmp_path)

    assert (result.returncode, result.stderr) == (0, b"")
    assert _sent_targets(recording_server) == ["/in/a.txt", "/in/alias/b.txt", "/in/sub/b.txt"]


def test_a_tree_deeper_than_the_open_file_limit_is_walked(sendrix, recording_server, tmp_path):
    recording_server.clear()
    depth = 1500
    deepest = tmp_path / "outbox" / os.path.join(*["d"] * depth)
    # Python's own recursive tree functions stop at its recursion limit: the shell's do not.
    subprocess.run(["mkdir", "-p", str(deepest)], check=True)
    (deepest / "f.txt").write_bytes(b"at the bottom")

    def few_open_files():
        resource.setrlimit(resource.RLIMIT_NOFILE, (256, 256))

    try:
        result = subprocess.run([str(sendrix.binary), "outbox", recording_server.url("/in/"),
                                 "/subdir"], cwd=tmp_path, env=_test_environment(),
                                preexec_fn=few_open_files, capture_output=True, timeout=60)
    finally:
        subprocess.run(["rm", "-rf", str(tmp_path / "outbox")], check=True)

    assert (result.returncode, result.stderr) == (0, b"")
    assert _sent_targets(recording_server) == ["/in/" + "d/" * depth + "f.txt"]


def test_the_urls_login_serves_when_no_login_argument_is_given(sendrix, ftp_server,
                                                               recording_server, tmp_path):
    ftp_server.clear()
    recording_server.clear()
    (tmp_path / "a.txt").write_bytes(b"payload\n")
    ftp_url = ftp_server.url("/").replace("ftp://", f"ftp://{FTP_USER}:{FTP_PASSWORD}@")

    result = sendrix.run("a.txt", ftp_url, cwd=tmp_path)

    assert (result.returncode, result.stderr) == (0, b""), result.stderr
    assert b"Authentication enabled.\n" in result.stdout
    assert f"USER {FTP_USER}" in ftp_server.log_lines()
    assert ftp_server.local(LOGIN_FOLDER + "/a.txt").read_bytes() == b"payload\n"

    # Percent-encoded bytes are decoded; a login argument wins over the URL's.
    for args, credentials in [([], "us@er:p:ss w"), (["argument", "given"], "argument:given")]:
        recording_server.clear()
        http_url = recording_server.url("/in/").replace("http://", "http://us%40er:p%3Ass%20w@")
        result = sendrix.run("a.txt", http_url, *args, cwd=tmp_path)
        assert (result.returncode, result.stderr) == (0, b""), args
        token = base64.b64encode(credentials.encode()).decode()
        assert [r["headers"].get("authorization") for r in recording_server.requests()] == \
            [f"Basic {token}"], args


def test_the_urls_password_is_blanked_in_the_process_list(sendrix, ftp_server, tmp_path):
    ftp_server.clear()
    (tmp_path / "slow-a.bin").write_bytes(os.urandom(512 * 1024))
    ftp_url = ftp_server.url("/").replace("ftp://", f"ftp://{FTP_USER}:{FTP_PASSWORD}@")

    process = sendrix.start("slow-a.bin", ftp_url, cwd=tmp_path)
    # The server takes about 1 MB/s: the store runs for half a second.
    time.sleep(0.2)
    command_line = pathlib.Path(f"/proc/{process.pid}/cmdline").read_bytes()
    out, err = process.communicate(timeout=30)

    assert process.returncode == 0, err
    assert FTP_USER.encode() in command_line
    assert FTP_PASSWORD.encode() not in command_line


@pytest.mark.parametrize("url_path, targets", [
    ("/in/?token=a.b", ["/in/a.txt?token=a.b", "/in/b%20c.txt?token=a.b"]),
    ("/in?token=a.b&x=%2F", ["/in/a.txt?token=a.b&x=%2F", "/in/b%20c.txt?token=a.b&x=%2F"]),
    ("/up.php?x=1", ["/up.php?x=1", "/up.php?x=1"]),
], ids=["folder", "folder-without-slash", "one-url-for-all"])
def test_the_append_rule_reads_the_path_alone_and_names_go_before_the_query(
        sendrix, recording_server, tmp_path, url_path, targets):
    recording_server.clear()
    make_tree(tmp_path / "outbox", {"a.txt": b"a", "b c.txt": b"bc"})

    result = sendrix.run("outbox", recording_server.url(url_path), cwd=tmp_path)

    assert (result.returncode, result.stderr) == (0, b"")
    assert _sent_targets(recording_server) == targets


@pytest.mark.parametrize("scheme", ["http", "ftp"])
def test_a_file_whose_size_reads_0_but_holds_data_is_refused_unsent(sendrix, recording_server,
                                                                    ftp_server, scheme):
    recording_server.clear()
    ftp_server.clear()
    url = recording_server.url("/in/") if scheme == "http" else ftp_server.url("/")

    result = sendrix.run("/proc/self/status", url)

    assert result.returncode == 7
    assert result.stderr == (b"\nSource file error: The file's size reads as 0, yet it holds data "
                             b"(a file the system makes up as it is read, like those under "
                             b"/proc)\n\n")
    assert recording_server.requests() == []
    assert not any(line.startswith("STOR") for line in ftp_server.log_lines())


CONTROL_NAMES = ["esc\x1b[2J\x1b]0;title\x07.txt", "tab\there.txt", "soh\x01.txt"]


def test_names_are_printed_with_their_control_bytes_escaped(sendrix, recording_server, tmp_path):
    recording_server.clear()
    outbox = make_tree(tmp_path / "outbox", {name: b"x" for name in CONTROL_NAMES})

    result = sendrix.run("outbox", recording_server.url("/in/"), cwd=tmp_path)

    assert (result.returncode, result.stderr) == (0, b"")
    for shown in [rb"esc\x1b[2J\x1b]0;title\x07.txt: ", rb"tab\x09here.txt: ", rb"soh\x01.txt: "]:
        assert shown in result.stdout
    assert not any(byte < 0x20 and byte not in b"\r\n" for byte in result.stdout)
    sent = {urllib.parse.unquote(r["target"]) for r in recording_server.requests()}
    assert sent == {"/in/" + name for name in os.listdir(outbox)}


@pytest.mark.parametrize("server", ["ftp_server", "vsftpd"])
def test_ftp_stores_names_with_control_bytes_other_than_line_breaks(sendrix, request, tmp_path,
                                                                   server):
    server = request.getfixturevalue(server)
    server.clear()
    tree = {name: name.encode() for name in CONTROL_NAMES}
    tree["folder\twith\x1b"] = {"inner.txt": b"inner"}
    tree["plain.txt"] = b"plain"
    make_tree(tmp_path / "outbox", tree)
    folder = server.login_folder.rstrip("/") + "/in"
    server.local(folder).mkdir(parents=True)

    result = sendrix.run("outbox", server.url("/in/"), "/subdir", "/validate", cwd=tmp_path)

    assert (result.returncode, result.stderr) == (0, b"")
    assert files_under(server.local(folder)) == files_under(tmp_path / "outbox")


def test_ftp_refuses_a_name_with_a_line_break_and_says_which_byte(sendrix, ftp_server,
                                                                  tmp_path):
    ftp_server.clear()
    make_tree(tmp_path / "outbox", {"cr\rname.txt": b"x"})

    result = sendrix.run("outbox", ftp_server.url("/"), cwd=tmp_path)

    assert result.returncode == 4
    assert result.stderr == (b"\nFTP initialization failed: The remote path holds a carriage "
                             b"return (CR, 0x0d), which no FTP command can carry\n\n")
    assert rb"cr\x0dname.txt: " in result.stdout


@pytest.mark.parametrize("mode", [["/passive"], []], ids=["passive", "active"])
@pytest.mark.parametrize("variable", ["ftp_proxy", "all_proxy"])
def test_ftp_through_an_http_proxy_goes_in_connect_tunnels(sendrix, ftp_server, tinyproxy,
                                                           tmp_path, mode, variable):
    ftp_server.clear()
    (tmp_path / "a.txt").write_bytes(b"through the tunnel\n")
    before = tinyproxy.log_text()

    result = sendrix.run("a.txt", ftp_server.url("/"), "/proxy", *mode, cwd=tmp_path,
                         env={variable: f"http://127.0.0.1:{tinyproxy.port}"})

    assert (result.returncode, result.stderr) == (0, b""), result.stderr
    assert ftp_server.local(LOGIN_FOLDER + "/a.txt").read_bytes() == b"through the tunnel\n"
    assert f"CONNECT 127.0.0.1:{ftp_server.port}" in tinyproxy.log_text()[len(before):]

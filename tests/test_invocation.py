"""Invocation end to end: refused command lines, bad URLs and schemes, the password's
visibility in the process list, and hostile arguments."""
import re

import pytest

from conftest import BANNER

# The usage text, line by line as the program prints it after the banner.
USAGE = (
    b"Syntax:\n"
    b"\n"
    b"  sendrix <[path\\]file.ext> <url> [<login>] [<password>]\n"
    b"\t[/passive] [/validate] [/post] [/proxy] [/delete] [/noappend] [/subdir]\n"
    b"\t[/stop] [/timeout:delay] [/archive] [/credentials:<base64str>]\n"
    b"\t[/display:<level>]\n"
    b"\n"
    b"Where:\n"
    b"\n"
    b"  file.ext      Name of the local file to upload (wildcards allowed)\n"
    b"  url           Destination url and optionally destination file name\n"
    b"                 (Do not specify the file name if you use wildcards.)\n"
    b"  login         [optional] plain-text authentication on the server\n"
    b"  password\n"
    b"\n"
    b"Optional flags:\n"
    b"  /passive      Uses passive FTP semantics\n"
    b"  /validate     Checks the path and creates missing folders on the server\n"
    b"                (FTP only)\n"
    b"  /post         Uses POST verb for HTTP instead of PUT (which is default)\n"
    b"  /proxy        Uses Internet Explorer proxy settings\n"
    b"  /delete       Deletes the target file before uploading\n"
    b"  /noappend     Does not automatically append the file name to the URL\n"
    b"  /move         Deletes the local file upon successful upload\n"
    b"  /subdir       Uploads files from subdirectories as well (if wildcards)\n"
    b"  /stop         Stops on first error (if wildcards)\n"
    b"  /timeout      Specifies the timeout in seconds (default: 0, no timeout)\n"
    b"  /archive      Only uploads files with archive flag (cleared on success)\n"
    b"  /credentials  Encrypted login and password (bypass plain-text authentication)\n"
    b"  /display      Sets the level of information that will be displayed\n"
    b"                Possible levels:\n"
    b"                 silent   - no display at all\n"
    b"                 progress - only displays the progression\n"
    b"                 normal   - default display mode\n"
    b"\n"
)

# Never contacted: every command line using it is refused or fails before any request.
UNUSED_URL = "http://127.0.0.1:9/in/"


def test_expected_usage_text_has_its_documented_shape():
    lines = USAGE.split(b"\n")[:-1]
    assert (len(USAGE), len(lines), b"%" in USAGE) == (1606, 35, False)
    two_column = [10, 11, 13, 17, 18] + list(range(20, 31))
    for number in two_column:
        line = lines[number - 1]
        assert line[:2] == b"  " and line[15:16] == b" " and line[16:17] != b" ", line


@pytest.mark.parametrize(
    "args",
    [
        # command line after the program name
        [],
        ["report.txt"],
        ["/display:silent"],
        ["report.txt", UNUSED_URL, "login-only"],
        ["report.txt", UNUSED_URL, "/move", "secret"],
        ["report.txt", UNUSED_URL, "/subdir", "/noappend"],
        ["report.txt", UNUSED_URL, "/noappend", "/subdir"],
        ["report.txt", UNUSED_URL, "-sub", "/NOAPP"],
        ["report.txt", UNUSED_URL, "--subdir", "--noappend"],
        ["report.txt", UNUSED_URL, "user", "pw", "/s", "-n"],
    ],
    ids=["no-argument", "one-argument", "one-argument-switch-not-parsed",
         "login-without-password", "switch-then-plain-password", "subdir-noappend",
         "noappend-subdir", "abbreviated-mixed-case", "double-dash", "shortest-prefixes"],
)
def test_refused_command_line_prints_banner_and_usage(sendrix, tmp_path, args):
    result = sendrix.run(*args, cwd=tmp_path)
    assert (result.returncode, result.stderr) == (1, b""), args
    assert result.stdout == BANNER + USAGE, args


@pytest.mark.parametrize(
    "args",
    [
        ["report.txt", UNUSED_URL, "/display:silent", "/subdir", "/noappend"],
        ["report.txt", UNUSED_URL, "/di:s", "login-only"],
        ["report.txt", UNUSED_URL, "/display:progress", "-NOAPPEND", "-SUBDIR"],
    ],
    ids=["silent", "abbreviated-silent", "progress"],
)
def test_refusal_after_lowering_the_display_level_prints_nothing(sendrix, tmp_path, args):
    result = sendrix.run(*args, cwd=tmp_path)
    assert (result.returncode, result.stdout, result.stderr) == (1, b"", b""), args


@pytest.mark.parametrize("url", ["not a url", "", "http:///in/", "ftp:///in/", "sftp:///in/",
                                 "http://user:pw@/in/"],
                         ids=["words", "empty", "http-no-host", "ftp-no-host", "sftp-no-host",
                              "login-no-host"])
def test_url_that_does_not_split_is_reported(sendrix, tmp_path, url):
    result = sendrix.run("report.txt", url, cwd=tmp_path)
    assert (result.returncode, result.stdout) == (2, BANNER), url
    assert re.fullmatch(rb"\nInvalid URL: [^\n]+\n\n", result.stderr), result.stderr


@pytest.mark.parametrize("url", ["gopher://host/", "scp://host/in/"], ids=["gopher", "scp"])
def test_unsupported_scheme_is_refused(sendrix, tmp_path, url):
    result = sendrix.run("report.txt", url, cwd=tmp_path)
    assert (result.returncode, result.stdout) == (3, BANNER), url
    assert result.stderr == b"Unsupported Internet scheme: HTTP, HTTPS or FTP expected.\n"


@pytest.mark.parametrize("switch", ["/timeout", "/timeout:", "/timeout:abc", "--timeout"])
def test_timeout_without_a_number_is_refused_before_connecting(sendrix, silent_server, tmp_path,
                                                               switch):
    # The server never answers: a run that took the value for "no time-out" would hang here.
    (tmp_path / "report.txt").write_bytes(b"r")
    url = f"http://127.0.0.1:{silent_server.port}/in/"
    result = sendrix.run("report.txt", url, switch, cwd=tmp_path, timeout=20)
    assert (result.returncode, result.stdout) == (1, BANNER), switch
    assert result.stderr == b"/timeout takes a number of seconds from 0 to 86400 (0: no time-out).\n"


def test_url_scheme_refusal_is_silent_below_normal_level(sendrix, tmp_path):
    result = sendrix.run("report.txt", "gopher://host/", "/display:progress", cwd=tmp_path)
    assert (result.returncode, result.stdout, result.stderr) == (3, b"", b"")


def test_password_is_not_visible_in_the_process_list(sendrix, silent_server, tmp_path):
    password = "hunter2-do-not-show"
    url = f"ftp://127.0.0.1:{silent_server.port}/in/"
    process = sendrix.start("report.txt", url, "tester", password, "/timeout:3", cwd=tmp_path)
    try:
        # The banner is printed after the command line is parsed; the server never answers,
        # so the process is still connecting when its argument vector is read.
        assert process.stdout.read(len(BANNER)) == BANNER
        cmdline = open(f"/proc/{process.pid}/cmdline", "rb").read()
    finally:
        stdout, stderr = process.communicate(timeout=60)
    assert url.encode() in cmdline
    assert password.encode() not in cmdline
    assert process.returncode == 5, stderr


LONG = "x" * 100_000

# Hostile command lines: none may crash, hang or end by a signal.
@pytest.mark.parametrize(
    "args",
    [
        ["", ""],
        ["", "", "", ""],
        ["report.txt", UNUSED_URL, ""],
        [LONG, UNUSED_URL],
        ["report.txt", "http://" + LONG + "/"],
        ["report.txt", "http://127.0.0.1:9/" + LONG],
        ["report.txt", UNUSED_URL, LONG, LONG],
        ["report.txt", UNUSED_URL, "/timeout:" + "9" * 100_000],
        ["report.txt", UNUSED_URL, "/" + LONG],
        [b"\xff\xfe\x80.txt", b"http://127.0.0.1:9/\xc3\x28/"],
        [b"report.txt", b"http://\xed\xa0\x80/"],
        [b"report.txt", UNUSED_URL.encode(), b"/display:\xff", b"\xc0\xaf", b"\xfe"],
        ["report.txt", UNUSED_URL] + [f"/unknown{i}" for i in range(5000)],
        ["report.txt", UNUSED_URL] + ["/"] * 5000,
    ],
    ids=["empty-pair", "empty-four", "empty-login", "long-file", "long-host", "long-path",
         "long-login-password", "long-timeout", "long-switch", "invalid-utf8-file-url",
         "invalid-utf8-host", "invalid-utf8-switches", "5000-switches", "5000-slashes"],
)
def test_hostile_arguments_end_with_a_status(sendrix, tmp_path, args):
    result = sendrix.run(*args, cwd=tmp_path, timeout=60)
    assert 0 <= result.returncode <= 8, (args[:4], result.returncode, result.stderr[-300:])


# Paths and URL parts are held whole up to the platform's path limit and never used cut short.
PATH_LIMIT = 4096


def test_url_path_beyond_the_path_limit_is_an_invalid_url(sendrix, tmp_path):
    url = "http://127.0.0.1:9/" + "p" * PATH_LIMIT
    result = sendrix.run("report.txt", url, cwd=tmp_path)
    assert (result.returncode, result.stdout) == (2, BANNER)
    assert re.fullmatch(rb"\nInvalid URL: [^\n]*too long[^\n]*\n\n", result.stderr), result.stderr


def test_local_pattern_beyond_the_path_limit_is_a_source_file_error(sendrix, tmp_path):
    pattern = "/" + "d/" * (PATH_LIMIT // 2) + "*.txt"
    result = sendrix.run(pattern, "http://127.0.0.1:9/in/", cwd=tmp_path)
    assert result.returncode == 7, result.stderr
    assert result.stdout.endswith(b"\n0Bytes in 0 file(s) uploaded. 1 error(s).\nDone.\n")
    assert result.stderr == b"\nSource file error: File name too long\n\n"

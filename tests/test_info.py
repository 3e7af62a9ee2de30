"""--help and --version end to end: what they print, where, and their status; too few
arguments still give the usage text and status 1."""
import re
import subprocess

import pytest

from conftest import BANNER
from test_invocation import USAGE

ORIGINAL_SWITCHES = ["passive", "validate", "post", "proxy", "delete", "noappend", "move", "subdir",
                     "stop", "timeout", "archive", "credentials", "display"]
NEW_SWITCHES = ["tls", "key", "knownhosts", "retry", "atomic", "verify", "parallel", "json",
                "dryrun", "netrc", "help", "version", "exclude", "exclude-from", "limit",
                "update", "keeptime", "endpoint", "region", "partsize"]


@pytest.mark.parametrize("arguments", [
    ["--help"], ["-h"], ["/help"], ["-HELP"], ["--he"],
    ["a.txt", "http://127.0.0.1:9/in/", "--help"],
    ["a.txt", "http://127.0.0.1:9/in/", "user", "password", "/h"],
    ["--help", "http://127.0.0.1:9/in/", "/delete"],
    ["a.txt", "http://127.0.0.1:9/in/", "--version", "--help"],
])
def test_help_prints_the_usage_and_every_switch_added_since(sendrix, arguments):
    result = sendrix.run(*arguments)
    assert (result.returncode, result.stderr) == (0, b""), arguments
    assert result.stdout.startswith(BANNER), arguments
    usage, added = result.stdout[len(BANNER):].decode().split("\nAdded since:\n")
    # The usage text's syntax and switches, told as they work here.
    assert usage.startswith("Syntax:\n\n  sendrix <[path/]file.ext> <url> [<login>] [<password>]")
    for name in ORIGINAL_SWITCHES:
        assert re.search(rf"^  /{name} ", usage, re.MULTILINE), name
    for name in NEW_SWITCHES:
        assert re.search(rf"^  /{name} ", added, re.MULTILINE), name
    assert "/display:log" in added



@pytest.mark.parametrize("arguments", [
    ["--version"], ["/version"], ["a.txt", "ftp://127.0.0.1:9/", "--version"],
])
def test_version_names_libcurl_its_tls_library_protocols_and_features(sendrix, arguments):
    result = sendrix.run(*arguments)
    assert (result.returncode, result.stderr) == (0, b""), arguments
    lines = result.stdout.decode().split("\n")
    assert result.stdout.startswith(BANNER)
    curl_line = subprocess.run(["curl", "--version"], capture_output=True,
                               text=True).stdout.split("\n")[0]
    library = re.search(r"libcurl/\S+", curl_line).group(0)
    assert lines[4].startswith(library + " ")
    assert re.fullmatch(r"TLS: OpenSSL/\S+", lines[5])
    protocols = lines[6].split(" ")
    features = lines[7].split(" ")
    assert protocols[0] == "Protocols:" and {"ftp", "ftps", "http", "https", "sftp"} <= set(
        protocols)
    assert features[0] == "Features:" and {"HTTP2", "IPv6", "SSL"} <= set(features)
    assert re.fullmatch(r"SSH: libssh/[0-9.]+\S* \(sftp://\)", lines[8]), lines[8]
    assert lines[9:] == [""]


@pytest.mark.parametrize("arguments", [[], ["a.txt"], ["/tmp/help"], ["-x"]])
def test_too_few_arguments_still_give_the_usage_text_and_status_1(sendrix, arguments):
    result = sendrix.run(*arguments)
    assert (result.returncode, result.stdout, result.stderr) == (1, BANNER + USAGE, b"")


def test_help_is_a_switch_only_in_its_dash_forms_at_the_path_and_url(sendrix, tmp_path):
    # "/help" as the local path is a path: the run goes on and finds no such file.
    result = sendrix.run("/help", "http://127.0.0.1:9/in/", "/dryrun")
    assert result.returncode != 0 and USAGE not in result.stdout

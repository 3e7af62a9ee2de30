"""/json and /display:log end to end: one record per file and a summary, parsed by Python's
json module, over HTTP and FTP, with a failing file and awkward names; the log form's lines."""
import json
import os
import re
import socket
import threading
import time

import pytest

from conftest import BANNER, FTP_PASSWORD, FTP_USER, free_port
from recording_server import closing_summary, http_summary, make_tree
from recording_server import recording_server  # noqa: F401  (the fixture)

QUOTE_NAME = 'say "hi" \\ there.txt'
LATIN1_NAME = b"caf\xe9 latin-1.txt"  # not UTF-8
FAILING = "bad.txt"

# A tree whose "status/404" folder maps to the recording server's answer 404: its file fails.
TREE = {
    "good.txt": b"good bytes",
    QUOTE_NAME: b"quoted",
    "status": {"404": {FAILING: b"refused!"}},
}


def make_awkward_tree(folder):
    source = make_tree(folder, TREE)
    with open(os.path.join(os.fsencode(source), LATIN1_NAME), "wb") as f:
        f.write(b"latin")
    return source


def parse_json_lines(stdout):
    """Every stdout line as a JSON object: the output is JSON Lines and nothing else."""
    assert stdout.endswith(b"\n")
    return [json.loads(line) for line in stdout.decode("utf-8").split("\n")[:-1]]


def test_json_gives_one_object_per_file_and_a_summary_over_http(sendrix, recording_server,
                                                                tmp_path):
    recording_server.clear()
    source = make_awkward_tree(tmp_path / "src")

    result = sendrix.run(str(source), recording_server.url("/"), "/subdir", "/json")

    assert result.returncode == 8
    records = parse_json_lines(result.stdout)
    files, summary = records[:-1], records[-1]
    by_local = {os.fsencode(record["local"]): record for record in files}
    expected = {os.fsencode(source / "good.txt"): ("/good.txt", 10),
                os.fsencode(source / QUOTE_NAME): ("/say%20%22hi%22%20%5C%20there.txt", 6),
                os.fsencode(source) + b"/" + LATIN1_NAME: ("/caf%E9%20latin-1.txt", 5),
                os.fsencode(source / "status" / "404" / FAILING): ("/status/404/bad.txt", 8)}
    assert sorted(by_local) == sorted(expected)
    origin = recording_server.url("")
    for local, (path, size) in expected.items():
        record = by_local[local]
        failed = path.startswith("/status/404/")
        assert record["type"] == "file" and record["remote"] == origin + path, record
        assert (record["bytes"], record["attempts"]) == (size, 1), record
        assert (record["outcome"], record["status"]) == (
            ("failed", 8) if failed else ("sent", 0)), record
        assert isinstance(record["seconds"], float) and 0 <= record["seconds"] < 30
        if failed:
            assert record["reply"] == "Upload failure: HTTP/1.1 404 Not Found", record
        else:
            assert "reply" not in record
    assert {key: summary[key] for key in summary if key != "seconds"} == {
        "type": "summary", "files": 4, "sent": 3, "failed": 1, "errors": 1, "bytes": 29,
        "status": 8}
    # The server got what the records say, and the failure is still explained on stderr.
    targets = sorted(request["target"] for request in recording_server.requests())
    assert targets == sorted(path for path, _ in expected.values())
    assert result.stderr == b"\nUpload failure: \nHTTP/1.1 404 Not Found\n\n"


def test_json_over_ftp_names_the_url_path_below_the_login_folder(sendrix, ftp_server, tmp_path):
    ftp_server.clear()
    source = make_tree(tmp_path / "src", {"a b.txt": b"12345", "reject552-x.bin": b"no"})

    result = sendrix.run(str(source), ftp_server.url("/in/"), FTP_USER, FTP_PASSWORD,
                         "/validate", "/json", "/display:silent")

    assert result.returncode == 8
    records = parse_json_lines(result.stdout)
    files = sorted(records[:-1], key=lambda record: record["local"])
    origin = ftp_server.url("")
    assert [(r["remote"], r["outcome"], r["status"]) for r in files] == [
        (origin + "/in/a%20b.txt", "sent", 0),
        (origin + "/in/reject552-x.bin", "failed", 8)]
    assert files[1]["reply"].startswith("Upload failure: 552"), files[1]
    assert FTP_PASSWORD not in result.stdout.decode()
    assert records[-1]["files"] == 2 and records[-1]["status"] == 8
    assert (ftp_server.local("/home/tester/in/a b.txt")).read_bytes() == b"12345"
    assert result.stderr == b"", "silent keeps stderr quiet; the reason is in the record"


def test_json_of_a_pattern_that_matches_nothing_is_the_summary_alone(sendrix, recording_server,
                                                                     tmp_path):
    result = sendrix.run(str(tmp_path / "*.none"), recording_server.url("/in/"), "--json")
    assert result.returncode == 7
    [summary] = parse_json_lines(result.stdout)
    assert (summary["files"], summary["errors"], summary["status"]) == (0, 1, 7)


TIMESTAMP = rb"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z"


def test_log_display_writes_one_time_stamped_line_per_file(sendrix, recording_server, tmp_path):
    recording_server.clear()
    source = make_awkward_tree(tmp_path / "src")

    result = sendrix.run(str(source), recording_server.url("/"), "/subdir", "/display:log")

    assert result.returncode == 8
    assert b"\r" not in result.stdout
    header = http_summary(recording_server.port) + b"No file specified, uploading all files...\n\n"
    assert result.stdout.startswith(header)
    assert result.stdout.endswith(closing_summary(29, 4, 1))
    lines = result.stdout[len(header):-len(closing_summary(29, 4, 1))].split(b"\n")
    assert lines[-1] == b"" and len(lines) == 5, lines
    origin = recording_server.url("").encode()
    expected = {
        b"good.txt": (b"sent", b"/good.txt", b"10Bytes", b""),
        json.dumps(QUOTE_NAME).encode()[1:-1]: (
            b"sent", b"/say%20%22hi%22%20%5C%20there.txt", b"6Bytes", b""),
        b"caf\\udce9 latin-1.txt": (b"sent", b"/caf%E9%20latin-1.txt", b"5Bytes", b""),
        FAILING.encode(): (b"failed", b"/status/404/bad.txt", b"8Bytes",
                           b', status 8: "Upload failure: HTTP/1.1 404 Not Found"'),
    }
    seen = []
    for line in lines[:-1]:
        match = re.fullmatch(TIMESTAMP + rb" (sent|failed) \"(.*)\" -> \"(.*)\" (\S+) in "
                             rb"\d+\.\d{3} s(.*)", line)
        assert match, line
        outcome, local, remote, size, tail = match.groups()
        name = local.rsplit(b"/", 1)[1]
        assert (outcome, remote, size, tail) == (expected[name][0], origin + expected[name][1],
                                                 expected[name][2], expected[name][3]), line
        seen.append(name)
    assert sorted(seen) == sorted(expected)


@pytest.mark.parametrize("switches", [["/json", "/display:log"], ["--display=log", "--json"]])
def test_json_with_log_display_is_refused(sendrix, switches):
    result = sendrix.run("a.txt", "http://127.0.0.1:9/in/", *switches)
    assert result.returncode == 1
    assert result.stderr == (b"/json and /display:log cannot both be given: each replaces the "
                             b"per-file lines.\n")
    assert result.stdout in (b"", BANNER)


@pytest.mark.parametrize("switches", [[], ["/parallel:2"]])
def test_log_display_shows_a_progress_line_every_10_seconds_of_a_running_file(sendrix, tmp_path,
                                                                              switches):
    # A server that reads the body slowly for 11 s, then drops the connection.
    listener = socket.create_server(("127.0.0.1", free_port()))
    port = listener.getsockname()[1]

    def read_slowly():
        connection, _ = listener.accept()
        deadline = time.monotonic() + 11
        with connection:
            while time.monotonic() < deadline and connection.recv(65536):
                time.sleep(0.05)
        listener.close()

    reader = threading.Thread(target=read_slowly)
    reader.start()
    big = tmp_path / "big.bin"
    with open(big, "wb") as f:
        f.truncate(256 * 1024 * 1024)

    process = sendrix.start(str(big), f"http://127.0.0.1:{port}/in/", "/display:log", *switches)
    lines = []
    while not lines or not re.match(TIMESTAMP, lines[-1]):
        lines.append(process.stdout.readline())
        assert lines[-1], b"".join(lines)
    # The progress line comes while the file still runs, whether or not workers hold output.
    assert reader.is_alive(), switches
    rest, _ = process.communicate(timeout=60)
    reader.join()

    assert process.returncode == 8 and b"\r" not in b"".join(lines) + rest
    stamped = [line.rstrip(b"\n") for line in lines + rest.split(b"\n")
               if re.match(TIMESTAMP, line)]
    assert len(stamped) == 2, stamped
    assert re.fullmatch(TIMESTAMP + rb' sending "' + re.escape(os.fsencode(big)) +
                        rb'" [0-9.]+MB of 256MB \(\d+%\)', stamped[0]), stamped[0]
    assert re.match(TIMESTAMP + rb' failed "', stamped[1]), stamped[1]


@pytest.mark.parametrize("url, status", [
    # URL, exit status: the run ends before any file
    ("ftp://127.0.0.1:9/in/", 5),
    ("gopher://127.0.0.1/in/", 3),
    ("http://exa mple.com/in/", 2),
])
def test_json_of_a_run_that_ends_before_its_files_is_a_summary(sendrix, tmp_path, url, status):
    (tmp_path / "a.txt").write_bytes(b"x")
    result = sendrix.run("a.txt", url, "/json", "/timeout:5", cwd=tmp_path)
    assert result.returncode == status
    [summary] = parse_json_lines(result.stdout)
    assert {key: summary[key] for key in summary if key != "seconds"} == {
        "type": "summary", "files": 0, "sent": 0, "failed": 0, "errors": 1, "bytes": 0,
        "status": status}

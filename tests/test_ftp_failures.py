"""FTP stores that fail end to end: a refused STOR, a server that rejects the data or drops the
data connection part-way, a local file that cannot be read, and file names and URL paths that
would carry a second command."""
import os
import re

import pytest

from conftest import (BLOCK, READ_ONLY_FOLDER, ftp_completion, ftp_file_text, ftp_progress,
                      ftp_run_header, walk_files)
from recording_server import NO_FILE_SPECIFIED, closing_summary, make_tree, shorten_name

DELETING = b"Deleting the local file...\n"


def test_refused_store_is_an_initialization_failure(sendrix, ftp_server, tmp_path):
    ftp_server.clear()
    (tmp_path / "a.txt").write_bytes(b"into a folder that may only be read\n")

    result = sendrix.run("a.txt", ftp_server.url("/locked/"), "/move", cwd=tmp_path)

    assert result.returncode == 4
    assert result.stdout == ftp_run_header(ftp_server.port) + b"a.txt: " + closing_summary(0, 1, 1)
    assert result.stderr == b"\nFTP initialization failed: \n550 Not enough privileges.\n\n"
    assert (tmp_path / "a.txt").exists()
    assert not ftp_server.local(READ_ONLY_FOLDER + "/a.txt").exists()


def test_store_rejected_after_the_data(sendrix, ftp_server, tmp_path):
    ftp_server.clear()
    name, size = "reject552-data.bin", 100_000
    (tmp_path / name).write_bytes(os.urandom(size))

    result = sendrix.run(name, ftp_server.url("/"), "/move", cwd=tmp_path)

    # Every byte went out, so the lines show the whole file; the server's final reply fails it,
    # the local file stays and its bytes count in the total.
    assert result.returncode == 8
    assert result.stdout == (ftp_run_header(ftp_server.port) + ftp_file_text(name, size)
                             + closing_summary(size, 1, 1))
    assert result.stderr == b"\nUpload failure: \n552 Storage quota exceeded.\n\n"
    assert DELETING not in result.stdout
    assert (tmp_path / name).stat().st_size == size


PROGRESS = re.compile(rb"\r[^\r\n]*: [^\r\n]* of [^\r\n]* \(\d+%\)\.\.\.      ")
# libcurl's text for the failed send, or the server's reply to the store it cut short.
DROPPED = re.compile(rb"\n\nUpload failure: \n?[^\n]+\n\n")
DROPPED_REASONS = [b"426 ", b"Failed sending data", b"Send failure", b"Connection reset",
                   b"Broken pipe"]


@pytest.mark.parametrize("switches", [[], ["/passive"]], ids=["active", "passive"])
def test_data_connection_dropped_part_way(sendrix, ftp_server, tmp_path, switches):
    ftp_server.clear()
    name, size = "drop-data.bin", 8_000_000
    (tmp_path / name).write_bytes(os.urandom(size))

    result = sendrix.run(name, ftp_server.url("/"), "/move", *switches, cwd=tmp_path)

    # Where the failure shows depends on the system's socket buffers: the block it was noticed
    # on ends the progress lines. The bytes written up to it count in the run's total; the
    # completion line shows only if every block went out before the server's reply.
    assert result.returncode == 8, switches
    assert DROPPED.fullmatch(result.stderr), (switches, result.stderr)
    assert any(reason in result.stderr for reason in DROPPED_REASONS), (switches, result.stderr)
    blocks = len(PROGRESS.findall(result.stdout))
    sent_sizes = [min(n * BLOCK, size) for n in range(1, blocks + 1)]
    sent = sent_sizes[-1] if sent_sizes else 0
    assert result.stdout == (ftp_run_header(ftp_server.port, passive=bool(switches))
                             + shorten_name(name) + b": " + ftp_progress(name, size, sent_sizes)
                             + (ftp_completion(name, size) if sent == size else b"")
                             + closing_summary(sent, 1, 1)), switches
    assert DELETING not in result.stdout, switches
    assert (tmp_path / name).stat().st_size == size


@pytest.fixture
def read_fault():
    """The environment that makes reads of files named "fragile*" fail, from the given byte on."""
    library = os.environ.get("SENDRIX_READ_FAULT_LIB")
    if not library or not os.path.isfile(library):
        pytest.fail("SENDRIX_READ_FAULT_LIB does not name the built read-fault library "
                    "(ctest sets it)")
    return lambda after: {"LD_PRELOAD": library, "SENDRIX_FAIL_READ": "fragile",
                          "SENDRIX_FAIL_READ_AFTER": str(after)}


@pytest.mark.parametrize(
    "fail_after, sent_sizes",
    [
        # bytes read before the failure, byte count after each block written
        (0, []),
        (10_000, [4096, 8192, 10_000]),
    ],
    ids=["first-read", "later-read"],
)
def test_local_read_failure(sendrix, ftp_server, tmp_path, read_fault, fail_after, sent_sizes):
    ftp_server.clear()
    make_tree(tmp_path / "outbox", {"fragile.bin": os.urandom(20_000), "sturdy.txt": b"fine\n"})
    files = walk_files(tmp_path / "outbox")

    result = sendrix.run("outbox", ftp_server.url("/in/"), "/validate", "/move", cwd=tmp_path,
                         env=read_fault(fail_after))

    # The failed file is kept; the other one is sent and deleted.
    expected = {
        "fragile.bin": b"fragile.bin: " + ftp_progress("fragile.bin", 20_000, sent_sizes),
        "sturdy.txt": ftp_file_text("sturdy.txt", 5) + DELETING,
    }
    assert result.returncode == 8, fail_after
    assert result.stdout == (ftp_run_header(ftp_server.port) + NO_FILE_SPECIFIED
                             + b"".join(expected[path] for path, _ in files)
                             + closing_summary(fail_after + 5, 2, 1)), fail_after
    assert result.stderr == b"\n\nSource file failure: Input/output error\n\n", fail_after
    assert sorted(os.listdir(tmp_path / "outbox")) == ["fragile.bin"], fail_after
    stored = ftp_server.local(ftp_server.login_folder + "/in/sturdy.txt")
    assert stored.read_bytes() == b"fine\n", fail_after


@pytest.mark.parametrize("name", ["evil\r\nDELE victim.txt", "evil\nDELE victim.txt",
                                  "evil\rDELE victim.txt"], ids=["crlf", "lf", "cr"])
def test_line_break_in_a_file_name_injects_no_command(sendrix, ftp_server, tmp_path, name):
    ftp_server.clear()
    folder = ftp_server.login_folder + "/in"
    make_tree(ftp_server.local(folder), {"victim.txt": b"must survive\n"})
    make_tree(tmp_path / "outbox", {name: b"payload\n", "ok.txt": b"ok\n"})
    files = walk_files(tmp_path / "outbox")

    result = sendrix.run("outbox", ftp_server.url("/in/"), "/delete", cwd=tmp_path)

    # The name fails on its own, before any command for it is sent; the other file goes.
    expected = {name: shorten_name(name) + b": ", "ok.txt": ftp_file_text("ok.txt", 3)}
    assert result.returncode == 4, repr(name)
    assert result.stdout == (ftp_run_header(ftp_server.port) + NO_FILE_SPECIFIED
                             + b"".join(expected[path] for path, _ in files)
                             + closing_summary(3, 2, 1)), repr(name)
    assert re.fullmatch(rb"\nFTP initialization failed: [^\n]+\n\n", result.stderr), result.stderr
    lines = ftp_server.log_lines()
    assert not [line for line in lines if "evil" in line or "victim" in line], lines
    assert ftp_server.local(folder + "/victim.txt").read_bytes() == b"must survive\n"
    assert ftp_server.local(folder + "/ok.txt").read_bytes() == b"ok\n"


@pytest.mark.parametrize("escaped", ["%0D%0A", "%0A", "%00"], ids=["crlf", "lf", "nul"])
def test_line_break_in_the_url_path_is_refused_before_connecting(sendrix, ftp_server, tmp_path,
                                                                 escaped):
    ftp_server.clear()
    (tmp_path / "a.txt").write_bytes(b"a\n")

    result = sendrix.run("a.txt", ftp_server.url(f"/in{escaped}DELE%20victim.txt/"),
                         cwd=tmp_path)

    assert result.returncode == 2, escaped
    assert result.stderr.startswith(b"\nInvalid URL: "), (escaped, result.stderr)
    assert ftp_server.log_lines() == [], escaped

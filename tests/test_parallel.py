"""/parallel:N end to end: the awkward-name trees stored byte-identical over HTTP, FTP (active
and passive) and SFTP by eight workers with a connection each; each file's lines whole and once,
the summary as in a serial run; a failing file among good ones; /stop; /parallel:1 as a serial
run byte for byte; the progress line on a terminal; the test FTP server going on reading a
session whose descriptor number an active data connection of another session had before."""
import ftplib
import os
import pty
import re
import select
import subprocess
import time

import pytest

from conftest import (FTP_PASSWORD, FTP_USER, FtpServer, _test_environment, files_under,
                      ftp_completion, ftp_run_header, wait_until, walk_files)
from recording_server import (NO_FILE_SPECIFIED, closing_summary, format_size, http_summary,
                              make_tree, shorten_name)
from sshd_server import client_home, sshd  # noqa: F401  (sshd is a fixture)
from test_ftp_upload import AWKWARD_TREE as FTP_TREE
from test_http_upload import AWKWARD_TREE as HTTP_TREE, encoded
from test_sftp_upload import key_login, logins, sftp_run_header

FTP_CASES = {
    "pyftpdlib-passive": ("ftp_server", [FTP_USER, FTP_PASSWORD], ["/passive"]),
    "pyftpdlib-active": ("ftp_server", [FTP_USER, FTP_PASSWORD], []),
    "vsftpd-passive": ("vsftpd", [], ["/passive"]),
    "vsftpd-active": ("vsftpd", [], []),
}


def http_file_line(name, size, status=201):
    """What stdout shows for one good file when several are in flight: the name line and the
    completion line, no progress."""
    shown = shorten_name(name)
    return shown + b": \r%s: %s uploaded [%d]          \n" % (shown, format_size(size).encode(),
                                                             status)


def ftp_file_line(name, size):
    return shorten_name(name) + b": " + ftp_completion(name, size)


def file_lines(stdout, header, summary):
    """The lines between the run's header and its closing summary, sorted."""
    assert stdout.startswith(header + NO_FILE_SPECIFIED), stdout[:400]
    assert stdout.endswith(summary), stdout[-400:]
    middle = stdout[len(header + NO_FILE_SPECIFIED):len(stdout) - len(summary)]
    return sorted(line + b"\n" for line in middle.split(b"\n")[:-1])


def folders_made(files, base):
    """The MKD arguments that a tree's files need below base, each folder once."""
    folders = set()
    for path, _ in files:
        parts = path.split("/")[:-1]
        folders.update(base + "/" + "/".join(parts[:n]) for n in range(1, len(parts) + 1))
    return folders | {base}


@pytest.mark.parametrize("secure", [False, True], ids=["http", "https"])
def test_http_tree_by_eight_workers(sendrix, nginx, tmp_path, secure):
    nginx.clear()
    make_tree(tmp_path / "outbox", HTTP_TREE)
    files = walk_files(tmp_path / "outbox")
    total = sum(size for _, size in files)
    url, header = ((nginx.https_url("/up/"), http_summary(nginx.tls_port, host="localhost",
                                                          secure=True))
                   if secure else (nginx.url("/up/"), http_summary(nginx.port)))

    # Each worker makes its own TLS connection, all on one OpenSSL.
    result = sendrix.run("outbox", url, "/subdir", "/validate", "/parallel:8", cwd=tmp_path,
                         env={"SSL_CERT_FILE": str(nginx.ca_file)})

    assert (result.returncode, result.stderr) == (0, b"")
    lines = file_lines(result.stdout, header, closing_summary(total, len(files), 0))
    assert lines == sorted(http_file_line(os.path.basename(p), size) for p, size in files)
    sent = {path: (tmp_path / "outbox" / path).read_bytes() for path, _ in files}
    assert files_under(nginx.root / "up") == sent
    # /validate asks for the collections with MKCOL first (this nginx answers 405).
    log = [line.split(" ") for line in nginx.log_lines() if not line.startswith("MKCOL ")]
    assert sorted(entry[1] for entry in log) == sorted("/up/" + encoded(p) for p in sent)
    # Workers keep their connections: more than one, never more than eight.
    assert 1 < len({entry[4] for entry in log}) <= 8


@pytest.mark.parametrize("case", FTP_CASES)
def test_ftp_tree_by_eight_workers_with_a_login_each(sendrix, request, tmp_path, case):
    fixture, login, switches = FTP_CASES[case]
    server = request.getfixturevalue(fixture)
    server.clear()
    make_tree(tmp_path / "outbox", FTP_TREE)
    files = walk_files(tmp_path / "outbox")
    total = sum(size for _, size in files)

    result = sendrix.run("outbox", server.url("/up/"), *login, "/subdir", "/validate",
                         "/parallel:8", *switches, cwd=tmp_path)

    assert (result.returncode, result.stderr) == (0, b""), case
    header = ftp_run_header(server.port, passive=bool(switches), login=bool(login))
    lines = file_lines(result.stdout, header, closing_summary(total, len(files), 0))
    assert lines == sorted(ftp_file_line(os.path.basename(p), size) for p, size in files), case
    sent = {path: (tmp_path / "outbox" / path).read_bytes() for path, _ in files}
    assert files_under(server.local(server.login_folder + "/up")) == sent, case

    log = server.log_lines()
    assert server.login_count() == 8, case
    # Each missing folder is made once, by one worker: no MKD meets a folder already there.
    made = [line for line in log if line.startswith("MKD ")]
    base = server.login_folder.rstrip("/") + "/up"
    assert sorted(made) == sorted(server.as_logged("MKD " + folder)
                                  for folder in folders_made(files, base)), case


def test_sftp_tree_by_eight_workers_with_a_session_each(sendrix, sshd, tmp_path):
    make_tree(tmp_path / "outbox", FTP_TREE)
    files = walk_files(tmp_path / "outbox")
    total = sum(size for _, size in files)
    before = logins(sshd)

    result = sendrix.run("outbox", sshd.url(f"{sshd.root}/parallel/up/"), key_login(sshd),
                         "/subdir", "/validate", "/parallel:8", cwd=tmp_path,
                         env=client_home(tmp_path / "home", sshd))

    assert (result.returncode, result.stderr) == (0, b"")
    lines = file_lines(result.stdout, sftp_run_header(sshd.port),
                       closing_summary(total, len(files), 0))
    assert lines == sorted(ftp_file_line(os.path.basename(p), size) for p, size in files)
    sent = {path: (tmp_path / "outbox" / path).read_bytes() for path, _ in files}
    assert files_under(sshd.root / "parallel" / "up") == sent
    assert logins(sshd) == before + 8


def server_sockets(server):
    """The descriptor numbers of the sockets the FTP server process holds."""
    folder = f"/proc/{server._process.process.pid}/fd"
    return {int(fd) for fd in os.listdir(folder)
            if os.readlink(f"{folder}/{fd}").startswith("socket:")}


def test_the_ftp_server_reads_a_session_that_took_the_number_of_an_active_data_connection(
        tmp_path_factory):
    # What several sendrix workers in active mode depend on: a session that connects once
    # another session's active data connection has closed gets that connection's descriptor
    # number, and the other session's next EPRT or PORT must not take that number out of the
    # server's I/O loop (its control connection would never be read again).
    server = FtpServer(tmp_path_factory.mktemp("ftp_reuse"))
    first, second = ftplib.FTP(timeout=10), ftplib.FTP(timeout=10)
    try:
        first.connect("127.0.0.1", server.port)
        first.login(FTP_USER, FTP_PASSWORD)
        first.set_pasv(False)
        before = server_sockets(server)
        data = first.transfercmd("STOR one.bin")
        data_numbers = server_sockets(server) - before
        data.sendall(b"first")
        data.close()
        assert first.voidresp().startswith("226")
        wait_until(lambda: not server_sockets(server) & data_numbers,
                   "the server closes the data connection")
        second.connect("127.0.0.1", server.port)
        assert server_sockets(server) - before == data_numbers
        assert second.sendcmd(f"USER {FTP_USER}").startswith("331")
        first.makeport().close()  # PORT, answered 200
        assert second.sendcmd(f"PASS {FTP_PASSWORD}").startswith("230")
        assert second.sendcmd("PWD").startswith("257")
    finally:
        for session in (first, second):
            session.close()
        server.stop()


GOOD = {f"good{n:02}.txt": b"good %d\n" % n for n in range(12)}
REJECTED = "reject552-bad.txt"
REJECTED_REPORT = b"\nUpload failure: \n552 Storage quota exceeded.\n\n"


def test_a_failing_file_among_good_ones_stays_local_under_move(sendrix, ftp_server, tmp_path):
    ftp_server.clear()
    outbox = make_tree(tmp_path / "outbox", {**GOOD, REJECTED: b"refused\n"})

    result = sendrix.run("outbox", ftp_server.url("/in/"), FTP_USER, FTP_PASSWORD, "/move",
                         "/validate", "/passive", "/parallel:4", cwd=tmp_path)

    assert (result.returncode, result.stderr) == (8, REJECTED_REPORT)
    total = sum(len(content) for content in GOOD.values()) + len(b"refused\n")
    lines = file_lines(result.stdout, ftp_run_header(ftp_server.port, passive=True, login=True),
                       closing_summary(total, len(GOOD) + 1, 1))
    # A good file's deletion line follows its completion line; the refused one has neither.
    expected = [ftp_file_line(name, len(content)) for name, content in GOOD.items()]
    expected += [b"Deleting the local file...\n"] * len(GOOD)
    expected += [shorten_name(REJECTED) + b": " + ftp_completion(REJECTED, 8)]
    assert lines == sorted(expected)
    assert sorted(os.listdir(outbox)) == [REJECTED]
    # The server keeps what it refused (it answers 552 after the data); the good files are there.
    stored = files_under(ftp_server.local(ftp_server.login_folder + "/in"))
    assert {name: content for name, content in stored.items() if name != REJECTED} == GOOD


def test_stop_starts_no_file_after_the_first_failure(sendrix, ftp_server, tmp_path):
    # Every file fails: with /stop each of the four workers ends the file it holds, and none
    # takes another.
    tree = {f"reject552-{n:02}.txt": b"x\n" for n in range(20)}
    # switches, files attempted at most, at least
    for switches, most, least in [(["/stop"], 4, 1), ([], 20, 20)]:
        ftp_server.clear()
        make_tree(tmp_path / "outbox", tree)
        result = sendrix.run("outbox", ftp_server.url("/in/"), FTP_USER, FTP_PASSWORD,
                             "/validate", "/passive", "/parallel:4", *switches, cwd=tmp_path)
        assert result.returncode == 8, switches
        summary = re.search(rb"in (\d+) file\(s\) uploaded\. (\d+) error\(s\)", result.stdout)
        attempted, errors = int(summary[1]), int(summary[2])
        assert least <= attempted <= most and errors == attempted, (switches, result.stdout)
        stores = [line for line in ftp_server.log_lines() if line.startswith("STOR ")]
        assert len(stores) == attempted, switches
        assert result.stderr == REJECTED_REPORT * attempted, switches


def test_one_worker_prints_what_a_serial_run_prints(sendrix, ftp_server, tmp_path):
    outputs = []
    for switches in [[], ["/parallel:1"]]:
        ftp_server.clear()
        make_tree(tmp_path / "outbox", {**FTP_TREE, REJECTED: b"refused\n"})
        result = sendrix.run("outbox", ftp_server.url("/up/"), FTP_USER, FTP_PASSWORD,
                             "/subdir", "/validate", "/move", "/passive", *switches, cwd=tmp_path)
        outputs.append((result.returncode, result.stdout, result.stderr, ftp_server.log_lines()))
    assert outputs[0][0] == 8
    assert outputs[1] == outputs[0]


def run_on_terminal(sendrix, args, cwd):
    """Runs sendrix with stdout and stderr on a pseudo-terminal; (status, bytes shown, seconds)."""
    controller, terminal = pty.openpty()
    started = time.monotonic()
    process = subprocess.Popen([str(sendrix.binary), *args], cwd=cwd, stdin=subprocess.DEVNULL,
                               stdout=terminal, stderr=terminal, env=_test_environment())
    os.close(terminal)
    shown = b""
    while True:
        ready, _, _ = select.select([controller], [], [], 30)
        assert ready, "sendrix wrote nothing for 30 s"
        try:
            chunk = os.read(controller, 65536)
        except OSError:  # the terminal is gone: sendrix has ended
            break
        if not chunk:
            break
        shown += chunk
    status = process.wait(timeout=30)
    os.close(controller)
    return status, shown, time.monotonic() - started


def test_terminal_shows_one_progress_line_at_most_four_times_a_second(sendrix, ftp_server,
                                                                      tmp_path):
    ftp_server.clear()
    # "slow-" files go at about 1 MiB/s, so the run lasts a few seconds.
    tree = {f"slow-{n}.bin": bytes(600_000) for n in range(8)}
    tree.update({f"f{n:02}.txt": b"small\n" for n in range(16)})
    make_tree(tmp_path / "outbox", tree)

    status, shown, seconds = run_on_terminal(
        sendrix, ["outbox", ftp_server.url("/in/"), FTP_USER, FTP_PASSWORD, "/validate",
                  "/passive", "/parallel:4"], tmp_path)

    assert status == 0, shown
    shown = shown.replace(b"\r\n", b"\n")  # the terminal's own line ends
    status_line = rb"(\d+) of 24 files, [0-9.]+[A-Za-z]+, [0-9.]+[A-Za-z]+/s"
    # Each time the progress line is shown it is taken away again before anything else.
    drawn = re.findall(status_line + rb"\r\x1b\[K", shown)
    assert drawn, shown
    texts = [m.group(0) for m in re.finditer(status_line, shown)]
    changes = sum(1 for a, b in zip(texts, texts[1:]) if a != b) + 1
    assert changes <= 4 * seconds + 2, (changes, seconds)
    assert int(drawn[-1]) <= 24
    # What is left is what a file or pipe gets: the whole lines of each file, no block progress.
    rest = re.sub(status_line + rb"\r\x1b\[K", b"", shown)
    assert b"\x1b" not in rest and b"%)..." not in rest
    total = sum(len(content) for content in tree.values())
    lines = file_lines(rest, ftp_run_header(ftp_server.port, passive=True, login=True),
                       closing_summary(total, 24, 0))
    assert lines == sorted(ftp_file_line(name, len(content)) for name, content in tree.items())

"""Faults a hostile world brings, end to end against real servers: a server (nginx, pyftpdlib,
sshd) killed mid-file, a
server whose disk is full, a local file that changes or goes while it is sent, a stop signal, a
stdout that is closed or full, hostile trees and huge command lines.

Each case checks that nothing is lost: under /move a local file goes only when the server holds
it complete, and a run that did not do all it was asked ends with a status other than 0."""
import contextlib
import os
import pathlib
import re
import signal
import socket
import subprocess
import threading
import time

import pytest

from conftest import (FTP_PASSWORD, FTP_USER, LOGIN_FOLDER, FtpServer, Nginx, _test_environment,
                      free_port, wait_until)
from recording_server import make_tree
from recording_server import recording_server  # noqa: F401  (the fixture)
from sshd_server import Sshd, client_home

SLOW_RATE = 1024 * 1024  # bytes per second through the slow relay, as pyftpdlib's "slow-" rule
# What a fault waits for before it is made: the file's upload well under way, a quarter of a
# second's worth of bytes through the relay.
UNDER_WAY = SLOW_RATE // 4


class SlowRelay:
    """A TCP relay on .port to a server's port that passes the client's bytes on at SLOW_RATE,
    so an upload to a fast server lasts long enough for a fault to hit it mid-file. When either
    side closes, the relay closes the other. .relayed counts the client's bytes passed on."""

    def __init__(self, target_port):
        self.target_port = target_port
        self.port = free_port()
        self._listener = socket.create_server(("127.0.0.1", self.port))
        self._sockets = []
        self.relayed = 0
        threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self):
        while True:
            try:
                client, _ = self._listener.accept()
                server = socket.create_connection(("127.0.0.1", self.target_port))
            except OSError:
                return
            self._sockets += [client, server]
            threading.Thread(target=self._pump, args=(client, server, True), daemon=True).start()
            threading.Thread(target=self._pump, args=(server, client, False), daemon=True).start()

    def _pump(self, source, sink, slow):
        try:
            while chunk := source.recv(16384):
                sink.sendall(chunk)
                if slow:
                    self.relayed += len(chunk)
                    time.sleep(len(chunk) / SLOW_RATE)
        except OSError:
            pass
        for end in (source, sink):
            with contextlib.suppress(OSError):
                end.shutdown(socket.SHUT_RDWR)

    def url(self, path):
        return f"http://127.0.0.1:{self.port}{path}"

    def under_way(self):
        return self.relayed >= UNDER_WAY

    def stop(self):
        self._listener.close()
        for end in self._sockets:
            with contextlib.suppress(OSError):
                end.close()


@pytest.fixture
def nginx_of_its_own(tmp_path):
    """An nginx for this test alone, which the test may kill, behind a slow relay."""
    (tmp_path / "nginx").mkdir()
    server = Nginx(tmp_path / "nginx")
    relay = SlowRelay(server.port)
    yield server, relay
    relay.stop()
    server.stop()


def kill_with_children(pid):
    """SIGKILL to a server process and every process below it (nginx's workers, sshd's
    sessions), the children first found, then killed, so none can start another."""
    victims, waiting = [], [pid]
    while waiting:
        victim = waiting.pop()
        victims.append(victim)
        with contextlib.suppress(OSError):
            waiting += map(int, pathlib.Path(f"/proc/{victim}/task/{victim}/children")
                           .read_text().split())
    for victim in victims:
        with contextlib.suppress(ProcessLookupError):
            os.kill(victim, signal.SIGKILL)


def ftp_server_of_its_own(folder):
    """A pyftpdlib server for one test, which the test may kill."""
    folder.mkdir()
    return FtpServer(folder)


def server_copy(path):
    """The bytes the server stored at path, or None."""
    return path.read_bytes() if path.exists() else None


def being_stored(*paths):
    """Whether the server has begun to write any of paths (pyftpdlib, sshd)."""
    return lambda: any(path.exists() and path.stat().st_size > 0 for path in paths)


# --- The server killed with SIGKILL mid-file ---

def test_nginx_killed_mid_file_keeps_the_local_file(sendrix, nginx_of_its_own, tmp_path):
    server, relay = nginx_of_its_own
    content = os.urandom(2 * SLOW_RATE)
    (tmp_path / "big.bin").write_bytes(content)

    process = sendrix.start("big.bin", relay.url("/in/"), "/move", cwd=tmp_path)
    wait_until(relay.under_way, "the upload is under way", process)
    kill_with_children(server._process.process.pid)
    out, err = process.communicate(timeout=30)

    assert process.returncode == 8, err
    assert b"Upload failure" in err
    assert (tmp_path / "big.bin").read_bytes() == content
    assert server_copy(server.root / "in" / "big.bin") in (None, content)


def test_ftp_server_killed_mid_file_keeps_the_local_file(sendrix, tmp_path):
    server = ftp_server_of_its_own(tmp_path / "ftp")
    content = os.urandom(2 * SLOW_RATE)
    (tmp_path / "slow-big.bin").write_bytes(content)
    try:
        process = sendrix.start("slow-big.bin", server.url("/"), "/move", "/passive",
                                cwd=tmp_path)
        wait_until(being_stored(server.local(LOGIN_FOLDER + "/slow-big.bin")),
                   "the server stores the file", process)
        kill_with_children(server._process.process.pid)
        out, err = process.communicate(timeout=30)
    finally:
        server.stop()

    assert process.returncode == 8, err
    assert b"Upload failure" in err
    assert (tmp_path / "slow-big.bin").read_bytes() == content
    stored = server_copy(server.local(LOGIN_FOLDER + "/slow-big.bin"))
    assert stored is None or len(stored) < len(content)


class SftpBehindRelay:
    """sshd for one test, which the test may kill, reached through a slow relay: .url(path),
    .args (the key login), .env (a HOME that knows the host key under the relay's port)."""

    def __init__(self, folder):
        self.server = Sshd()
        self.relay = SlowRelay(self.server.port)
        port, relay_port = self.server.port, self.relay.port
        self.env = client_home(folder, self.server, self.server.known_hosts_line()
                               .replace(f":{port} ", f":{relay_port} "))
        self.args = ["/key:" + str(self.server.keys["id_ed25519"])]
        self.root = self.server.root

    def url(self, path):
        port, relay_port = self.server.port, self.relay.port
        return self.server.url(f"{self.root}{path}").replace(f":{port}/", f":{relay_port}/")

    def stop(self):
        self.relay.stop()
        self.server.stop()


def test_sftp_server_killed_mid_file_keeps_the_local_file(sendrix, tmp_path):
    sftp = SftpBehindRelay(tmp_path / "home")
    content = os.urandom(2 * SLOW_RATE)
    (tmp_path / "big.bin").write_bytes(content)
    try:
        process = sendrix.start("big.bin", sftp.url("/"), *sftp.args, "/move", cwd=tmp_path,
                                env=sftp.env)
        wait_until(sftp.relay.under_way, "the upload is under way", process)
        kill_with_children(sftp.server._process.process.pid)
        out, err = process.communicate(timeout=30)
        stored = server_copy(sftp.root / "big.bin")
    finally:
        sftp.stop()

    assert process.returncode == 8, err
    assert b"Upload failure" in err
    assert (tmp_path / "big.bin").read_bytes() == content
    assert stored is None or len(stored) < len(content)


# --- The server's disk full ---

@contextlib.contextmanager
def small_tmpfs(folder, size):
    """folder as a tmpfs of size bytes; skipped with the reason when one cannot be mounted."""
    folder.mkdir()
    if os.geteuid() != 0:
        pytest.skip("mounting a small tmpfs as the server's disk needs root")
    mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={size}", "tmpfs", str(folder)],
                             capture_output=True, text=True)
    if mounted.returncode != 0:
        pytest.skip(f"a tmpfs cannot be mounted here: {mounted.stderr.strip()}")
    try:
        yield folder
    finally:
        subprocess.run(["umount", "-l", str(folder)], check=True)


@pytest.mark.parametrize("kind", ["ftp", "nginx"])
def test_a_full_server_disk_fails_the_file_and_keeps_it(sendrix, tmp_path, kind):
    big, small = os.urandom(3 * 1024 * 1024), b"fits\n"
    make_tree(tmp_path / "outbox", {"big.bin": big, "small.txt": small})
    with small_tmpfs(tmp_path / "disk", 1024 * 1024) as disk:
        server = FtpServer(disk) if kind == "ftp" else Nginx(disk)
        try:
            url = server.url("/") if kind == "ftp" else server.url("/in/")
            result = sendrix.run("outbox", url, "/move", cwd=tmp_path)
        finally:
            server.stop()
        stored = (server.local(LOGIN_FOLDER) if kind == "ftp" else server.root / "in")

        assert result.returncode == 8, result.stderr
        assert b"Upload failure" in result.stderr
        assert sorted(os.listdir(tmp_path / "outbox")) == ["big.bin"]
        assert (tmp_path / "outbox" / "big.bin").read_bytes() == big
        assert (stored / "small.txt").read_bytes() == small
        assert server_copy(stored / "big.bin") != big


# --- The local file truncated, grown or removed while it is sent ---

def change_file(path, change, size):
    if change == "grow":
        with open(path, "ab") as tail:
            tail.write(b"a new tail that was never sent\n")
    elif change == "truncate":
        os.truncate(path, size // 4)
    else:
        path.unlink()


@pytest.mark.parametrize("change", ["grow", "truncate", "removed"])
@pytest.mark.parametrize("scheme", ["http", "ftp"])
def test_a_file_changed_while_it_is_sent(sendrix, nginx_of_its_own, tmp_path, scheme, change):
    server, relay = nginx_of_its_own
    ftp = ftp_server_of_its_own(tmp_path / "ftp") if scheme == "ftp" else None
    size = SLOW_RATE
    original = os.urandom(size)
    local = tmp_path / "slow-file.bin"
    local.write_bytes(original)
    url = ftp.url("/") if ftp else relay.url("/in/")
    stored = ftp.local(LOGIN_FOLDER + "/slow-file.bin") if ftp else server.root / "in/slow-file.bin"
    try:
        process = sendrix.start(local.name, url, "/move", cwd=tmp_path)
        wait_until(being_stored(stored) if ftp else relay.under_way, "the upload is under way",
                   process)
        change_file(local, change, size)
        out, err = process.communicate(timeout=30)
    finally:
        if ftp:
            ftp.stop()

    assert process.returncode != 0, err
    if change == "removed":
        # What was opened is sent whole; only the deletion, already done by someone else, fails.
        assert process.returncode == 7, err
        assert b"Deletion failed: No such file or directory" in err
        assert stored.read_bytes() == original
    else:
        assert process.returncode == 8, err
        assert b"Source file failure: The file changed while it was being sent" in err
        assert local.exists() and b"Deleting the local file" not in out


# --- SIGINT and SIGTERM mid-file ---

@pytest.mark.parametrize("signal_number", [signal.SIGINT, signal.SIGTERM], ids=["int", "term"])
@pytest.mark.parametrize("scheme", ["http", "ftp", "sftp"])
def test_a_stop_signal_ends_the_run_at_once_and_deletes_nothing(sendrix, nginx_of_its_own,
                                                               tmp_path, scheme, signal_number):
    server, relay = nginx_of_its_own
    ftp = ftp_server_of_its_own(tmp_path / "ftp") if scheme == "ftp" else None
    sftp = SftpBehindRelay(tmp_path / "home") if scheme == "sftp" else None
    content = os.urandom(4 * SLOW_RATE)
    make_tree(tmp_path / "outbox", {"slow-a.bin": content, "slow-b.bin": content})
    url, args, env = relay.url("/in/"), [], None
    if ftp:
        url = ftp.url("/")
    elif sftp:
        url, args, env = sftp.url("/"), sftp.args, sftp.env
    try:
        process = sendrix.start("outbox", url, *args, "/move", cwd=tmp_path, env=env)
        under_way = relay.under_way
        if ftp:
            under_way = being_stored(*(ftp.local(f"{LOGIN_FOLDER}/slow-{x}.bin") for x in "ab"))
        elif sftp:
            under_way = sftp.relay.under_way
        wait_until(under_way, "the upload is under way", process)
        process.send_signal(signal_number)
        signalled = time.monotonic()
        out, err = process.communicate(timeout=30)
        took = time.monotonic() - signalled
    finally:
        for other in (ftp, sftp):
            if other:
                other.stop()

    name = signal.Signals(signal_number).name
    assert took < 1.0, took
    assert process.returncode == 8, err
    assert f"Upload failure: Stopped by {name} while the transfer was running".encode() in err
    assert err.endswith(f"\nStopped by {name}: no further file is sent.\n".encode()), err
    assert re.search(rb"slow-[ab]\.bin: ", out), out
    assert out.endswith(b" in 1 file(s) uploaded. 1 error(s).\nDone.\n"), out[-200:]
    assert sorted(os.listdir(tmp_path / "outbox")) == ["slow-a.bin", "slow-b.bin"]


@pytest.mark.parametrize("signal_number", [signal.SIGINT, signal.SIGTERM], ids=["int", "term"])
def test_a_stop_signal_under_atomic_leaves_no_partial_file_over_ftp(sendrix, tmp_path,
                                                                    signal_number):
    ftp = ftp_server_of_its_own(tmp_path / "ftp")
    (tmp_path / "slow-a.bin").write_bytes(os.urandom(4 * SLOW_RATE))
    try:
        process = sendrix.start("slow-a.bin", ftp.url("/"), "/atomic", "/retry:3", "/move",
                                cwd=tmp_path)
        folder = ftp.local(LOGIN_FOLDER)
        wait_until(lambda: being_stored(*folder.glob(".slow-a.bin.*.part"))(),
                   "the store is under way", process)
        process.send_signal(signal_number)
        signalled = time.monotonic()
        out, err = process.communicate(timeout=30)
        took = time.monotonic() - signalled
        left = sorted(set(os.listdir(ftp.local(LOGIN_FOLDER))) - {"locked"})
    finally:
        ftp.stop()

    assert took < 1.0, took
    assert process.returncode == 8, err
    assert b"Retrying" not in out
    assert left == [], left
    assert (tmp_path / "slow-a.bin").exists()


# The command a server is stuck on (it answers after a minute), the switches that make sendrix
# send it, the URL path, the exit status (after a stopped DELE the store cannot start: 4). A stop
# used to wait for every such reply; now it ends each wait within a second, and a clean-up after
# it (removing the /atomic temporary) still runs, briefly.
STUCK_COMMANDS = [
    ("DELE", ["/delete"], "/", 4),
    ("MKD", ["/validate"], "/new/", 8),
    ("SIZE", ["/verify"], "/", 8),
    ("FEAT", ["/verify"], "/", 8),
    ("HASH", ["/verify"], "/", 8),
    ("RNFR", ["/atomic"], "/", 8),
]


@pytest.mark.parametrize("verb, switches, path, status", STUCK_COMMANDS,
                         ids=[row[0] for row in STUCK_COMMANDS])
def test_a_stop_signal_ends_the_wait_for_a_command_reply(sendrix, tmp_path, verb, switches, path,
                                                         status):
    (tmp_path / "ftp").mkdir()
    ftp = FtpServer(tmp_path / "ftp", extra=["--slow", verb, "--hash", "SHA-256"])
    (tmp_path / "a.txt").write_bytes(b"kept where it is\n")
    try:
        process = sendrix.start("a.txt", ftp.url(path), FTP_USER, FTP_PASSWORD, "/move",
                                *switches, cwd=tmp_path)
        wait_until(lambda: any(line.startswith(verb + " ") or line == verb
                               for line in ftp.log_lines()), f"sendrix sends {verb}", process)
        process.send_signal(signal.SIGTERM)
        signalled = time.monotonic()
        out, err = process.communicate(timeout=30)
        took = time.monotonic() - signalled
        stored = sorted(p.name for p in ftp.local(LOGIN_FOLDER).iterdir() if p.is_file())
    finally:
        ftp.stop()

    assert took < 1.0, took
    assert process.returncode == status, err
    assert b"Stopped by SIGTERM while the transfer was running" in err, err
    assert err.endswith(b"\nStopped by SIGTERM: no further file is sent.\n"), err
    assert (tmp_path / "a.txt").exists()
    # A file stored before the stop stays; the temporary of /atomic is removed after it.
    assert stored == (["a.txt"] if verb in ("SIZE", "FEAT", "HASH") else []), stored


def test_a_stop_signal_under_atomic_makes_no_new_sftp_connection(sendrix, tmp_path):
    # The stop breaks the SSH connection at once; removing the temporary would take a new
    # login, which a stopped run does not make.
    sftp = SftpBehindRelay(tmp_path / "home")
    (tmp_path / "big.bin").write_bytes(os.urandom(4 * SLOW_RATE))
    try:
        process = sendrix.start("big.bin", sftp.url("/"), *sftp.args, "/atomic", "/retry:3",
                                "/move", cwd=tmp_path, env=sftp.env)
        wait_until(sftp.relay.under_way, "the upload is under way", process)
        process.send_signal(signal.SIGTERM)
        out, err = process.communicate(timeout=30)
        logins = sftp.server.log_text().count("Accepted publickey for ")
    finally:
        sftp.stop()

    assert process.returncode == 8, err
    assert b"Retrying" not in out
    assert logins == 1, logins
    assert (tmp_path / "big.bin").exists()


# --- stdout closed, and stdout on /dev/full ---

@pytest.mark.parametrize("stdout", ["closed", "full"])
@pytest.mark.parametrize("url_path, status", [("/in/", 0), ("/status/500/", 8)],
                         ids=["good", "refused"])
def test_a_stdout_that_takes_nothing_changes_no_outcome(sendrix, recording_server, tmp_path,
                                                        stdout, url_path, status):
    recording_server.clear()
    (tmp_path / "a.txt").write_bytes(b"payload\n")
    command = [str(sendrix.binary), "a.txt", recording_server.url(url_path), "/move"]
    if stdout == "closed":
        result = subprocess.run(["sh", "-c", 'exec "$@" >&-', "sh", *command], cwd=tmp_path,
                                env=_test_environment(), capture_output=False,
                                stderr=subprocess.PIPE, timeout=30)
    else:
        with open("/dev/full", "wb") as full:
            result = subprocess.run(command, cwd=tmp_path, env=_test_environment(), stdout=full,
                                    stderr=subprocess.PIPE, timeout=30)

    assert result.returncode == status, result.stderr
    [request] = recording_server.requests()
    assert request["body_length"] == len(b"payload\n")
    assert (tmp_path / "a.txt").exists() == (status != 0)


# --- Hostile trees ---

def test_a_tree_of_50000_files_is_sent_whole(sendrix, nginx, tmp_path):
    nginx.clear()
    count = 50_000
    outbox = tmp_path / "outbox"
    for folder in range(50):
        (outbox / f"d{folder}").mkdir(parents=True)
        for number in range(count // 50):
            (outbox / f"d{folder}" / f"f{number}").write_bytes(b"x")

    result = sendrix.run("outbox", nginx.url("/in/"), "/subdir", "/display:silent",
                         cwd=tmp_path, timeout=120)

    assert (result.returncode, result.stdout, result.stderr) == (0, b"", b"")
    assert sum(len(files) for _, _, files in os.walk(nginx.root / "in")) == count


def test_a_tree_of_hostile_entries_sends_or_refuses_each_clearly(sendrix, recording_server,
                                                                 tmp_path):
    recording_server.clear()
    names = ["n" * 255, "new\nline.txt", "carriage\rreturn.txt", "bell\x07esc\x1b.txt"]
    outbox = make_tree(tmp_path / "outbox", {name: b"x" for name in names})
    (outbox / "loop").symlink_to(".")
    (outbox / "ping").symlink_to("pong")
    (outbox / "pong").symlink_to("ping")
    os.mkfifo(outbox / "fifo")
    # A file whose path passes PATH_MAX, made step by step below a folder of long names.
    deep = outbox / "deep"
    deep.mkdir()
    depth = 0
    fd = os.open(deep, os.O_RDONLY)
    while depth < 4200:
        os.mkdir("d" * 200, dir_fd=fd)
        inner = os.open("d" * 200, os.O_RDONLY, dir_fd=fd)
        os.close(fd)
        fd = inner
        depth += 201
    os.close(os.open("far.txt", os.O_CREAT | os.O_WRONLY, dir_fd=fd))
    os.close(fd)

    try:
        result = sendrix.run("outbox", recording_server.url("/in/"), "/subdir", cwd=tmp_path,
                             timeout=60)
    finally:
        subprocess.run(["rm", "-rf", str(deep)], check=True)

    assert result.returncode == 7
    reports = re.findall(rb"\nSource file error: ([^\n]+)\n\n", result.stderr)
    assert sorted(reports) == sorted([b"Not a regular file",
                                      b"Too many levels of symbolic links",
                                      b"Too many levels of symbolic links",
                                      b"File name too long"]), result.stderr
    sent = sorted(r["target"] for r in recording_server.requests())
    assert len(sent) == len(names)
    assert "/in/" + "n" * 255 in sent
    assert b"new\\x0aline.txt: " in result.stdout and b"bell\\x07esc\\x1b.txt: " in result.stdout


# --- Huge command lines ---

def test_arguments_at_the_kernels_limit_are_refused_clearly(sendrix, recording_server, tmp_path):
    recording_server.clear()
    (tmp_path / "a.txt").write_bytes(b"a")
    # The kernel takes no single argument of 128 KiB or more: a 1 MB one never reaches sendrix.
    with pytest.raises(OSError, match="Argument list too long"):
        sendrix.run("a" * 1024 * 1024, recording_server.url("/in/"), cwd=tmp_path)
    longest = 128 * 1024 - 1

    # argument that is huge, exit status, start of stderr
    cases = [
        (["x" * longest, recording_server.url("/in/")], 7,
         b"\nSource file error: File name too long\n"),
        (["a.txt", recording_server.url("/").ljust(longest, "p")], 2, b"\nInvalid URL: "),
        (["a.txt", recording_server.url("/in/"), "u" * longest, "pw"], 8,
         b"\nBase64 encoding failed: "),
        (["a.txt", recording_server.url("/in/"), "/timeout:".ljust(longest, "9")], 1,
         b"/timeout"),
    ]
    for args, status, start in cases:
        result = sendrix.run(*args, cwd=tmp_path)
        assert result.returncode == status, (args[0][:20], result.stderr[:200])
        assert result.stderr.startswith(start) or start in result.stderr, result.stderr[:200]
    assert recording_server.requests() == []


def test_ten_thousand_arguments_make_a_correct_run(sendrix, recording_server, tmp_path):
    recording_server.clear()
    (tmp_path / "a.txt").write_bytes(b"a")

    result = sendrix.run("a.txt", recording_server.url("/in/"), *(["/stop"] * 10_000),
                         cwd=tmp_path)

    assert (result.returncode, result.stderr) == (0, b"")
    assert [r["target"] for r in recording_server.requests()] == ["/in/a.txt"]

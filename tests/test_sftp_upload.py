"""SFTP uploads end to end against OpenSSH's sshd: the awkward-name tree stored byte-identical
with /subdir /validate, one SSH login for the run, URL paths from the root and from the login
folder, /delete and /move, a store the server refuses, and a folder element that is a file."""
import os
import pathlib
import signal
import subprocess
import time

import pytest

from conftest import (BANNER, files_under, free_port, ftp_file_text, ftp_walk_text, wait_until,
                      walk_files)
from recording_server import NO_FILE_SPECIFIED, closing_summary, make_tree, shorten_name
from sshd_server import Sshd, client_home, sshd, wait_for_close  # noqa: F401  (a fixture)
from test_ftp_upload import AWKWARD_TREE

DELETING = b"Deleting the local file...\n"


def sftp_run_header(port, login=True):
    """The banner and the connection summary of an SFTP run to 127.0.0.1."""
    return (BANNER + f"Protocol: SFTP\nServer: 127.0.0.1\nPort: {port}\n\n".encode()
            + (b"Authentication enabled.\n" if login else b"") + b"\n")


def key_login(sshd):
    """The switch that logs in with the test user's ed25519 key."""
    return "/key:" + str(sshd.keys["id_ed25519"])


def logins(sshd):
    """Opened sessions in sshd's log so far."""
    return sshd.log_text().count("Accepted publickey for ") + sshd.log_text().count(
        "Accepted password for ")


def test_awkward_tree_arrives_byte_identical_over_one_login(sendrix, sshd, tmp_path):
    make_tree(tmp_path / "outbox", AWKWARD_TREE)
    files = walk_files(tmp_path / "outbox")
    walk, total = ftp_walk_text(files)
    before = logins(sshd)

    result = sendrix.run("outbox", sshd.url(f"{sshd.root}/tree/up/"), key_login(sshd), "/subdir",
                         "/validate", cwd=tmp_path, env=client_home(tmp_path / "home", sshd))

    assert (result.returncode, result.stderr) == (0, b"")
    # The login is the URL's user, so the summary shows one.
    assert result.stdout == (sftp_run_header(sshd.port) + NO_FILE_SPECIFIED + walk
                             + closing_summary(total, len(files), 0))
    sent = {path: (tmp_path / "outbox" / path).read_bytes() for path, _ in files}
    assert not any(path.startswith(".git") for path in sent)
    assert files_under(sshd.root / "tree" / "up") == sent
    assert logins(sshd) == before + 1


# id, URL path below the server's folder (ROOT: that folder's path; HOME: the login folder),
# where the file lands
PATH_CASES = [
    ("folder-appends-name", "ROOT/p1/", "ROOT/p1/report.txt"),
    ("dotted-name-kept", "ROOT/p2/renamed.csv", "ROOT/p2/renamed.csv"),
    ("percent-decoded", "ROOT/p%203/%23x%25/", "ROOT/p 3/#x%/report.txt"),
    ("login-folder", "/~/sendrix-p4/", "HOME/sendrix-p4/report.txt"),
]


@pytest.mark.parametrize("url_path, landing", [case[1:] for case in PATH_CASES],
                         ids=[case[0] for case in PATH_CASES])
def test_url_paths(sendrix, sshd, tmp_path, url_path, landing):
    def place(text):
        return text.replace("ROOT", str(sshd.root)).replace("HOME", sshd.home)
    (tmp_path / "report.txt").write_bytes(b"a report\n")

    result = sendrix.run("report.txt", sshd.url(place(url_path)), key_login(sshd), "/validate",
                         cwd=tmp_path, env=client_home(tmp_path / "home", sshd))

    assert (result.returncode, result.stderr) == (0, b""), url_path
    target = sshd.local(place(landing))
    assert target.read_bytes() == b"a report\n"
    if "HOME" in landing:
        os.unlink(target)
        os.rmdir(target.parent)


def test_delete_first_and_move(sendrix, sshd, tmp_path):
    folder = sshd.make_folder("moved")
    (folder / "old.txt").write_bytes(b"the old content, longer than the new one\n")
    make_tree(tmp_path / "outbox", {"old.txt": b"new\n", "fresh.txt": b"fresh\n"})
    files = walk_files(tmp_path / "outbox")

    result = sendrix.run("outbox", sshd.url(f"{folder}/"), key_login(sshd), "/delete", "/move",
                         cwd=tmp_path, env=client_home(tmp_path / "home", sshd))

    # A file that is not there yet is no failure for /delete.
    assert (result.returncode, result.stderr) == (0, b"")
    assert result.stdout == (sftp_run_header(sshd.port) + NO_FILE_SPECIFIED
                             + b"".join(ftp_file_text(path, size) + DELETING
                                        for path, size in files)
                             + closing_summary(10, 2, 0))
    assert files_under(folder) == {"old.txt": b"new\n", "fresh.txt": b"fresh\n"}
    assert os.listdir(tmp_path / "outbox") == []


@pytest.mark.parametrize("stop", [False, True], ids=["every-file", "stop"])
def test_refused_store_keeps_the_local_file(sendrix, sshd, tmp_path, stop):
    locked = sshd.make_folder(f"locked-{stop}", mode=0o555)
    make_tree(tmp_path / "outbox", {"a.txt": b"into a folder that may only be read\n",
                                    "b.txt": b"b\n"})
    names = [path for path, _ in walk_files(tmp_path / "outbox")]
    tried = names[:1] if stop else names

    result = sendrix.run("outbox", sshd.url(f"{locked}/"), key_login(sshd), "/move",
                         *(["/stop"] if stop else []), cwd=tmp_path,
                         env=client_home(tmp_path / "home", sshd))

    # The server's refusal of the open fails the file with status 8 and its status text.
    assert result.returncode == 8
    assert result.stdout == (sftp_run_header(sshd.port) + NO_FILE_SPECIFIED
                             + b"".join(shorten_name(name) + b": " for name in tried)
                             + closing_summary(0, len(tried), len(tried)))
    assert result.stderr == b"\nUpload failure: \nSFTP status 3: Permission denied\n\n" * len(tried)
    assert sorted(os.listdir(tmp_path / "outbox")) == ["a.txt", "b.txt"]
    assert os.listdir(locked) == []


def test_folder_element_that_is_a_file(sendrix, sshd, tmp_path):
    folder = sshd.make_folder("blocked")
    (folder / "blocker").write_bytes(b"a file where a folder should be\n")
    make_tree(tmp_path / "outbox", {"a.txt": b"a", "b.txt": b"b"})
    names = [path for path, _ in walk_files(tmp_path / "outbox")]

    result = sendrix.run("outbox", sshd.url(f"{folder}/blocker/in/"), key_login(sshd),
                         "/validate", "/move", cwd=tmp_path,
                         env=client_home(tmp_path / "home", sshd))

    # Each file fails on its own, as over FTP; nothing is stored and the local files stay.
    assert result.returncode == 8
    assert result.stdout == (sftp_run_header(sshd.port) + NO_FILE_SPECIFIED
                             + b"".join(shorten_name(name) + b": " for name in names)
                             + closing_summary(0, 2, 2))
    assert result.stderr == (b"\nUnable to create target folder on server: \n"
                             b"SFTP status 4: Failure\n\n") * 2
    assert (folder / "blocker").read_bytes() == b"a file where a folder should be\n"
    assert sorted(os.listdir(tmp_path / "outbox")) == ["a.txt", "b.txt"]


def session_processes(sshd):
    """The PIDs of the processes sshd started for its connections (not the listener)."""
    found, parents = [], [sshd._process.process.pid]
    while parents:
        children = subprocess.run(["pgrep", "-P", str(parents.pop())], capture_output=True,
                                  text=True).stdout.split()
        found += map(int, children)
        parents += map(int, children)
    return found


def stop_when(sshd, started):
    """Stops sshd's session processes (the TCP connection stays up: a real silent server) once
    started() is true; returns their PIDs for SIGCONT."""
    deadline = time.monotonic() + 30
    while not started():
        assert time.monotonic() < deadline, "the upload never got under way"
        time.sleep(0.005)
    stopped = session_processes(sshd)
    for pid in stopped:
        os.kill(pid, signal.SIGSTOP)
    return stopped


def big_store(tmp_path, folder):
    """A 4 GiB sparse file (read fast, so the store is well under way when the server stops);
    when the server holds a MiB of it."""
    with open(tmp_path / "outbox" / "big.bin", "wb") as f:
        f.truncate(4 << 30)
    return lambda: (folder / "big.bin").exists() and (folder / "big.bin").stat().st_size > 1 << 20


def many_folders(tmp_path, folder):
    """2,000 folders of one file each, sent with /validate; when the server holds 50 of them."""
    for n in range(2000):
        make_tree(tmp_path / "outbox" / f"d{n}", {"f.txt": b"f"})
    return lambda: len(os.listdir(folder)) > 50


# id, what to send and when to stop the server, the first failure's message
STALL_CASES = [
    ("mid-store", big_store, b"Upload failure"),
    ("folder-requests", many_folders, None),
]


@pytest.mark.parametrize("workload, message", [case[1:] for case in STALL_CASES],
                         ids=[case[0] for case in STALL_CASES])
def test_server_that_stops_answering_times_out(sendrix, sshd, tmp_path, workload, message):
    folder = sshd.make_folder(f"stalled-{workload.__name__}")
    (tmp_path / "outbox").mkdir()
    started = workload(tmp_path, folder)
    process = sendrix.start("outbox", sshd.url(f"{folder}/"), key_login(sshd), "/timeout:2",
                            "/subdir", "/validate", "/move", cwd=tmp_path,
                            env=client_home(tmp_path / "home", sshd))
    stopped = []
    try:
        stopped = stop_when(sshd, started)
        began = time.monotonic()
        stdout, stderr = process.communicate(timeout=60)
        waited = time.monotonic() - began
    finally:
        for pid in stopped:
            os.kill(pid, signal.SIGCONT)
        if process.poll() is None:
            process.kill()
    # The first wait runs out after 2 s; every later request fails at once, the same way.
    assert process.returncode == 8, stderr
    first = stderr.lstrip(b"\n").split(b"\n\n")[0]
    assert first.endswith(b": Operation timed out: no data moved for 2000 ms"), stderr[:300]
    if message:
        assert first.startswith(message), stderr[:300]
    assert 1.5 < waited < 15, waited
    # /move deleted only what the server had confirmed before it stopped.
    assert (tmp_path / "outbox").exists()
    if workload is big_store:
        assert (tmp_path / "outbox" / "big.bin").stat().st_size == 4 << 30


def test_server_that_is_not_there(sendrix, tmp_path):
    port = free_port()  # nothing listens on it
    (tmp_path / "a.txt").write_bytes(b"a")

    result = sendrix.run("a.txt", f"sftp://tester@127.0.0.1:{port}/in/", cwd=tmp_path,
                         env={"HOME": str(tmp_path), "SSH_AUTH_SOCK": ""})

    assert result.returncode == 5
    assert result.stdout == sftp_run_header(port)
    assert result.stderr == (b"\nConnection failed: The SSH connection failed: Connection "
                             b"refused\n\n")


def test_every_session_ends_with_a_disconnect_message(sendrix, sshd, tmp_path):
    for name in ("a.txt", "b.txt"):
        (tmp_path / name).write_bytes(name.encode() * 5000)
    stranger = tmp_path / "stranger"
    subprocess.run(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", str(stranger)],
                   check=True)
    # id, the home's known_hosts (None: the server's), arguments after the URL, exit status,
    # SSH sessions
    cases = [
        ("stored", None, ["a.txt", key_login(sshd)], 0, 1),
        ("stored-by-two-workers", None, ["*.txt", key_login(sshd), "/parallel:2"], 0, 2),
        ("host-key-refused", "", ["a.txt", key_login(sshd)], 5, 1),
        ("login-refused", None, ["a.txt", f"/key:{stranger}"], 5, 1),
    ]
    # The fixture's readiness probe connects and leaves without a word: its lines come first.
    # It leaves with a reset when sshd's banner reached it before it closed.
    dropped = ("Connection closed by", "Connection reset by")
    wait_until(lambda: any(word in sshd.log_text() for word in dropped), "sshd logged the probe")
    for case, known_hosts, (local, *args), status, sessions in cases:
        start = len(sshd.log_text())
        result = sendrix.run(local, sshd.url(f"{sshd.root}/end-{case}/"), "/validate", *args,
                             cwd=tmp_path, env=client_home(tmp_path / "home", sshd, known_hosts))
        assert result.returncode == status, (case, result.stderr)
        # sshd logs "Received disconnect" for a goodbye, "Connection closed" for a connection
        # dropped without one.
        def log():
            return sshd.log_text()[start:]

        def ended():
            return (log().count("Received disconnect from") + sum(map(log().count, dropped))
                    >= log().count("Connection from 127.0.0.1"))

        wait_until(ended, "sshd logged the end of every connection")
        assert not any(word in log() for word in dropped), (case, log())
        assert log().count("Received disconnect from 127.0.0.1") == sessions, (case, log())


def test_proxy_has_no_effect_on_sftp_and_says_so_once(sendrix, sshd, tmp_path):
    folder = sshd.make_folder("proxied")
    make_tree(tmp_path / "outbox", {"a.txt": b"a\n", "b.txt": b"b\n"})
    # A proxy that nothing listens on: a run that used it could not connect.
    env = dict(client_home(tmp_path / "home", sshd), all_proxy=f"http://127.0.0.1:{free_port()}")

    result = sendrix.run("outbox", sshd.url(f"{folder}/"), key_login(sshd), "/proxy",
                         cwd=tmp_path, env=env)

    assert (result.returncode, result.stderr) == (
        0, b"/proxy has no effect on sftp://: the SSH connection is direct.\n")
    assert files_under(folder) == {"a.txt": b"a\n", "b.txt": b"b\n"}


@pytest.mark.parametrize("workload", [big_store, many_folders], ids=["mid-store", "folders"])
def test_a_broken_connection_says_what_broke(sendrix, tmp_path, workload):
    # The SFTP server runs as a process of its own here, which can die alone: sshd then ends
    # the channel, and the SSH connection stays up.
    server = Sshd(log_requests=True)
    try:
        folder = server.make_folder("broken")
        (tmp_path / "outbox").mkdir()
        started = workload(tmp_path, folder)
        process = sendrix.start("outbox", server.url(f"{folder}/"), key_login(server), "/subdir",
                                "/validate", cwd=tmp_path,
                                env=client_home(tmp_path / "home", server))
        wait_until(started, "the upload is under way", process)
        for pid in session_processes(server):
            if b"sftp-server" in pathlib.Path(f"/proc/{pid}/cmdline").read_bytes():
                os.kill(pid, signal.SIGKILL)
        out, err = process.communicate(timeout=60)
    finally:
        server.stop()
    assert process.returncode == 8, err
    first = err.lstrip(b"\n").split(b"\n")[0]
    assert b": The SFTP connection broke: " in first, err[:300]
    assert not first.endswith(b": "), err[:300]

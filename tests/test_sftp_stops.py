"""The SSH start within its limits: a server that goes quiet while the connection is made, the
key exchange done, the login asked for or SFTP started gives up at the connect limit (/timeout or
its 60 s default), and SIGINT or SIGTERM ends any of those waits at once."""
import os
import signal
import time

import pytest

from paramiko_server import KeyboardInteractiveServer
from sshd_server import Sshd, client_home, sshd  # noqa: F401  (sshd is a fixture)
from test_sftp_upload import key_login, session_processes, sftp_run_header

# sshd's SFTP that takes SSH_FXP_INIT and never answers: the subsystem's start hangs.
SILENT_SUBSYSTEM = "/bin/dd of=/dev/null status=none"


class QuietListener:
    """The sshd fixture with its listener stopped: the kernel takes the connection, nobody
    answers it, so the connect and key exchange wait."""

    doing = "connecting"

    def __init__(self, sshd):
        self.sshd = sshd
        os.kill(sshd._process.process.pid, signal.SIGSTOP)

    def run(self, sendrix, tmp_path, *args):
        return sendrix.start("a.txt", self.sshd.url("/tmp/"), key_login(self.sshd), *args,
                             cwd=tmp_path, env=client_home(tmp_path / "home", self.sshd))

    def header(self):
        return sftp_run_header(self.sshd.port)

    def reached(self):
        return True

    def stop(self):
        os.kill(self.sshd._process.process.pid, signal.SIGCONT)


class SlowLogin:
    """A server that holds its answer to the first login request."""

    doing = "logging in"

    def __init__(self, sshd):
        self.server = KeyboardInteractiveServer(login_delay=120)

    def run(self, sendrix, tmp_path, *args):
        return sendrix.start("a.txt", self.server.url("/"), self.server.user, self.server.password,
                             *args, cwd=tmp_path,
                             env=client_home(tmp_path / "home", None,
                                             self.server.known_hosts_line()))

    def header(self):
        return sftp_run_header(self.server.port)

    def reached(self):
        return self.server.asked_for_methods()

    def stop(self):
        self.server.stop()


class SilentSubsystem:
    """An sshd whose SFTP never answers SSH_FXP_INIT."""

    doing = "starting SFTP"

    def __init__(self, sshd):
        self.sshd = Sshd(subsystem=SILENT_SUBSYSTEM)

    def run(self, sendrix, tmp_path, *args):
        return sendrix.start("a.txt", self.sshd.url(f"{self.sshd.root}/"), key_login(self.sshd),
                             *args, cwd=tmp_path, env=client_home(tmp_path / "home", self.sshd))

    def header(self):
        return sftp_run_header(self.sshd.port)

    def reached(self):
        return "Starting session: subsystem 'sftp'" in self.sshd.log_text()

    def stop(self):
        # sshd leaves a session whose subsystem still runs after its client went; dd and its
        # session go by their PIDs.
        for pid in session_processes(self.sshd):
            os.kill(pid, signal.SIGKILL)
        self.sshd.stop()


PHASES = [QuietListener, SlowLogin, SilentSubsystem]


def wait_for(condition, process):
    deadline = time.monotonic() + 30
    while not condition():
        assert process.poll() is None, process.communicate()
        assert time.monotonic() < deadline, "the start never got there"
        time.sleep(0.01)


@pytest.mark.parametrize("phase", PHASES, ids=[p.doing for p in PHASES])
@pytest.mark.parametrize("signal_number", [signal.SIGINT, signal.SIGTERM], ids=["int", "term"])
def test_a_stop_signal_ends_the_start_at_once(sendrix, sshd, tmp_path, phase, signal_number):
    (tmp_path / "a.txt").write_bytes(b"a")
    server = phase(sshd)
    try:
        # No /timeout: the 60 s default limit would hold the run.
        process = server.run(sendrix, tmp_path)
        assert process.stdout.read(len(server.header())) == server.header()
        wait_for(server.reached, process)
        process.send_signal(signal_number)
        signalled = time.monotonic()
        out, err = process.communicate(timeout=60)
        took = time.monotonic() - signalled
    finally:
        server.stop()
    name = signal.Signals(signal_number).name
    assert took < 1.0, took
    assert process.returncode == 5, err
    assert err == f"\nConnection failed: Stopped by {name} while {server.doing}\n\n".encode()


@pytest.mark.parametrize("phase", PHASES, ids=[p.doing for p in PHASES])
def test_the_start_gives_up_at_the_connect_limit(sendrix, sshd, tmp_path, phase):
    (tmp_path / "a.txt").write_bytes(b"a")
    server = phase(sshd)
    try:
        began = time.monotonic()
        process = server.run(sendrix, tmp_path, "/timeout:2")
        out, err = process.communicate(timeout=60)
        took = time.monotonic() - began
    finally:
        server.stop()
    assert process.returncode == 5, err
    assert err == ("\nConnection failed: Operation timed out: the server did not answer within "
                   f"2000 ms while {server.doing}\n\n").encode()
    assert 1.9 < took < 15, took

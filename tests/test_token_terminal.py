"""sendrix-token at a terminal: echo is off while the secret is typed and back on afterwards, it
says so on stderr, and the token is the one piped input gives; piped input stays silent."""
import os
import pty
import select
import signal
import subprocess
import termios
import time

import pytest

LOGIN_AND_PASSWORD = b"uploader\nmy secret password\n"


@pytest.fixture(scope="module")
def token_maker():
    maker = os.environ.get("SENDRIX_TOKEN_BIN", "")
    if not os.access(maker, os.X_OK):
        pytest.fail(f"sendrix-token not found at '{maker}': point SENDRIX_TOKEN_BIN at it")
    return maker


def environment():
    return {k: v for k, v in os.environ.items() if k != "SENDRIX_PASSPHRASE"}


def read_available(descriptor, seconds=0.5):
    """What the terminal shows: everything readable from its master side for a while."""
    shown = b""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        ready, _, _ = select.select([descriptor], [], [], 0.05)
        if ready:
            try:
                shown += os.read(descriptor, 4096)
            except OSError:  # the last process on the terminal went away
                break
    return shown


def start_at_terminal(maker):
    master, slave = pty.openpty()
    process = subprocess.Popen([maker], stdin=slave, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, env=environment())
    return master, slave, process


def wait_for_echo_off(slave):
    deadline = time.monotonic() + 10
    while termios.tcgetattr(slave)[3] & termios.ECHO:
        assert time.monotonic() < deadline, "echo was never turned off"
        time.sleep(0.01)


def test_echo_is_off_while_the_secret_is_typed(token_maker):
    piped = subprocess.run([token_maker], input=LOGIN_AND_PASSWORD, capture_output=True,
                           env=environment())
    assert (piped.returncode, piped.stderr) == (0, b"")

    master, slave, process = start_at_terminal(token_maker)
    try:
        wait_for_echo_off(slave)
        os.write(master, LOGIN_AND_PASSWORD)
        stdout, stderr = process.communicate(timeout=10)
        shown = read_available(master)
        attributes = termios.tcgetattr(slave)
    finally:
        os.close(master)
        os.close(slave)

    assert process.returncode == 0
    assert stderr == (b"sendrix-token: echo is off; type the login, Enter, then the password, "
                      b"Enter\n")
    assert stdout == piped.stdout, "the same token as from piped input"
    assert b"secret" not in shown and b"uploader" not in shown, shown
    assert attributes[3] & termios.ECHO, "echo is on again afterwards"


def test_an_interrupted_read_gives_the_echo_back(token_maker):
    master, slave, process = start_at_terminal(token_maker)
    try:
        wait_for_echo_off(slave)
        os.write(master, b"half a login")
        process.send_signal(signal.SIGINT)
        process.communicate(timeout=10)
        attributes = termios.tcgetattr(slave)
    finally:
        os.close(master)
        os.close(slave)
    assert process.returncode == -signal.SIGINT
    assert attributes[3] & termios.ECHO

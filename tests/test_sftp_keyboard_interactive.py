"""SFTP logins to a server that offers keyboard-interactive only (a paramiko server, as an sshd
with PAM and `AuthenticationMethods keyboard-interactive` would need the system's users and PAM
settings): its password prompt is answered with the password, only when one is given and only
for a password prompt; with nothing it can use, the refusal says what the server offers."""
import pytest

import sshd_config
from paramiko_server import KeyboardInteractiveServer
from sshd_server import client_home


@pytest.fixture(scope="module")
def kbdint():
    server = KeyboardInteractiveServer()
    yield server
    server.stop()


@pytest.fixture(scope="module")
def kbdint_code():
    server = KeyboardInteractiveServer(prompt="Verification code: ")
    yield server
    server.stop()


def send(sendrix, server, tmp_path, name, *args):
    (tmp_path / name).write_bytes(name.encode() * 50)
    (server.root / "in").mkdir(exist_ok=True)
    return sendrix.run(name, server.url("/in/"), *args, cwd=tmp_path,
                       env=client_home(tmp_path / "home", None, server.known_hosts_line()))


REFUSED = "\nConnection failed: The server refused the login of kbd-user"


def test_the_password_answers_the_password_prompt(sendrix, kbdint, tmp_path):
    start = len(kbdint.logins())
    result = send(sendrix, kbdint, tmp_path, "kbd.txt", kbdint.user, kbdint.password)
    assert (result.returncode, result.stderr) == (0, b"")
    assert (kbdint.root / "in" / "kbd.txt").read_bytes() == b"kbd.txt" * 50
    assert kbdint.logins()[start:] == ["question kbd-user", "answer right"]
    assert kbdint.password.encode() not in result.stdout


def test_refusals_say_what_was_tried_or_what_the_server_offers(sendrix, kbdint, kbdint_code,
                                                               tmp_path):
    key = tmp_path / "id_ed25519"
    sshd_config.keygen(key, ["-t", "ed25519"])
    # id, server, arguments, what stderr says after REFUSED, login events the server logged
    cases = [
        ("wrong-password", kbdint, [kbdint.user, "not the password"],
         " by the password (keyboard-interactive): Access denied for 'keyboard interactive'. "
         "Authentication that can continue: keyboard-interactive\n\n",
         ["question kbd-user", "answer wrong"]),
        ("key-only", kbdint, [f"/key:{key}"],
         ": the server offers only keyboard-interactive, and none of them can use what sendrix "
         "was given (the key file)\n\n", []),
        ("nothing", kbdint, [],
         ": there was nothing to offer (no /key, no password, no ssh agent, no default key)\n\n",
         []),
        # The password is never the answer to another question.
        ("not-a-password-prompt", kbdint_code, [kbdint_code.user, kbdint_code.password],
         " by the password (keyboard-interactive): it asked \"Verification code: \", and sendrix "
         "answers nothing but a password prompt, once\n\n", ["question kbd-user"]),
    ]
    for case, server, args, refusal, events in cases:
        start = len(server.logins())
        result = send(sendrix, server, tmp_path, f"{case}.txt", *args)
        assert result.returncode == 5, case
        assert result.stderr.decode() == REFUSED + refusal, case
        assert server.logins()[start:] == events, case
        assert not (server.root / "in" / f"{case}.txt").exists(), case
        assert server.password.encode() not in result.stdout + result.stderr, case

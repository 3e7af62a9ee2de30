"""SFTP logins and host keys end to end against OpenSSH's sshd with its default algorithms: the
password (positional, /credentials, the URL), /key with OpenSSH-format ed25519, ECDSA and RSA
keys (one passphrase-protected), an ssh agent, the default keys; refused logins; unknown, changed
and hashed host keys; the password never shown."""
import os
import pwd
import shutil
import signal
import subprocess
import time

import pytest

from sshd_server import (IS_ROOT, KEY_PASSPHRASE, NO_PASSWORD_REASON, client_home,
                         sshd, wait_for_close)  # noqa: F401  (sshd is a fixture)

needs_password_login = pytest.mark.skipif(not IS_ROOT, reason=NO_PASSWORD_REASON)


def token(login, password):
    """The /credentials token for login and password, made by sendrix-token."""
    maker = os.environ.get("SENDRIX_TOKEN_BIN", "")
    if not os.access(maker, os.X_OK):
        pytest.fail(f"sendrix-token not found at '{maker}': point SENDRIX_TOKEN_BIN at it")
    made = subprocess.run([maker], input=f"{login}\n{password}\n".encode(), capture_output=True,
                          check=True)
    return made.stdout.decode().strip()


def upload(sendrix, sshd, tmp_path, name, url_user, *args, env=None):
    """Sends a small file named name as url_user (None: the test user) with args (a login and
    password first); returns the result and the file's path on the server."""
    (tmp_path / name).write_bytes(name.encode() * 100)
    target = sshd.root / name
    environment = client_home(tmp_path / "home", sshd)
    environment.update(env or {})
    result = sendrix.run(name, sshd.url(f"{sshd.root}/", url_user), *args, cwd=tmp_path,
                         env=environment)
    return result, target


def arrived(result, target):
    return (result.returncode, result.stderr, target.read_bytes() if target.exists() else None)


@needs_password_login
def test_password_logins(sendrix, sshd, tmp_path):
    # id, user in the URL, arguments
    cases = [
        ("positional", "", [sshd.user, sshd.password]),
        ("credentials", "", ["/credentials:" + token(sshd.user, sshd.password)]),
        ("url-user-info", f"{sshd.user}:{sshd.password.replace(' ', '%20')}", []),
    ]
    for case, url_user, args in cases:
        result, target = upload(sendrix, sshd, tmp_path, f"pw-{case}.txt", url_user, *args)
        assert arrived(result, target) == (0, b"", f"pw-{case}.txt".encode() * 100), case
        assert sshd.password.encode() not in result.stdout + result.stderr, case
    assert f"Accepted password for {sshd.user}" in sshd.log_text()


@pytest.mark.parametrize("key, passphrase", [("id_ed25519", None), ("id_ecdsa", None),
                                             ("id_rsa", KEY_PASSPHRASE)])
def test_key_file_logins(sendrix, sshd, tmp_path, key, passphrase):
    # The passphrase is the password argument, which needs a login beside it.
    login = [sshd.user, passphrase] if passphrase else []
    result, target = upload(sendrix, sshd, tmp_path, f"{key}.txt", None, *login,
                            "/key:" + str(sshd.keys[key]))
    assert arrived(result, target) == (0, b"", f"{key}.txt".encode() * 100)
    if passphrase:
        assert passphrase.encode() not in result.stdout + result.stderr


def test_a_login_alone_logs_in_by_key(sendrix, sshd, tmp_path):
    ssh_folder = tmp_path / "home" / ".ssh"
    ssh_folder.mkdir(parents=True)
    shutil.copy(sshd.keys["id_ecdsa"], ssh_folder / "id_ecdsa")
    # id, arguments after the URL (whose user part is empty)
    cases = [
        ("key-file", [sshd.user, "/key:" + str(sshd.keys["id_ed25519"])]),
        ("default-keys", [sshd.user]),
    ]
    for case, args in cases:
        name = f"alone-{case}.txt"
        (tmp_path / name).write_bytes(b"alone")
        environment = client_home(tmp_path / "home", sshd)
        result = sendrix.run(name, sshd.url(f"{sshd.root}/", user=""), *args, cwd=tmp_path,
                             env=environment)
        assert (result.returncode, result.stderr) == (0, b""), (case, result.stdout)
        assert (sshd.root / name).read_bytes() == b"alone", case
    assert f"Accepted publickey for {sshd.user}" in sshd.log_text()


def test_wrong_passphrase_is_refused_before_anything_is_offered(sendrix, sshd, tmp_path):
    result, target = upload(sendrix, sshd, tmp_path, "phrase.txt", None, sshd.user,
                            "not the phrase", "/key:" + str(sshd.keys["id_rsa"]))
    assert result.returncode == 5
    assert result.stderr == (b"\nConnection failed: The key file " + str(sshd.keys["id_rsa"])
                             .encode() + b" cannot be read: it is missing, not a private key, or"
                             b" its passphrase (the password argument) is wrong\n\n")
    assert b"not the phrase" not in result.stdout + result.stderr
    assert not target.exists()


def test_agent_login(sendrix, sshd, tmp_path):
    socket_path = tmp_path / "agent.sock"
    agent = subprocess.Popen(["ssh-agent", "-D", "-a", str(socket_path)],
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        deadline = time.monotonic() + 10
        while not socket_path.exists() and time.monotonic() < deadline:
            time.sleep(0.05)
        subprocess.run(["ssh-add", str(sshd.keys["id_ecdsa"])], check=True, capture_output=True,
                       env={**os.environ, "SSH_AUTH_SOCK": str(socket_path)})
        result, target = upload(sendrix, sshd, tmp_path, "agent.txt", None,
                                env={"SSH_AUTH_SOCK": str(socket_path)})
    finally:
        os.kill(agent.pid, signal.SIGTERM)
        agent.wait(timeout=10)
    assert arrived(result, target) == (0, b"", b"agent.txt" * 100)


def test_default_key_login(sendrix, sshd, tmp_path):
    ssh_folder = tmp_path / "home" / ".ssh"
    ssh_folder.mkdir(parents=True)
    shutil.copy(sshd.keys["id_ecdsa"], ssh_folder / "id_ecdsa")
    # The passphrase-protected RSA key is passed over: there is no passphrase to open it with.
    shutil.copy(sshd.keys["id_rsa"], ssh_folder / "id_rsa")
    result, target = upload(sendrix, sshd, tmp_path, "default.txt", None)
    assert arrived(result, target) == (0, b"", b"default.txt" * 100)


@needs_password_login
def test_refused_logins(sendrix, sshd, tmp_path):
    local_user = pwd.getpwuid(os.getuid()).pw_name
    # id, user in the URL (None: the test user), arguments, who was refused and what the
    # message says was tried, with the server's word on it
    cases = [
        ("wrong-password", None, [sshd.user, "not the password"],
         f"{sshd.user} by the password: Access denied for 'password'. Authentication that can "
         "continue: publickey,password\n\n"),
        ("nothing-to-offer", None, [], f"{sshd.user}: there was nothing to offer (no /key, no "
                                       "password, no ssh agent, no default key)\n\n"),
        ("local-user-name", "", [], f"{local_user}: there was nothing to offer"),
    ]
    for case, url_user, args, refused in cases:
        result, target = upload(sendrix, sshd, tmp_path, f"refused-{case}.txt", url_user, *args)
        assert result.returncode == 5, case
        assert result.stderr.startswith(b"\nConnection failed: The server refused the login of "
                                        + refused.encode()), (case, result.stderr)
        assert result.stderr.endswith(b"\n\n"), case
        assert b"not the password" not in result.stdout + result.stderr, case
        assert not target.exists(), case


@pytest.mark.parametrize("known", ["unknown", "no-file", "changed", "other-type"])
def test_host_key_not_recorded_is_refused_before_any_login(sendrix, sshd, tmp_path, known):
    other = subprocess.run(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f",
                            str(tmp_path / "other")], check=True)
    assert other.returncode == 0
    lines = {
        "unknown": f"[127.0.0.1]:{sshd.port + 1} {sshd.host_key('ed25519')}\n",
        "changed": f"[127.0.0.1]:{sshd.port} {(tmp_path / 'other.pub').read_text()}",
        "other-type": f"[127.0.0.1]:{sshd.port} ecdsa-sha2-nistp384 "
                      + sshd.host_key("ecdsa").split()[1] + "\n",
    }
    environment = client_home(tmp_path / "home", sshd, known_hosts=lines.get(known, ""))
    if known == "no-file":
        os.unlink(tmp_path / "home" / ".ssh" / "known_hosts")
    (tmp_path / "a.txt").write_bytes(b"a")
    start = len(sshd.log_text())

    # A key is there to offer, and an agent's socket name: neither may reach the server.
    environment["SSH_AUTH_SOCK"] = str(tmp_path / "agent")
    result = sendrix.run("a.txt", sshd.url(f"{sshd.root}/"),
                         "/key:" + str(sshd.keys["id_ed25519"]), cwd=tmp_path, env=environment)

    assert result.returncode == 5, known
    message = result.stderr.decode()
    assert message.startswith(f"\nConnection failed: The host key of 127.0.0.1 port {sshd.port} "
                              f"(ssh-ed25519 {sshd.host_fingerprint()}) "), (known, message)
    assert message.endswith(f"ssh-keyscan -p {sshd.port} 127.0.0.1 >> ~/.ssh/known_hosts\n\n")
    if known in ("changed", "other-type"):
        assert "someone may be intercepting the connection" in message, known
    log = wait_for_close(sshd, start)
    assert "KEX done" in log, known
    assert "userauth-request" not in log and "Accepted" not in log, (known, log)
    # Nothing was added to the file.
    known_hosts = tmp_path / "home" / ".ssh" / "known_hosts"
    assert (known_hosts.read_text() if known_hosts.exists() else "") == lines.get(known, "")


def test_hashed_entries_and_the_knownhosts_switch(sendrix, sshd, tmp_path):
    hashed = tmp_path / "hashed_known_hosts"
    hashed.write_text(sshd.known_hosts_line("rsa"))
    subprocess.run(["ssh-keygen", "-q", "-H", "-f", str(hashed)], check=True,
                   capture_output=True)
    assert "127.0.0.1" not in hashed.read_text()
    # The home's own file knows nothing: only the named file decides.
    result, target = upload(sendrix, sshd, tmp_path, "hashed.txt", None,
                            "/key:" + str(sshd.keys["id_ed25519"]), f"/knownhosts:{hashed}",
                            env=client_home(tmp_path / "home", sshd, known_hosts=""))
    assert arrived(result, target) == (0, b"", b"hashed.txt" * 100)


def test_knownhosts_switch_names_its_file_in_the_refusal(sendrix, sshd, tmp_path):
    empty = tmp_path / "empty_known_hosts"
    empty.write_text("")
    result, target = upload(sendrix, sshd, tmp_path, "named.txt", None,
                            "/key:" + str(sshd.keys["id_ed25519"]), f"/knownhosts:{empty}")
    assert result.returncode == 5
    assert result.stderr.endswith(f"is not known: it is not in {empty}. If it is the server's "
                                  f"key, add it: ssh-keyscan -p {sshd.port} 127.0.0.1 >> "
                                  f"{empty}\n\n".encode())
    assert not target.exists()


@needs_password_login
def test_password_is_not_visible_in_the_process_list(sendrix, sshd, tmp_path):
    (tmp_path / "a.txt").write_bytes(b"a")
    # Stopped sshd accepts the connection but answers nothing, so sendrix is still connecting
    # when its argument vector is read.
    os.kill(sshd._process.process.pid, signal.SIGSTOP)
    try:
        process = sendrix.start("a.txt", sshd.url(f"{sshd.root}/"), sshd.user, sshd.password,
                                "/timeout:2", cwd=tmp_path,
                                env=client_home(tmp_path / "home", sshd))
        process.stdout.read(10)
        cmdline = open(f"/proc/{process.pid}/cmdline", "rb").read()
        stdout, stderr = process.communicate(timeout=60)
    finally:
        os.kill(sshd._process.process.pid, signal.SIGCONT)
    assert sshd.url(f"{sshd.root}/").encode() in cmdline
    assert sshd.password.encode() not in cmdline
    assert process.returncode == 5, stderr
    assert sshd.password.encode() not in stdout + stderr

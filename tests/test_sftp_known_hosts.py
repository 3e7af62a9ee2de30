"""Host keys against OpenSSH's sshd, read from known_hosts as OpenSSH's client reads them: a
@revoked line refuses its key whatever else the files say, a @cert-authority line trusts
nothing, a line that cannot be read is passed over, paths are taken as given, and the system's
/etc/ssh/ssh_known_hosts counts after the user's file (in a private mount namespace, so the
machine's own file is never touched)."""
import os
import shutil
import subprocess

import pytest

from conftest import _test_environment
from sshd_server import client_home, sshd, wait_for_close  # noqa: F401  (sshd is a fixture)

REFUSED_KEY = "it must not be trusted, whatever else the known_hosts files say"


def send(sendrix, sshd, tmp_path, name, known_hosts, *args, env=None):
    """Sends a small file named name by key with `known_hosts` as the home's file; returns the
    result and the file's path on the server."""
    (tmp_path / name).write_bytes(name.encode() * 10)
    environment = client_home(tmp_path / "home", sshd, known_hosts=known_hosts)
    environment.update(env or {})
    result = sendrix.run(name, sshd.url(f"{sshd.root}/"), "/key:" + str(sshd.keys["id_ed25519"]),
                         *args, cwd=tmp_path, env=environment)
    return result, sshd.root / name


def refusal_start(sshd, kind="ed25519"):
    return (f"\nConnection failed: The host key of 127.0.0.1 port {sshd.port} "
            f"(ssh-{kind} {sshd.host_fingerprint(kind)}) ")


def test_a_revoked_key_is_refused_whatever_else_the_file_says(sendrix, sshd, tmp_path):
    key = sshd.host_key()
    recorded = sshd.known_hosts_line()
    # id, the home's known_hosts
    cases = [
        ("revoked-for-the-host", recorded + f"@revoked [127.0.0.1]:{sshd.port} {key}\n"),
        ("revoked-for-every-host", f"@revoked * {key}\n" + recorded),
        ("revoked-for-another-host", recorded + f"@revoked other.example {key}\n"),
    ]
    for case, known_hosts in cases:
        start = len(sshd.log_text())
        result, target = send(sendrix, sshd, tmp_path, f"{case}.txt", known_hosts)
        assert result.returncode == 5, case
        assert result.stderr.decode() == (refusal_start(sshd) + "is revoked in "
                                          "~/.ssh/known_hosts: " + REFUSED_KEY + ". Ask the "
                                          "server's administrator for its current key\n\n"), case
        log = wait_for_close(sshd, start)
        assert "userauth-request" not in log and "Accepted" not in log, (case, log)
        assert not target.exists(), case


def test_a_certificate_authority_line_trusts_nothing(sendrix, sshd, tmp_path):
    # The server's own key as a certificate authority for every host: not a record of it.
    result, target = send(sendrix, sshd, tmp_path, "ca.txt",
                          f"@cert-authority * {sshd.host_key()}\n")
    assert result.returncode == 5
    assert result.stderr.decode().startswith(refusal_start(sshd) + "is not known: it is not in "
                                             "~/.ssh/known_hosts.")
    assert not target.exists()


def test_lines_that_cannot_be_read_are_passed_over(sendrix, sshd, tmp_path):
    host = f"[127.0.0.1]:{sshd.port}"
    unreadable = (f"{host} ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIBrokenKey\n"
                  f"{host} ssh-frobnicate AAAA\n"
                  f"{host} ssh-ed25519\n"
                  f"{host}\n"
                  "@revoked\n")
    # The RSA entry also asks for RSA in the key exchange, ahead of the server's ed25519 key.
    # id, the home's known_hosts
    cases = [
        ("after", sshd.known_hosts_line("rsa") + unreadable),
        ("before", unreadable + sshd.known_hosts_line("rsa")),
        ("tabs-and-crlf", f"# our servers\r\n{host}\t" + sshd.host_key("rsa") + "\r\n"),
    ]
    for case, known_hosts in cases:
        result, target = send(sendrix, sshd, tmp_path, f"unreadable-{case}.txt", known_hosts)
        assert (result.returncode, result.stderr) == (0, b""), case
        assert target.read_bytes() == f"unreadable-{case}.txt".encode() * 10, case


def test_paths_are_taken_as_given(sendrix, sshd, tmp_path):
    named = tmp_path / "known%d_%u_%h"
    named.write_text(sshd.known_hosts_line())
    home = tmp_path / "ho%dme%u"
    # id, switches, environment
    cases = [
        ("knownhosts-switch", [f"/knownhosts:{named}"], {}),
        ("home", [], client_home(home, sshd)),
    ]
    for case, switches, env in cases:
        result, target = send(sendrix, sshd, tmp_path, f"percent-{case}.txt", "", *switches,
                              env=env)
        assert (result.returncode, result.stderr) == (0, b""), case
        assert target.exists(), case


def run_with_system_file(sendrix, system_text, args, cwd, env):
    """Runs sendrix in a mount namespace of its own, where /etc/ssh is a folder whose
    ssh_known_hosts holds system_text; the machine's /etc/ssh stays as it is."""
    if os.geteuid() != 0:
        pytest.skip("a private mount namespace over /etc/ssh needs root")
    if not shutil.which("unshare"):
        pytest.fail("unshare not installed: apt-get install util-linux")
    etc_ssh = cwd / "etc-ssh"
    etc_ssh.mkdir(exist_ok=True)
    (etc_ssh / "ssh_known_hosts").write_text(system_text)
    return subprocess.run(["unshare", "--mount", "--propagation", "private", "sh", "-c",
                           'mount --bind "$0" /etc/ssh && exec "$@"', str(etc_ssh),
                           str(sendrix.binary), *args], cwd=cwd, env=_test_environment(env),
                          timeout=60, capture_output=True)


def test_the_system_file_counts_after_the_users(sendrix, sshd, tmp_path):
    other = tmp_path / "other"
    subprocess.run(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", str(other)], check=True)
    host = f"[127.0.0.1]:{sshd.port}"
    changed = f"{host} {(tmp_path / 'other.pub').read_text()}"
    recorded = sshd.known_hosts_line()
    revoked = f"@revoked * {sshd.host_key()}\n"
    # id, the user's file, the system's file, status, what stderr starts with after the key
    cases = [
        ("known-to-the-system", "", recorded, 0, None),
        ("known-to-the-user-only", recorded, "", 0, None),
        ("changed-in-the-system-file", "", changed, 5,
         "does not match the key recorded for it in /etc/ssh/ssh_known_hosts: someone may be "
         "intercepting the connection. If the server's key was replaced, remove the old entry "
         f"(ssh-keygen -R '{host}' -f /etc/ssh/ssh_known_hosts) and add the new one: "
         f"ssh-keyscan -p {sshd.port} 127.0.0.1 >> ~/.ssh/known_hosts\n\n"),
        ("revoked-by-the-system", recorded, revoked, 5,
         "is revoked in /etc/ssh/ssh_known_hosts: " + REFUSED_KEY),
        ("known-to-neither", "", "", 5, "is not known: it is not in ~/.ssh/known_hosts."),
    ]
    for case, user_text, system_text, status, refusal in cases:
        name = f"system-{case}.txt"
        (tmp_path / name).write_bytes(b"system")
        env = client_home(tmp_path / "home", sshd, known_hosts=user_text)
        result = run_with_system_file(
            sendrix, system_text,
            [name, sshd.url(f"{sshd.root}/"), "/key:" + str(sshd.keys["id_ed25519"])],
            tmp_path, env)
        assert result.returncode == status, (case, result.stderr)
        if refusal is None:
            assert result.stderr == b"", case
            assert (sshd.root / name).read_bytes() == b"system", case
        else:
            assert result.stderr.decode().startswith(refusal_start(sshd) + refusal), \
                (case, result.stderr)
            assert not (sshd.root / name).exists(), case
            # Never trust on first use: the user's file is left as it was.
            assert (tmp_path / "home" / ".ssh" / "known_hosts").read_text() == user_text, case

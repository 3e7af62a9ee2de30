"""OpenSSH's sshd for the SFTP tests, started by the tests on a free loopback port with its own
configuration and host keys in a temporary folder, and stopped by its PID; never the system's
service or /etc/ssh.

The test account logs in with a password and with keys:
- run as root, the tests use a dedicated account, SFTP_USER, made once (useradd, chpasswd) with
  SFTP_PASSWORD;
- run as anyone else, sshd can only log in the user who starts it, and cannot check passwords
  (it needs root to read them): the tests log in as that user, by key, and the password cases
  are skipped, saying so.
The user's files go to .root, a folder of the account's own below the server's temporary folder.
"""
import os
import pathlib
import pwd
import shutil
import subprocess
import tempfile
import time

import pytest

import sshd_config
from conftest import ServerProcess, free_port

SFTP_USER = "sendrix-sftp"
SFTP_PASSWORD = "sftp-secret-\u00e9 1"
KEY_PASSPHRASE = "key phrase 42"
IS_ROOT = os.geteuid() == 0
NO_PASSWORD_REASON = ("sshd checks passwords only when run as root; these tests run as "
                      f"{pwd.getpwuid(os.geteuid()).pw_name}")

# The test user's private keys: name, ssh-keygen type arguments, passphrase.
USER_KEYS = [
    ("id_ed25519", ["-t", "ed25519"], ""),
    ("id_ecdsa", ["-t", "ecdsa"], ""),
    ("id_rsa", ["-t", "rsa", "-b", "3072"], KEY_PASSPHRASE),
]


def _ensure_account():
    """The dedicated account (root only): made with useradd the first time, its password set
    each time so that an account left by an earlier run with another password still works."""
    try:
        pwd.getpwnam(SFTP_USER)
    except KeyError:
        subprocess.run(["useradd", "--system", "--create-home", "--shell", "/bin/sh",
                        SFTP_USER], check=True, capture_output=True)
    subprocess.run(["chpasswd"], input=f"{SFTP_USER}:{SFTP_PASSWORD}\n".encode(), check=True,
                   capture_output=True)
    return pwd.getpwnam(SFTP_USER)


class Sshd:
    """sshd on 127.0.0.1:.port; .user logs in (.password when .password_login), files land in
    .root; .keys maps a key name to its private key file. sftp_options go to the SFTP server;
    with log_requests, it logs every request, which .sftp_requests() gives. subsystem, when
    given, is the command that serves SFTP instead."""

    def __init__(self, sftp_options=(), log_requests=False, subsystem=None):
        self.sftp_options = sftp_options
        self.log_requests = log_requests
        self.subsystem = subsystem
        for program, package in (("ssh-keygen", "openssh-client"),
                                 (sshd_config.SSHD, "openssh-server")):
            if not shutil.which(program):
                pytest.fail(f"{program} not installed: apt-get install {package}")
        self.folder = pathlib.Path(tempfile.mkdtemp(prefix="sendrix-sshd-"))
        try:
            self._start()
        except BaseException:  # pytest.fail included: the folder goes, the reason stays
            shutil.rmtree(self.folder, ignore_errors=True)
            raise

    def _start(self):
        # sshd reads authorized_keys as the user, so the folder is open to it (not 0700).
        self.folder.chmod(0o755)
        if IS_ROOT:
            account = _ensure_account()
            self.password_login = True
        else:
            account = pwd.getpwuid(os.geteuid())
            self.password_login = False
        self.user, self.password = account.pw_name, SFTP_PASSWORD
        self.home = account.pw_dir
        self.root = self.folder / "root"
        self.root.mkdir()
        os.chown(self.root, account.pw_uid, account.pw_gid)

        self.keys_folder = self.folder / "client-keys"
        self.keys_folder.mkdir(mode=0o700)
        self.keys = {}
        for name, type_arguments, passphrase in USER_KEYS:
            sshd_config.keygen(self.keys_folder / name, type_arguments, passphrase)
            self.keys[name] = self.keys_folder / name
        self.port = free_port()
        self.sftp_log = None
        if self.log_requests:
            self.sftp_log = self.folder / "sftp-requests.log"
            self.sftp_log.touch()
            os.chown(self.sftp_log, account.pw_uid, account.pw_gid)
        command = sshd_config.write_config(self.folder, self.port, self.user,
                                           list(self.keys.values()),
                                           sftp_options=self.sftp_options,
                                           sftp_log=self.sftp_log, subsystem=self.subsystem)
        self.log_path = self.folder / "sshd.output"
        self._process = ServerProcess("sshd", command, [self.port], self.folder)

    def url(self, path, user=None):
        """sftp://[user@]127.0.0.1:port + path; user None means the test user."""
        who = self.user if user is None else user
        return f"sftp://{who + '@' if who else ''}127.0.0.1:{self.port}{path}"

    def host_key(self, kind="ed25519"):
        """This server's public host key of that type ("ssh-ed25519 AAAA...")."""
        return (self.folder / f"host_{kind}.pub").read_text().strip()

    def known_hosts_line(self, kind="ed25519"):
        """The known_hosts line for this server's host key of that type."""
        return sshd_config.host_key_line(self.folder, f"[127.0.0.1]:{self.port}", kind)

    def host_fingerprint(self, kind="ed25519"):
        return sshd_config.fingerprint(self.folder / f"host_{kind}.pub")

    def local(self, remote_path):
        """The local path of an absolute server path (no chroot: they are the same)."""
        return pathlib.Path(remote_path)

    def log_text(self):
        """What sshd has logged so far."""
        return self.log_path.read_text(errors="replace")

    def sftp_requests(self):
        """What the SFTP server has logged of the requests it served (log_requests only)."""
        return self.sftp_log.read_text(errors="replace")

    def make_folder(self, name, mode=0o755):
        """A folder of the test user's below .root, with the given mode."""
        path = self.root / name
        path.mkdir(parents=True)
        owner = pwd.getpwnam(self.user)
        os.chown(path, owner.pw_uid, owner.pw_gid)
        path.chmod(mode)
        return path

    def stop(self):
        self._process.stop()
        shutil.rmtree(self.folder, ignore_errors=True)


@pytest.fixture(scope="module")
def sshd():
    server = Sshd()
    yield server
    server.stop()


def client_home(folder, sshd, known_hosts=None):
    """A HOME for sendrix with .ssh/known_hosts holding `known_hosts` (by default the server's
    ed25519 line); returns the environment that uses it, without an ssh agent."""
    home = pathlib.Path(folder)
    (home / ".ssh").mkdir(parents=True, exist_ok=True)
    text = sshd.known_hosts_line() if known_hosts is None else known_hosts
    (home / ".ssh" / "known_hosts").write_text(text)
    return {"HOME": str(home), "SSH_AUTH_SOCK": ""}


def wait_for_close(sshd, start):
    """sshd's log from offset start, once it shows the connection ended."""
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline:
        text = sshd.log_text()[start:]
        if "Connection closed by" in text or "Disconnected from" in text:
            return text
        time.sleep(0.05)
    return sshd.log_text()[start:]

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

import pytest

from conftest import ServerProcess, free_port

SSHD = "/usr/sbin/sshd"
SFTP_USER = "sendrix-sftp"
SFTP_PASSWORD = "sftp-secret-\u00e9 1"
KEY_PASSPHRASE = "key phrase 42"
IS_ROOT = os.geteuid() == 0
NO_PASSWORD_REASON = ("sshd checks passwords only when run as root; these tests run as "
                      f"{pwd.getpwuid(os.geteuid()).pw_name}")

CONFIG = """\
ListenAddress 127.0.0.1
Port {port}
HostKey {folder}/host_ed25519
HostKey {folder}/host_ecdsa
HostKey {folder}/host_rsa
PidFile {folder}/sshd.pid
AuthorizedKeysFile {folder}/authorized_keys
AllowUsers {user}
UsePAM no
PasswordAuthentication yes
KbdInteractiveAuthentication no
PermitRootLogin no
StrictModes no
MaxAuthTries 10
MaxStartups 50
Subsystem sftp internal-sftp
LogLevel DEBUG1
"""

# The test user's private keys: name, ssh-keygen type arguments, passphrase.
USER_KEYS = [
    ("id_ed25519", ["-t", "ed25519"], ""),
    ("id_ecdsa", ["-t", "ecdsa"], ""),
    ("id_rsa", ["-t", "rsa", "-b", "3072"], KEY_PASSPHRASE),
]
HOST_KEY_TYPES = {"ed25519": "ssh-ed25519", "ecdsa": "ecdsa-sha2-nistp256", "rsa": "ssh-rsa"}


def keygen(path, type_arguments, passphrase=""):
    """A new OpenSSH-format key pair at path and path.pub."""
    subprocess.run(["ssh-keygen", "-q", *type_arguments, "-N", passphrase, "-C", "",
                    "-f", str(path)], check=True, capture_output=True)


def fingerprint(public_key_path):
    """The key's "SHA256:..." fingerprint as ssh-keygen prints it."""
    out = subprocess.run(["ssh-keygen", "-l", "-E", "sha256", "-f", str(public_key_path)],
                         check=True, capture_output=True, text=True).stdout
    return out.split()[1]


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
    .root; .keys maps a key name to its private key file; .host_keys maps a host key type to
    its public key line."""

    def __init__(self):
        for program, package in (("ssh-keygen", "openssh-client"), (SSHD, "openssh-server")):
            if not shutil.which(program):
                pytest.fail(f"{program} not installed: apt-get install {package}")
        # sshd reads authorized_keys as the user, so the folder is open to it (not 0700).
        self.folder = pathlib.Path(tempfile.mkdtemp(prefix="sendrix-sshd-"))
        self.folder.chmod(0o755)
        if IS_ROOT:
            account = _ensure_account()
            pathlib.Path("/run/sshd").mkdir(mode=0o755, exist_ok=True)
            self.password_login = True
        else:
            account = pwd.getpwuid(os.geteuid())
            self.password_login = False
        self.user, self.password = account.pw_name, SFTP_PASSWORD
        self.home = account.pw_dir
        self.root = self.folder / "root"
        self.root.mkdir()
        os.chown(self.root, account.pw_uid, account.pw_gid)

        self.host_keys = {}
        for kind in HOST_KEY_TYPES:
            keygen(self.folder / f"host_{kind}", ["-t", kind])
            self.host_keys[kind] = (self.folder / f"host_{kind}.pub").read_text().strip()
        self.keys_folder = self.folder / "client-keys"
        self.keys_folder.mkdir(mode=0o700)
        self.keys = {}
        for name, type_arguments, passphrase in USER_KEYS:
            keygen(self.keys_folder / name, type_arguments, passphrase)
            self.keys[name] = self.keys_folder / name
        (self.folder / "authorized_keys").write_text(
            "".join((self.keys_folder / f"{name}.pub").read_text() for name, _, _ in USER_KEYS))

        self.port = free_port()
        config = self.folder / "sshd_config"
        config.write_text(CONFIG.format(port=self.port, folder=self.folder, user=self.user))
        self.log_path = self.folder / "sshd.output"
        self._process = ServerProcess("sshd", [SSHD, "-D", "-e", "-f", str(config)],
                                      [self.port], self.folder)

    def url(self, path, user=None):
        """sftp://[user@]127.0.0.1:port + path; user None means the test user."""
        who = self.user if user is None else user
        return f"sftp://{who + '@' if who else ''}127.0.0.1:{self.port}{path}"

    def known_hosts_line(self, kind="ed25519"):
        """The known_hosts line for this server's host key of that type."""
        return f"[127.0.0.1]:{self.port} {self.host_keys[kind]}\n"

    def host_fingerprint(self, kind="ed25519"):
        return fingerprint(self.folder / f"host_{kind}.pub")

    def local(self, remote_path):
        """The local path of an absolute server path (no chroot: they are the same)."""
        return pathlib.Path(remote_path)

    def log_text(self):
        """What sshd has logged so far."""
        return self.log_path.read_text(errors="replace")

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

"""A paramiko SFTP server that offers keyboard-interactive logins only (servers/paramiko_sftp.py),
started by the tests on a free loopback port and stopped by its PID."""
import pathlib
import shutil
import subprocess
import tempfile

import pytest

import sshd_config
from conftest import SERVERS, SYSTEM_PYTHON, ServerProcess, free_port

USER = "kbd-user"
PASSWORD = "kbd secret \u00e9"


def require_paramiko():
    found = subprocess.run([SYSTEM_PYTHON, "-c", "import paramiko"], capture_output=True)
    if found.returncode != 0:
        pytest.fail("paramiko not installed for /usr/bin/python3: apt-get install "
                    "python3-paramiko (scripts/setup.sh installs it)")


class KeyboardInteractiveServer:
    """The server on 127.0.0.1:.port, serving .root; .prompt is its one question, and
    login_delay holds each login request that many seconds."""

    def __init__(self, prompt="Password: ", login_delay=0):
        require_paramiko()
        self.folder = pathlib.Path(tempfile.mkdtemp(prefix="sendrix-kbdint-"))
        self.root = self.folder / "root"
        self.root.mkdir()
        self.log_path = self.folder / "logins.log"
        self.log_path.write_text("")
        sshd_config.keygen(self.folder / "host_ed25519", ["-t", "ed25519"])
        self.port = free_port()
        self.user, self.password = USER, PASSWORD
        command = [SYSTEM_PYTHON, str(SERVERS / "paramiko_sftp.py"), "--port", str(self.port),
                   "--host-key", str(self.folder / "host_ed25519"), "--root", str(self.root),
                   "--user", USER, "--password", PASSWORD, "--log", str(self.log_path),
                   "--prompt", prompt, "--login-delay", str(login_delay)]
        try:
            self._process = ServerProcess("paramiko_sftp", command, [self.port], self.folder)
        except BaseException:
            shutil.rmtree(self.folder, ignore_errors=True)
            raise

    def url(self, path):
        return f"sftp://{USER}@127.0.0.1:{self.port}{path}"

    def known_hosts_line(self):
        return sshd_config.host_key_line(self.folder, f"[127.0.0.1]:{self.port}")

    def logins(self):
        """The login events logged so far but "none" requests ("question U", "answer right",
        "answer wrong")."""
        return [line for line in self.log_path.read_text().splitlines()
                if not line.startswith("none ")]

    def asked_for_methods(self):
        return "none " in self.log_path.read_text()

    def stop(self):
        self._process.stop()
        shutil.rmtree(self.folder, ignore_errors=True)

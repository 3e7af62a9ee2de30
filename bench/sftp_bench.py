"""The SFTP part of the upload benchmark: sendrix next to curl (libssh2) and OpenSSH's sftp, all
against one sshd on loopback with its default algorithms.

Every tool logs in once with the same ed25519 key and checks the same known_hosts file. sendrix
runs at /display:silent and at the default display with stdout to a file, with /validate so that
it makes the folders; curl makes them with --ftp-create-dirs and sends every small file from one
process (-K); sftp runs one batch (-b) with `put` for the big file and `put -r` for the tree.
"""
import getpass
import os
import sys

from bench_core import BIG, MANY, LoopbackServer, Run, curl_config
from ports import free_port
import sshd_config

TITLE = "sendrix, curl and OpenSSH's sftp against sshd on loopback"

SENDRIX_SWITCHES = ["/validate"]


class Sshd(LoopbackServer):
    """sshd logging in the user running the benchmark by key, storing below .root."""

    def __init__(self, folder):
        folder.mkdir()
        super().__init__("sshd", folder, folder / "root")
        self.root.mkdir()
        if not os.access(sshd_config.SSHD, os.X_OK):
            sys.exit("sshd not installed: apt-get install openssh-server")
        self.user = getpass.getuser()
        self.key = folder / "id_ed25519"
        sshd_config.keygen(self.key, ["-t", "ed25519"])
        self.port = free_port()
        command = sshd_config.write_config(folder, self.port, self.user, [self.key],
                                           root_login=os.geteuid() == 0)
        self.home = folder / "home"
        (self.home / ".ssh").mkdir(parents=True)
        self.known_hosts = self.home / ".ssh" / "known_hosts"
        self.known_hosts.write_text(
            sshd_config.host_key_line(folder, f"[127.0.0.1]:{self.port}"))
        self.start(command, self.port)

    def url(self, path):
        return f"sftp://{self.user}@127.0.0.1:{self.port}{self.root}{path}"

    def requests(self):
        """The logins sshd accepted: one per run for every tool."""
        output = self.folder / "sshd.output"
        return output.read_text(errors="replace").count("Accepted publickey") if output.exists() \
            else 0

    def clear_log(self):
        (self.folder / "sshd.output").write_bytes(b"")

    def with_home(self, command):
        """command run with the benchmark's HOME (its known_hosts) and no ssh agent."""
        return ["env", f"HOME={self.home}", "SSH_AUTH_SOCK=", *command]


def openssh_sftp(server, folder, name, commands):
    batch = folder / f"sftp-{name}.batch"
    batch.write_text(commands)
    return ["sftp", "-q", "-F", "/dev/null", "-b", str(batch), "-i", str(server.key),
            "-P", str(server.port), "-o", f"UserKnownHostsFile={server.known_hosts}",
            "-o", "GlobalKnownHostsFile=/dev/null", "-o", "BatchMode=yes",
            f"{server.user}@127.0.0.1"]


def runs(sendrix, data, server, folder):
    config = curl_config(folder / "curl-sftp.config", data.tree, server)
    curl = ["curl", "-sS", "--ftp-create-dirs", "--key", str(server.key),
            "--pubkey", f"{server.key}.pub"]
    key = f"/key:{server.key}"
    big_url, many_url = server.url("/big/"), server.url("/many/")
    big, many = server.root / "big", server.root / "many"
    home = server.with_home
    return [
        # workload, tool, command, stdout to a file, source, where the server stores it
        Run(BIG, "sendrix silent", home([sendrix, str(data.big), big_url, key, *SENDRIX_SWITCHES,
                                         "/display:silent"]), False, data.big, big),
        Run(BIG, "sendrix display", home([sendrix, str(data.big), big_url, key,
                                          *SENDRIX_SWITCHES]), True, data.big, big),
        Run(BIG, "curl", home([*curl, "-T", str(data.big), big_url]), False, data.big, big),
        Run(BIG, "sftp", openssh_sftp(server, folder, "big",
                                      f"mkdir {big}\nput {data.big} {big}/\n"),
            False, data.big, big),
        Run(MANY, "sendrix silent", home([sendrix, str(data.tree), many_url, key,
                                          *SENDRIX_SWITCHES, "/subdir", "/display:silent"]),
            False, data.tree, many),
        Run(MANY, "sendrix display", home([sendrix, str(data.tree), many_url, key,
                                           *SENDRIX_SWITCHES, "/subdir"]), True, data.tree, many),
        Run(MANY, "curl", home([*curl, "-K", str(config)]), False, data.tree, many),
        Run(MANY, "sftp", openssh_sftp(server, folder, "many", f"put -r {data.tree} {many}\n"),
            False, data.tree, many),
    ]

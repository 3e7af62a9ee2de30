"""A throwaway OpenSSH sshd for the tests and the benchmark: its configuration, host keys and
client keys, all in one folder; never the system's service or /etc/ssh.

sshd runs in the foreground (-D), logging to standard error (-e) at DEBUG1, so its output shows
every authentication request. Only `user` may log in, by password or by one of the client keys
listed in FOLDER/authorized_keys; SFTP is served in-process (internal-sftp). Run as root, sshd
needs /run/sshd (made here); run as anyone else it can log in only that user, and by key only.

Usage: sshd_config.py FOLDER PORT USER CLIENT_KEY
       (writes FOLDER/sshd_config and new host keys, with CLIENT_KEY.pub as the one authorized
       key, root logging in by key only; prints the command line that runs sshd, one argument
       a line)
"""
import os
import pathlib
import subprocess
import sys

SSHD = "/usr/sbin/sshd"
# OpenSSH's SFTP server as a program of its own, for a server that logs the requests it serves:
# internal-sftp, run inside sshd, could log them only to syslog or to the client.
SFTP_SERVER = "/usr/lib/openssh/sftp-server"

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
PermitRootLogin {root_login}
StrictModes no
MaxAuthTries 10
MaxStartups 50
Subsystem sftp {sftp_server}
LogLevel DEBUG1
"""

HOST_KEY_TYPES = ["ed25519", "ecdsa", "rsa"]


def keygen(path, type_arguments, passphrase=""):
    """A new OpenSSH-format key pair at path and path.pub."""
    subprocess.run(["ssh-keygen", "-q", *type_arguments, "-N", passphrase, "-C", "",
                    "-f", str(path)], check=True, capture_output=True)


def fingerprint(public_key_path):
    """The key's "SHA256:..." fingerprint as ssh-keygen prints it."""
    out = subprocess.run(["ssh-keygen", "-l", "-E", "sha256", "-f", str(public_key_path)],
                         check=True, capture_output=True, text=True).stdout
    return out.split()[1]


def write_config(folder, port, user, client_keys, root_login=False, sftp_options=(),
                 sftp_log=None, subsystem=None):
    """Writes FOLDER/sshd_config with new host keys of every type and the public halves of
    client_keys (private key paths with their .pub beside them) as the authorized keys; returns
    the command line that runs sshd with it. The folder must be open to user, who reads the
    authorized keys. sftp_options go to the SFTP server ("-P", "rename,posix-rename" refuses
    those requests, as locked drop folders do). With sftp_log, a file user may write, the SFTP
    server is SFTP_SERVER and logs every request it serves there. subsystem, when given, is the
    command that serves SFTP instead."""
    folder = pathlib.Path(folder)
    for kind in HOST_KEY_TYPES:
        keygen(folder / f"host_{kind}", ["-t", kind])
    (folder / "authorized_keys").write_text(
        "".join(pathlib.Path(f"{key}.pub").read_text() for key in client_keys))
    config = folder / "sshd_config"
    config.write_text(CONFIG.format(port=port, folder=folder, user=user,
                                    root_login="prohibit-password" if root_login else "no",
                                    sftp_server=subsystem or sftp_command(sftp_options,
                                                                              sftp_log)))
    if os.geteuid() == 0:
        pathlib.Path("/run/sshd").mkdir(mode=0o755, exist_ok=True)
    return [SSHD, "-D", "-e", "-f", str(config)]


def sftp_command(options, log):
    """The Subsystem line's command: internal-sftp, or SFTP_SERVER logging to log."""
    if log is None:
        return " ".join(["internal-sftp", *options])
    # sshd runs a subsystem's command with the user's shell, which makes the redirection.
    return " ".join([SFTP_SERVER, "-e", "-l", "INFO", *options, f"2>>{log}"])


def host_key_line(folder, host_port, kind="ed25519"):
    """The known_hosts line of the host key of that type for host_port ("[127.0.0.1]:2222")."""
    key = (pathlib.Path(folder) / f"host_{kind}.pub").read_text().strip()
    return f"{host_port} {key}\n"


if __name__ == "__main__":
    folder, port, user, client_key = sys.argv[1:5]
    print("\n".join(write_config(pathlib.Path(folder).resolve(), int(port), user, [client_key],
                                 root_login=user == "root")))

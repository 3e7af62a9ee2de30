"""A throwaway ProFTPD for the tests and the benchmarks: its configuration, its logs.

ProFTPD 1.3.8 from Debian's proftpd-core, with mod_tls and mod_digest from proftpd-mod-crypto,
unpacked into a cache folder (debian_packages.py) rather than installed, since the packages
conflict with vsftpd. One standalone server in the foreground, running as the user who starts it,
on a loopback port of IPv4 and IPv6 (127.0.0.1 and ::1), with passive ports in the given range.

User "tester" / "secret" logs in (an AuthUserFile of ProFTPD's own: no system account) and may
store, overwrite, continue (REST), rename, delete and make folders anywhere the starting user
may. There is no chroot, so PWD answers the root folder's absolute path. HASH (mod_digest) answers
in two lines, "213-Computing ... digest" and then the digest line.

With TLS, the login and every data connection must be encrypted ("AUTH TLS" first, or TLS from
the first byte when implicit), with ProFTPD's defaults otherwise: any TLS version from 1.2 (1.3
when the client offers it), and each data connection must resume the control connection's TLS
session. Every command received is logged to FOLDER/commands.log, every TLS connection to
FOLDER/tls.log.

Usage: proftpd_config.py FOLDER PORT [explicit|implicit CERTIFICATE KEY]
       (writes FOLDER/proftpd.conf with its root at FOLDER/root and passive ports found free next
       to each other, and prints the command line that runs it in the foreground)
"""
import os
import pathlib
import pwd
import grp
import re
import shlex
import subprocess
import sys

import debian_packages
from vsftpd_config import free_port_range

PACKAGES = ("proftpd-core", "proftpd-mod-crypto")
USER = "tester"
PASSWORD = "secret"

CONFIG = """\
ServerType standalone
ServerName "sendrix test server"
DefaultAddress {listen}
SocketBindTight on
Port {port}
UseIPv6 on
User {user}
Group {group}
PidFile {folder}/proftpd.pid
ScoreboardFile {folder}/proftpd.scoreboard
DelayTable none
WtmpLog off
SystemLog {folder}/system.log
TransferLog none
UseReverseDNS off
AuthOrder mod_auth_file.c
AuthUserFile {folder}/passwd
AuthGroupFile {folder}/group
RequireValidShell off
RootLogin on
PassivePorts {passive_min} {passive_max}
AllowOverwrite on
AllowStoreRestart on
MaxInstances 50
<IfModule mod_cap.c>
  CapabilitiesEngine off
</IfModule>
<IfModule mod_ctrls.c>
  ControlsEngine off
</IfModule>
ModulePath {modules}
LoadModule mod_tls.c
LoadModule mod_digest.c
DigestEngine on
LogFormat commands "%r"
ExtendedLog {folder}/commands.log ALL commands
"""

TLS_CONFIG = """\
TLSEngine on
TLSRequired on
TLSECCertificateFile {certificate}
TLSECCertificateKeyFile {key}
TLSVerifyClient off
TLSLog {folder}/tls.log
"""

# ProFTPD logs a command it hands to a module of its own twice: "OPTS_HASH SHA-256" before the
# "OPTS HASH SHA-256" the client sent.
INTERNAL_COMMAND = re.compile(r"^[A-Z]+_[A-Z]+ ")
TLS_LINE = re.compile(r"mod_tls/\S+\[\d+\]: (?:(TLSv[\d.]+) connection accepted"
                      r"|client (reused|did not reuse) TLS session)")


class Tls:
    """TLS for ProFTPD: "explicit" or "implicit", and the certificate and key files (an ECDSA
    pair, as the tests' certificates are)."""

    def __init__(self, mode, certificate, key):
        if mode not in ("explicit", "implicit"):
            raise ValueError(f"TLS mode {mode!r}: explicit or implicit expected")
        self.mode, self.certificate, self.key = mode, certificate, key

    def config(self, folder):
        text = TLS_CONFIG.format(certificate=pathlib.Path(self.certificate).resolve(),
                                 key=pathlib.Path(self.key).resolve(), folder=folder)
        return text + ("TLSOptions UseImplicitSSL\n" if self.mode == "implicit" else "")


def unpacked():
    """The folder the packages are unpacked in (fetched the first time); raises
    debian_packages.Unavailable when they cannot be had."""
    return debian_packages.unpacked(PACKAGES)


def _password_hash(password):
    return subprocess.run(["openssl", "passwd", "-6", password], capture_output=True, text=True,
                          check=True).stdout.strip()


def write_config(folder, port, passive_ports, root, tls=None, listen=("127.0.0.1", "::1")):
    """Writes folder/proftpd.conf for the control port, the (lowest, highest) passive ports, the
    root folder (made if missing; the login folder of "tester") and TLS (a Tls, or None for plain
    FTP); returns the command line that runs ProFTPD with it. It listens on the addresses of
    listen."""
    packages = unpacked()
    folder = pathlib.Path(folder).resolve()
    folder.mkdir(parents=True, exist_ok=True)
    root = pathlib.Path(root).resolve()
    root.mkdir(parents=True, exist_ok=True)
    uid, gid = os.getuid(), os.getgid()
    # ProFTPD refuses a password file that others may read.
    for name, line in (("passwd", f"{USER}:{_password_hash(PASSWORD)}:{uid}:{gid}::{root}:/bin/sh"),
                       ("group", f"{USER}:x:{gid}:")):
        path = folder / name
        path.write_text(line + "\n")
        path.chmod(0o600)
    config = folder / "proftpd.conf"
    config.write_text(CONFIG.format(listen=" ".join(listen), port=port, folder=folder,
                                    user=pwd.getpwuid(uid).pw_name, group=grp.getgrgid(gid).gr_name,
                                    passive_min=passive_ports[0], passive_max=passive_ports[1],
                                    modules=packages / "usr/lib/proftpd")
                      + (tls.config(folder) if tls else ""))
    return ["/usr/bin/env", "LD_LIBRARY_PATH=" + debian_packages.library_path(packages),
            str(packages / "usr/sbin/proftpd"), "--nodaemon", "--config", str(config)]


def command_lines(folder):
    """The commands ProFTPD received, in order ("USER tester", "PASS (hidden)", "PWD", ...)."""
    path = pathlib.Path(folder) / "commands.log"
    text = path.read_text(errors="replace") if path.exists() else ""
    return [line for line in text.splitlines() if not INTERNAL_COMMAND.match(line)]


def tls_connections(folder):
    """What the TLS log says of each TLS connection, in order: ("control", TLS version) for a
    control connection, "resumed" for a data connection that resumed the control connection's
    session (ProFTPD logs the version of the first alone), "refused" for one that did not."""
    path = pathlib.Path(folder) / "tls.log"
    text = path.read_text(errors="replace") if path.exists() else ""
    return [("control", version) if version else "resumed" if reused == "reused" else "refused"
            for version, reused in TLS_LINE.findall(text)]


def clear_logs(folder):
    for name in ("commands.log", "tls.log"):
        path = pathlib.Path(folder) / name
        if path.exists():
            path.write_bytes(b"")


if __name__ == "__main__":
    out = pathlib.Path(sys.argv[1]).resolve()
    tls = Tls(*sys.argv[3:6]) if len(sys.argv) > 3 else None
    print(shlex.join(write_config(out, int(sys.argv[2]), free_port_range(10), out / "root", tls)))

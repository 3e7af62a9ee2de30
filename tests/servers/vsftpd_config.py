"""A throwaway vsftpd for the tests and the benchmark: its configuration and its command log.

One standalone vsftpd in the foreground on a loopback port, running as the user who starts it
(so it needs no system account and works for root and others alike). Anonymous logins without a
password may store, overwrite, delete and create folders under the root folder; there is no
chroot, so the login folder that PWD answers is the root folder's absolute path. Active mode is
allowed (data connections from any local port), passive mode uses the given port range. Every
command received is logged to FOLDER/vsftpd.log, one line each, before vsftpd answers it.

With TLS, every login and every data connection must be encrypted ("AUTH TLS" first, or TLS from
the first byte when implicit), data connections must reuse the control connection's TLS session
(vsftpd's default), and any TLS version OpenSSL offers may be chosen, 1.3 included.

Usage: vsftpd_config.py FOLDER PORT [explicit|implicit CERTIFICATE KEY]
       (writes FOLDER/vsftpd.conf with its root at FOLDER/root and passive ports found free next
       to each other, and prints the command line that runs it in the foreground)
"""
import pathlib
import random
import re
import shlex
import shutil
import socket
import sys

from ports import reserve_all

CONFIG = """\
listen=YES
listen_address={listen}
listen_port={port}
background=NO
run_as_launching_user=YES
seccomp_sandbox=NO
secure_chroot_dir={empty}
anonymous_enable=YES
local_enable=NO
no_anon_password=YES
anon_root={root}
write_enable=YES
anon_upload_enable=YES
anon_mkdir_write_enable=YES
anon_other_write_enable=YES
anon_world_readable_only=NO
anon_umask=022
port_enable=YES
connect_from_port_20=NO
pasv_enable=YES
pasv_min_port={passive_min}
pasv_max_port={passive_max}
max_clients=0
max_per_ip=0
syslog_enable=NO
xferlog_enable=YES
dual_log_enable=NO
log_ftp_protocol=YES
vsftpd_log_file={log}
"""

TLS_CONFIG = """\
ssl_enable=YES
implicit_ssl={implicit}
allow_anon_ssl=YES
force_anon_logins_ssl=YES
force_anon_data_ssl=YES
require_ssl_reuse=YES
debug_ssl=YES
ssl_ciphers=HIGH
rsa_cert_file={certificate}
rsa_private_key_file={key}
"""

COMMAND_LINE = re.compile(r'FTP command: Client "[^"]*", "(.*)"$')


def find_vsftpd():
    """vsftpd's path, or None; it lives in /usr/sbin, which a user's PATH may lack."""
    return shutil.which("vsftpd") or shutil.which("vsftpd", path="/usr/sbin:/usr/local/sbin")


def free_port_range(count, first=20000, last=32000):
    """(lowest, highest) of `count` consecutive loopback ports that nothing listens on now.

    The ports lie below Linux's usual ephemeral range (32768 and up), and the search starts at a
    random place. A passive port is only taken while a transfer uses it, so a range found free
    may be found free again by a server started side by side: the range is reserved for this
    process as well (ports.py)."""
    bases = list(range(first, last - count, count))
    random.shuffle(bases)
    for base in bases:
        sockets = []
        try:
            for port in range(base, base + count):
                s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
                sockets.append(s)
                s.bind(("127.0.0.1", port))
            if reserve_all(range(base, base + count)):
                return base, base + count - 1
        except OSError:
            continue
        finally:
            for s in sockets:
                s.close()
    raise RuntimeError(f"no {count} consecutive free ports between {first} and {last}")


class Tls:
    """TLS for vsftpd: "explicit" or "implicit", and the certificate and key files."""

    def __init__(self, mode, certificate, key):
        if mode not in ("explicit", "implicit"):
            raise ValueError(f"TLS mode {mode!r}: explicit or implicit expected")
        self.mode, self.certificate, self.key = mode, certificate, key

    def config(self):
        return TLS_CONFIG.format(implicit="YES" if self.mode == "implicit" else "NO",
                                 certificate=pathlib.Path(self.certificate).resolve(),
                                 key=pathlib.Path(self.key).resolve())


def write_config(folder, port, passive_ports, root, tls=None, listen="127.0.0.1",
                 passive_address=None):
    """Writes folder/vsftpd.conf for the control port, the (lowest, highest) passive ports, the
    root folder (made if missing) and TLS (a Tls, or None for plain FTP); returns the command
    line that runs vsftpd with it. It listens on the address listen; passive_address, when
    given, is the address its passive replies announce instead of its own (a proxy's in front
    of it)."""
    folder = pathlib.Path(folder)
    empty = folder / "empty"
    empty.mkdir(parents=True, exist_ok=True)
    pathlib.Path(root).mkdir(parents=True, exist_ok=True)
    config = folder / "vsftpd.conf"
    config.write_text(CONFIG.format(port=port, empty=empty, root=pathlib.Path(root).resolve(),
                                    passive_min=passive_ports[0], passive_max=passive_ports[1],
                                    log=log_path(folder), listen=listen)
                      + (tls.config() if tls else "")
                      + (f"pasv_address={passive_address}\npasv_addr_resolve=NO\n"
                         if passive_address else ""))
    # vsftpd reports a failure to start on descriptor 0, which is the control connection when
    # inetd starts it; pointing that at standard output lets the caller see why it stopped.
    return ["/bin/sh", "-c", 'exec "$0" "$1" 0>&1', find_vsftpd() or "vsftpd", str(config)]


def log_path(folder):
    return pathlib.Path(folder) / "vsftpd.log"


def command_lines(folder):
    """The commands vsftpd received, in order ("USER anonymous", "PWD", "CWD /x", ...)."""
    path = log_path(folder)
    text = path.read_text(errors="replace") if path.exists() else ""
    return [m.group(1) for m in map(COMMAND_LINE.search, text.splitlines()) if m]


if __name__ == "__main__":
    out = pathlib.Path(sys.argv[1]).resolve()
    tls = Tls(*sys.argv[3:6]) if len(sys.argv) > 3 else None
    print(shlex.join(write_config(out, int(sys.argv[2]), free_port_range(10), out / "root", tls)))

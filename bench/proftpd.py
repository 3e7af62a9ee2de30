"""ProFTPD for the benchmarks, unpacked from Debian's packages into a cache folder and run from
there on a loopback port with a configuration of its own; never installed (Debian's proftpd-core
conflicts with vsftpd, which the tests need).

The packages come with `apt-get download` and open with `dpkg -x`: proftpd-core and the
libraries it links that a Debian system without it lacks, which the server finds through
LD_LIBRARY_PATH. One user, BENCH_USER, logs in with BENCH_PASSWORD from a password file of the
server's own, with the ids of whoever runs the benchmark (root's too: RootLogin); its files land
in the server's root folder.
"""
import os
import pathlib
import subprocess
import sys

from bench_core import LoopbackServer
from ports import free_port
import vsftpd_config

PACKAGES = ["proftpd-core", "libhiredis0.14", "libmemcached11", "libmemcachedutil2",
            "libhashkit2", "libpcre2-posix3"]
BENCH_USER = "bench"
BENCH_PASSWORD = "bench-secret"

CONFIG = """\
ServerType standalone
DefaultServer on
ServerIdent on "ready"
DefaultAddress 127.0.0.1
SocketBindTight on
Port {port}
PassivePorts {passive_low} {passive_high}
UseIPv6 off
UseReverseDNS off
PidFile {folder}/proftpd.pid
ScoreboardFile {folder}/proftpd.scoreboard
DelayTable none
WtmpLog off
SystemLog {folder}/proftpd.log
TransferLog none
RootLogin on
AuthOrder mod_auth_file.c
AuthUserFile {folder}/passwd
AuthGroupFile {folder}/group
RequireValidShell off
UseFtpUsers off
MaxInstances 50
<Directory />
  AllowOverwrite on
</Directory>
"""


def unpack(cache):
    """The proftpd binary under cache, downloading and unpacking the packages the first time."""
    cache = pathlib.Path(cache)
    root = cache / "root"
    binary = root / "usr" / "sbin" / "proftpd"
    if binary.is_file():
        return binary
    downloads = cache / "debs"
    downloads.mkdir(parents=True, exist_ok=True)
    fetched = subprocess.run(["apt-get", "download", *PACKAGES], cwd=downloads,
                             capture_output=True, text=True)
    if fetched.returncode != 0:
        sys.exit(f"apt-get download {' '.join(PACKAGES)} failed (apt-get update may be "
                 f"needed):\n{fetched.stderr}")
    for package in sorted(downloads.glob("*.deb")):
        subprocess.run(["dpkg", "-x", str(package), str(root)], check=True)
    if not binary.is_file():
        sys.exit(f"the unpacked packages hold no {binary}")
    return binary


def library_path(binary):
    return str(binary.parent.parent / "lib" / "x86_64-linux-gnu")


class Proftpd(LoopbackServer):
    """ProFTPD on 127.0.0.1:.port, BENCH_USER's files in .root, with passive_ports passive
    ports; the packages are unpacked into cache."""

    login = (BENCH_USER, BENCH_PASSWORD)

    def __init__(self, folder, cache, name="proftpd", passive_ports=10):
        binary = unpack(cache)
        super().__init__(name, folder, folder / "root")
        self.root.mkdir(parents=True)
        uid, gid = os.getuid(), os.getgid()
        self.port = free_port()
        low, high = vsftpd_config.free_port_range(passive_ports)
        hashed = subprocess.run(["openssl", "passwd", "-6", BENCH_PASSWORD], check=True,
                                capture_output=True, text=True).stdout.strip()
        # ProFTPD refuses a password file that others may read.
        passwd = folder / "passwd"
        passwd.touch(mode=0o600)
        passwd.write_text(f"{BENCH_USER}:{hashed}:{uid}:{gid}::{self.root}:/bin/sh\n")
        (folder / "group").write_text(f"{BENCH_USER}:x:{gid}:\n")
        config = folder / "proftpd.conf"
        config.write_text(CONFIG.format(port=self.port, passive_low=low, passive_high=high,
                                        folder=folder))
        environment = dict(os.environ, LD_LIBRARY_PATH=library_path(binary))
        self.start([str(binary), "--nodaemon", "--config", str(config)], self.port,
                   env=environment)

    def clear_log(self):
        pass  # the server logs no commands

    def url(self, path):
        return f"ftp://127.0.0.1:{self.port}{path}"

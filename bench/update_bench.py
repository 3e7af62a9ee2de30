"""What /update saves on a second run: 2,000 files of 4 KiB in 20 folders sent to nginx,
vsftpd and sshd on loopback, first in full, then again with /update over the unchanged tree,
and for sendrix in full once more over the stored tree; with lftp's `mirror -R --only-newer` as
a peer on vsftpd (its first run is the full one). It prints the wall time of each run, the files
the server stored in the second run (from its log, or for sshd from the stored files' inode and
modification time) and the time of the second run against the full runs.

Usage: update_bench.py SENDRIX_BINARY
"""
import pathlib
import shutil
import subprocess
import sys
import tempfile

import bench_core
from ftp_bench import LFTP_SETTINGS, Vsftpd
from http_bench import Nginx
from sftp_bench import Sshd
import vsftpd_config


def stamps(folder):
    return {p: (p.stat().st_ino, p.stat().st_mtime_ns) for p in folder.rglob("*") if p.is_file()}


def timed(command, folder):
    with open("/dev/null", "wb") as stdout:
        wall, _, _ = bench_core.measure(command, stdout, folder / "usage.txt")
    return wall


def stores_in(server):
    """The stores the server's log holds since it was last emptied."""
    if isinstance(server, Nginx):
        log = server.folder / "access.log"
        return sum(line.startswith(b"PUT ") for line in log.read_bytes().splitlines())
    return sum(line.startswith("STOR ") for line in vsftpd_config.command_lines(server.folder))


def measure_sendrix(name, server, command, stored, folder):
    server.clear()
    full = timed(command, folder)
    before = stamps(stored)
    server.clear_log()
    second = timed([*command, "/update"], folder)
    if isinstance(server, Sshd):
        after = stamps(stored)
        sent = sum(1 for path, stamp in after.items() if before.get(path) != stamp)
    else:
        sent = stores_in(server)
    again = timed(command, folder)
    return (name, full, second, again, sent)


def main():
    sendrix, _ = bench_core.command_line(__doc__, 1)
    rows = []
    with tempfile.TemporaryDirectory(prefix="sendrix-update-bench-") as temp:
        folder = pathlib.Path(temp)
        tree = bench_core.make_tree(folder / "tree", bench_core.FOLDERS,
                                    bench_core.FILES_PER_FOLDER, bench_core.SMALL_SIZE, 2)
        nginx = Nginx(folder / "nginx")
        try:
            rows.append(measure_sendrix("sendrix, nginx", nginx,
                                        [sendrix, str(tree), nginx.url("/many/"), "/subdir",
                                         "/display:silent"], nginx.root, folder))
        finally:
            nginx.stop()
        vsftpd = Vsftpd(folder / "vsftpd")
        try:
            rows.append(measure_sendrix("sendrix, vsftpd", vsftpd,
                                        [sendrix, str(tree), vsftpd.url("/many/"), "/subdir",
                                         "/validate", "/passive", "/display:silent"],
                                        vsftpd.root, folder))
            if shutil.which("lftp"):
                mirror = ["lftp", "--norc", "-c",
                          f"{LFTP_SETTINGS}; set ftp:passive-mode on; open {vsftpd.url('')}; "
                          f"mirror -R --only-newer {tree} /many"]
                vsftpd.clear()
                full = timed(mirror, folder)
                vsftpd.clear_log()
                second = timed(mirror, folder)
                rows.append(("lftp --only-newer", full, second, None, stores_in(vsftpd)))
        finally:
            vsftpd.stop()
        sshd = Sshd(folder / "sshd")
        try:
            bench_core.cool_down()
            rows.append(measure_sendrix("sendrix, sshd", sshd, sshd.with_home(
                [sendrix, str(tree), sshd.url("/many/"), f"/key:{sshd.key}", "/subdir",
                 "/validate", "/display:silent"]), sshd.root, folder))
        finally:
            sshd.stop()

    print(f"/update over an unchanged tree of {bench_core.SMALL_COUNT} files of "
          f"{bench_core.SMALL_SIZE} bytes on loopback\n")
    print(f"{'run':<20} {'full s':>7} {'again s':>8} {'update s':>9} {'stored':>7} "
          f"{'update/full':>12} {'update/again':>13}")
    for name, full, second, again, sent in rows:
        shown = f"{again:8.2f}" if again else f"{'-':>8}"
        ratio = f"{second / again:13.2f}" if again else f"{'-':>13}"
        print(f"{name:<20} {full:7.2f} {shown} {second:9.2f} {sent:7} {second / full:12.2f} "
              f"{ratio}")
    print()


if __name__ == "__main__":
    main()

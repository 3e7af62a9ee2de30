"""Many small files over a link with latency, and with several at once: sendrix's /parallel next
to curl -Z and lftp mirror -P, through a user-space delay line (bench/delay_line.py, 25 ms each
way, a 50 ms round trip) and on plain loopback.

HTTP goes through the delay line to nginx. For FTP, vsftpd listens on 127.0.0.2 and announces
127.0.0.1 in its passive replies; the delay line listens on 127.0.0.1 on the control port and on
every passive port, so the data connections are delayed too (passive mode only: active mode
through a proxy needs more than it is worth). Every upload is checked byte for byte on the
server; the median of the repeats is shown in files per second with peak RSS, and each target
as the ratio of the peer's time to sendrix's.

Usage: latency_bench.py SENDRIX_BINARY [REPEATS]
"""
import dataclasses
import pathlib
import statistics
import subprocess
import sys
import tempfile

import bench_core
import ftp_bench
import http_bench
from bench_core import LoopbackServer, Run
from ports import free_ports

HERE = pathlib.Path(__file__).resolve().parent
DELAY_MS = 25
# Passive ports below the ephemeral range (32768 and up), so clients' own ports never take them.
PASSIVE_PORTS = 100
# name: (folders, files in each), 4 KiB each
TREES = {"2000 x 4 KiB": (20, 100), "400 x 4 KiB": (8, 50)}
FILE_SIZE = 4096
# lftp with no retries, in passive mode. "lftp" runs mirror -R as it comes, which sets each
# file's time stamp and permissions after its store (SITE UTIME, SITE CHMOD: two more round trips
# a file); "lftp same work" turns those off, so that it does what sendrix does: folders and
# stores.
LFTP_SETTINGS = "set cmd:fail-exit yes; set net:max-retries 1; set ftp:passive-mode on"
LFTP_SAME_WORK = "set ftp:use-site-utime off; set ftp:use-site-utime2 off"
# Loopback runs take a fraction of a second, so their medians are taken over more repeats.
LOOPBACK_REPEATS = 5
RSS_LIMIT_MIB = 64
# Only passive FTP and HTTP here: no run listens on a port of its own, so the many ports in
# TIME_WAIT that a loaded machine holds matter far less than to the active-mode benchmark.
TIME_WAIT_LIMIT = 20000


def make_tree(folder, folders, files):
    return bench_core.make_tree(folder, folders, files, FILE_SIZE, folders * 1000 + files)


class DelayLine:
    """bench/delay_line.py in front of servers, mapping 127.0.0.1 ports to their targets."""

    def __init__(self, maps):
        arguments = [a for m in maps for a in ("--map", m)]
        self.process = subprocess.Popen(
            [sys.executable, str(HERE / "delay_line.py"), "--delay-ms", str(DELAY_MS),
             *arguments], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE)
        if self.process.stdout.readline().strip() != b"ready":
            sys.exit("the delay line did not start")

    def stop(self):
        self.process.terminate()
        self.process.wait()


class DelayedVsftpd(ftp_bench.Vsftpd):
    """vsftpd on 127.0.0.2 announcing 127.0.0.1, reached through the delay line on .port."""

    def __init__(self, folder):
        super().__init__(folder, name="vsftpd-delayed", passive_ports=PASSIVE_PORTS,
                         listen="127.0.0.2", passive_address="127.0.0.1")
        low, high = self.passive_range
        self.maps = [f"127.0.0.1:{self.port}=127.0.0.2:{self.port}",
                     f"127.0.0.1:{low}-{high}=127.0.0.2:{low}-{high}"]


def curl_config(path, tree, base_url):
    with open(path, "w") as f:
        for file in sorted(tree.rglob("*.dat")):
            f.write(f'upload-file = "{file}"\nurl = "{base_url}{file.relative_to(tree)}"\n'
                    'output = "/dev/null"\n')
    return path


def lftp_mirror(server, tree, workers, same_work=False):
    settings = f"{LFTP_SETTINGS}; {LFTP_SAME_WORK}" if same_work else LFTP_SETTINGS
    extra = " --no-perms" if same_work else ""
    return ["lftp", "--norc", "-c", f"{settings}; open {server.url('')}; "
            f"mirror -R{extra} -P {workers} {tree} many"]


@dataclasses.dataclass
class Case:
    """One command of the benchmark, the server it stores to, and the files it sends."""
    link: str
    run: Run
    server: LoopbackServer
    files: int


@dataclasses.dataclass
class Target:
    """sendrix's speed-up over a peer that must reach at least `least`."""
    what: str
    sendrix: tuple
    peer: tuple
    least: float


def cases_and_targets(sendrix, trees, folder, nginx, delayed_http_port, delayed_ftp, ftp):
    big, small = trees["2000 x 4 KiB"], trees["400 x 4 KiB"]
    many = {nginx: nginx.root / "many", delayed_ftp: delayed_ftp.root / "many",
            ftp: ftp.root / "many"}
    delayed_http = f"http://127.0.0.1:{delayed_http_port}/many/"
    loop_http = nginx.url("/many/")
    configs = {name: curl_config(folder / f"{name}.curl", tree, url)
               for name, tree, url in [("delayed-big", big, delayed_http),
                                       ("delayed-small", small, delayed_http),
                                       ("loop-big", big, loop_http)]}
    ftp_switches = ["/subdir", "/validate", "/passive", "/display:silent"]
    http_switches = ["/subdir", "/display:silent"]
    rows = [
        # link, tool, command, server, tree
        ("delay", "sendrix http /parallel:8",
         [sendrix, str(big), delayed_http, *http_switches, "/parallel:8"], nginx, big),
        ("delay", "curl -Z 8 http",
         ["curl", "-sS", "-Z", "--parallel-max", "8", "-K", str(configs["delayed-big"])], nginx,
         big),
        ("delay", "sendrix ftp /parallel:8",
         [sendrix, str(big), delayed_ftp.url("/many/"), *ftp_switches, "/parallel:8"],
         delayed_ftp, big),
        ("delay", "lftp -P 8", lftp_mirror(delayed_ftp, big, 8), delayed_ftp, big),
        ("delay", "lftp -P 8 same work", lftp_mirror(delayed_ftp, big, 8, True), delayed_ftp,
         big),
        ("delay", "sendrix http serial", [sendrix, str(small), delayed_http, *http_switches],
         nginx, small),
        ("delay", "curl -K http", ["curl", "-sS", "-K", str(configs["delayed-small"])], nginx,
         small),
        ("delay", "sendrix ftp serial",
         [sendrix, str(small), delayed_ftp.url("/many/"), *ftp_switches], delayed_ftp, small),
        ("delay", "lftp -P 1", lftp_mirror(delayed_ftp, small, 1), delayed_ftp, small),
        ("delay", "lftp -P 1 same work", lftp_mirror(delayed_ftp, small, 1, True), delayed_ftp,
         small),
        ("loopback", "sendrix http /parallel:8",
         [sendrix, str(big), loop_http, *http_switches, "/parallel:8"], nginx, big),
        ("loopback", "curl -Z 8 http",
         ["curl", "-sS", "-Z", "--parallel-max", "8", "-K", str(configs["loop-big"])], nginx,
         big),
        ("loopback", "sendrix ftp /parallel:4",
         [sendrix, str(big), ftp.url("/many/"), *ftp_switches, "/parallel:4"], ftp, big),
        ("loopback", "lftp -P 4", lftp_mirror(ftp, big, 4), ftp, big),
        ("loopback", "lftp -P 4 same work", lftp_mirror(ftp, big, 4, True), ftp, big),
        ("loopback", "sendrix http /parallel:32",
         [sendrix, str(big), loop_http, *http_switches, "/parallel:32"], nginx, big),
    ]
    cases = [Case(link, Run(link, tool, command, False, tree, many[server]), server,
                  sum(1 for _ in tree.rglob("*.dat")))
             for link, tool, command, server, tree in rows]
    targets = [
        Target("delay line, HTTP, /parallel:8 vs curl -Z --parallel-max 8 -K",
               ("delay", "sendrix http /parallel:8"), ("delay", "curl -Z 8 http"), 1.8),
        Target("delay line, FTP passive, /parallel:8 vs lftp mirror -R -P 8",
               ("delay", "sendrix ftp /parallel:8"), ("delay", "lftp -P 8"), 2.0),
        Target("  the same, lftp without SITE UTIME and CHMOD",
               ("delay", "sendrix ftp /parallel:8"), ("delay", "lftp -P 8 same work"), 2.0),
        Target("loopback, FTP passive, /parallel:4 vs lftp mirror -R -P 4",
               ("loopback", "sendrix ftp /parallel:4"), ("loopback", "lftp -P 4"), 1.5),
        Target("  the same, lftp without SITE UTIME and CHMOD",
               ("loopback", "sendrix ftp /parallel:4"), ("loopback", "lftp -P 4 same work"),
               1.5),
        Target("loopback, HTTP, /parallel:8 vs curl -Z --parallel-max 8 -K",
               ("loopback", "sendrix http /parallel:8"), ("loopback", "curl -Z 8 http"), 1.0),
        Target("delay line, HTTP, serial vs curl -K",
               ("delay", "sendrix http serial"), ("delay", "curl -K http"), 1.5),
        Target("delay line, FTP passive, serial vs lftp mirror -R",
               ("delay", "sendrix ftp serial"), ("delay", "lftp -P 1"), 1.5),
        Target("  the same, lftp without SITE UTIME and CHMOD",
               ("delay", "sendrix ftp serial"), ("delay", "lftp -P 1 same work"), 1.5),
    ]
    return cases, targets


def medians(cases, repeats, folder):
    """Every case `repeats` times on an emptied server, checked each time; median wall time and
    the highest peak RSS, keyed by (link, tool). The rounds start one case further on each time,
    so that what a run leaves behind (TIME_WAIT ports) falls on every tool alike."""
    walls, rss = {}, {}
    for round_number in range(repeats * LOOPBACK_REPEATS):
        start = round_number % len(cases)
        for case in cases[start:] + cases[:start]:
            if case.link != "loopback" and round_number >= repeats:
                continue
            key = (case.link, case.run.tool)
            print(f"round {round_number + 1}: {key}", file=sys.stderr, flush=True)
            bench_core.cool_down(TIME_WAIT_LIMIT)
            case.server.clear()
            with open("/dev/null", "wb") as stdout:
                wall, _, peak = bench_core.measure(case.run.command, stdout, folder / "usage.txt")
            bench_core.check_stored(case.run)
            walls.setdefault(key, []).append(wall)
            rss[key] = max(rss.get(key, 0), peak)
    return {key: statistics.median(times) for key, times in walls.items()}, rss


def main():
    sendrix, repeats = bench_core.command_line(__doc__, 3)
    servers, delay_line = [], None
    with tempfile.TemporaryDirectory(prefix="sendrix-latency-") as temp:
        folder = pathlib.Path(temp)
        trees = {name: make_tree(folder / "trees" / name.split()[0], *shape)
                 for name, shape in TREES.items()}
        try:
            nginx = http_bench.Nginx(folder / "nginx")
            servers.append(nginx)
            (folder / "vsftpd-delayed").mkdir()
            delayed_ftp = DelayedVsftpd(folder / "vsftpd-delayed")
            servers.append(delayed_ftp)
            (folder / "vsftpd").mkdir()
            ftp = ftp_bench.Vsftpd(folder / "vsftpd")
            servers.append(ftp)
            delayed_http_port = free_ports(1)[0]
            delay_line = DelayLine([f"127.0.0.1:{delayed_http_port}=127.0.0.1:{nginx.port}",
                                    *delayed_ftp.maps])
            cases, targets = cases_and_targets(sendrix, trees, folder, nginx, delayed_http_port,
                                               delayed_ftp, ftp)
            wall, rss = medians(cases, repeats, folder)
        finally:
            if delay_line:
                delay_line.stop()
            for server in servers:
                server.stop()
    print(f"Small files over a {2 * DELAY_MS} ms round trip (delay line) and on loopback; "
          f"median of {repeats} runs, of {repeats * LOOPBACK_REPEATS} on loopback\n")
    print(f"{'link':<9} {'tool':<26} {'files':>5} {'wall s':>8} {'files/s':>9} {'peak RSS':>10}")
    for case in cases:
        key = (case.link, case.run.tool)
        print(f"{case.link:<9} {case.run.tool:<26} {case.files:5} {wall[key]:8.2f} "
              f"{case.files / wall[key]:9.1f} {rss[key] / 1024:7.1f} MB")
    print("\nspeed-up of sendrix (the peer's time / sendrix's), with the target")
    for target in targets:
        ratio = wall[target.peer] / wall[target.sendrix]
        verdict = "met" if ratio >= target.least else "MISSED"
        print(f"{target.what:<66} {ratio:5.2f}x  (>= {target.least}x: {verdict})")
    peak = rss[("loopback", "sendrix http /parallel:32")] / 1024
    print(f"{'peak RSS of sendrix at /parallel:32':<66} {peak:5.1f} MB "
          f"(< {RSS_LIMIT_MIB} MiB: {'met' if peak < RSS_LIMIT_MIB else 'MISSED'})")


if __name__ == "__main__":
    main()

"""One stream at its limit: a 1 GiB upload by sendrix next to its peers on loopback, and the
loopback's own single-stream limit (iperf3) as the ceiling.

HTTP and HTTPS go to nginx (PUT, reading bodies 1 MiB at a time), FTP to vsftpd and to ProFTPD
(unpacked from Debian's packages, as the tests' fixture does; active mode for every tool: this libcurl
can lose a second after a passive reply, which curl's tool would pay); all store on tmpfs when
/dev/shm has room, so the disk takes no part. The peers: curl -T for HTTP and HTTPS; curl, lftp
and ncftpput (which sends with sendfile) for FTP.

Beside each row stands the server's CPU time and its share of the wall time: near 1, the server
was busy all along and is the limit of that upload, whatever the client does.

Each round runs every command of a part once, starting one command further on each round, so
that what else the machine does meanwhile (other builds and tests) falls on every tool alike.
The figures are medians over the rounds, and each ratio is the median of its per-round ratios,
so a noisy round moves it little. Every upload is checked byte for byte on the server, and the
default display's stdout against the exact bytes of the tests' model.

Usage: stream_bench.py SENDRIX_BINARY [ROUNDS]   (ROUNDS at least 5; 9 unless told)
"""
import json
import os
import pathlib
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

import bench_core
from bench_core import BIG_SIZE, HERE, LoopbackServer, measure, same_bytes
from ftp_bench import LFTP_SETTINGS, Proftpd, Vsftpd, require_proftpd
from http_bench import Nginx
from ports import free_port

sys.path.insert(0, str(HERE.parent / "tests"))
import conftest  # noqa: E402,F401  (loads before the model, which imports from it)
from recording_server import closing_summary, file_text, http_summary  # noqa: E402

MIN_ROUNDS = 5
TMPFS = pathlib.Path("/dev/shm")
# The source, two stored copies at most, and room to spare.
TMPFS_NEEDED = 4 * BIG_SIZE
MIB = 1024 ** 2
# After an upload the server finishes its session (vsftpd's ends after the client's QUIT) before
# its CPU time is read.
SETTLE_SECONDS = 0.2

# The targets: speed is the peer's wall time over sendrix's (above 1 is faster).
TARGETS = {
    "HTTP PUT silent, speed vs curl": (">=", 1.1),
    "HTTP CPU per GiB vs curl": ("<=", 0.8),
    "HTTP PUT display to a file, speed vs curl": (">=", 1.0),
    "FTP STOR to vsftpd, speed vs the fastest peer": (">=", 1.1),
    "FTP STOR to ProFTPD, speed vs the fastest peer": (">=", 1.1),
    "HTTPS PUT, speed vs curl": (">=", 1.0),
}
RSS_LIMIT_MIB = 16


def work_folder():
    """A fresh folder on tmpfs when it has room, else in the system's temporary folder."""
    usage = shutil.disk_usage(TMPFS) if TMPFS.is_dir() else None
    base = TMPFS if usage and usage.free > TMPFS_NEEDED else None
    return tempfile.TemporaryDirectory(prefix="sendrix-stream-", dir=base)


def make_big(folder):
    path = folder / "big.bin"
    block = random.Random(1).randbytes(MIB)
    with open(path, "wb") as f:
        for _ in range(BIG_SIZE // MIB):
            f.write(block)
    return path


def iperf_ceiling(folder, rounds):
    """The median MB/s of one TCP stream over loopback moving 1 GiB (iperf3), or None."""
    if not shutil.which("iperf3"):
        print("iperf3 not installed (apt-get install iperf3): no ceiling", file=sys.stderr)
        return None
    port = free_port()
    server = LoopbackServer("iperf3", folder, folder)
    server.start(["iperf3", "-s", "-p", str(port)], port)
    rates = []
    try:
        for _ in range(rounds):
            done = subprocess.run(["iperf3", "-c", "127.0.0.1", "-p", str(port), "-n", "1G",
                                   "-J"], capture_output=True, text=True, check=True)
            end = json.loads(done.stdout)["end"]
            rates.append(end["sum_received"]["bits_per_second"] / 8 / MIB)
            time.sleep(0.2)  # the server takes its next test once this one is closed
    finally:
        server.stop()
    return statistics.median(rates)


def server_cpu(server):
    """CPU seconds the server has used so far: its main process and its live children (nginx's
    worker), each with the children it has reaped (vsftpd's sessions)."""
    main = server.process.pid
    children = pathlib.Path(f"/proc/{main}/task/{main}/children").read_text().split()
    total = 0
    for pid in [main, *children]:
        fields = pathlib.Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
        total += sum(int(field) for field in fields[11:15])  # utime stime cutime cstime
    return total / os.sysconf("SC_CLK_TCK")


class Tool:
    """One command of a part: what it runs, where stdout goes, and where the upload lands."""

    def __init__(self, name, command, stored, console=False, env=None):
        self.name, self.command, self.stored, self.console = name, command, stored, console
        self.env = env
        self.output = b""  # stdout of the last run, when it went to a file


def run_rounds(tools, server, big, rounds, folder):
    """{tool name: [(wall, CPU, peak RSS KiB, server CPU)]}, one entry per round."""
    figures = {tool.name: [] for tool in tools}
    console = folder / "console.txt"
    for number in range(rounds):
        print(f"{server.name}: round {number + 1} of {rounds}", file=sys.stderr, flush=True)
        start = number % len(tools)
        for tool in tools[start:] + tools[:start]:
            server.clear()
            before = server_cpu(server)
            command = ["env", *[f"{k}={v}" for k, v in (tool.env or {}).items()], *tool.command]
            with open(console if tool.console else os.devnull, "wb") as stdout:
                wall, cpu, rss = measure(command, stdout, folder / "usage.txt")
            time.sleep(SETTLE_SECONDS)
            served = server_cpu(server) - before
            if not same_bytes(big, tool.stored):
                sys.exit(f"{tool.name}: {tool.stored} differs from {big}")
            figures[tool.name].append((wall, cpu, rss, served))
            if tool.console:
                tool.output = console.read_bytes()
    return figures


def http_tools(sendrix, big, server):
    stored = server.root / "big" / big.name
    url, secure = server.url("/big/"), server.https_url("/big/")
    trust = {"SSL_CERT_FILE": str(server.ca_file)}
    return [
        Tool("sendrix silent", [sendrix, str(big), url, "/display:silent"], stored),
        Tool("sendrix display", [sendrix, str(big), url], stored, console=True),
        Tool("curl", ["curl", "-sS", "-o", "/dev/null", "-T", str(big), url], stored),
        Tool("sendrix https", [sendrix, str(big), secure, "/display:silent"], stored, env=trust),
        Tool("curl https", ["curl", "-sS", "-o", "/dev/null", "--cacert", str(server.ca_file),
                            "-T", str(big), secure], stored),
    ]


def ftp_tools(sendrix, big, server):
    """The FTP commands; each logs in as server.login (user, password) when it has one, else
    anonymously."""
    stored = server.root / "big" / big.name
    url = server.url("/big/")
    user, password = server.login or (None, None)
    login = [user, password] if user else []
    curl_login = ["-u", f"{user}:{password}"] if user else []
    lftp_login = f"-u {user},{password} " if user else ""
    ncftp_login = ["-u", user, "-p", password] if user else []
    lftp = ["lftp", "--norc", "-c", f"{LFTP_SETTINGS}; set ftp:passive-mode off; "
            f"open {lftp_login}{server.url('')}; mkdir -p -f big; put -O big {big}"]
    return [
        Tool("sendrix", [sendrix, str(big), url, *login, "/validate", "/display:silent"],
             stored),
        Tool("curl", ["curl", "-sS", *curl_login, "--ftp-create-dirs", "--ftp-port", "-", "-T",
                      str(big), url], stored),
        Tool("lftp", lftp, stored),
        Tool("ncftpput", ["ncftpput", "-E", "-m", "-V", *ncftp_login, "-P", str(server.port),
                          "127.0.0.1", "big", str(big)], stored),
    ]


def median(values):
    return statistics.median(values)


def per_round(figures, numerator, denominator, index=0):
    """The median over the rounds of numerator's figure over denominator's (index 0 wall, 1
    CPU); denominator may name several tools, of which each round takes the smallest."""
    names = [denominator] if isinstance(denominator, str) else denominator
    ratios = [a[index] / min(figures[n][r][index] for n in names)
              for r, a in enumerate(figures[numerator])]
    return median(ratios)


def fastest_peer(ftp):
    """The median over the rounds of the fastest FTP peer's wall time over sendrix's."""
    peers = ("curl", "lftp", "ncftpput")
    return median(min(ftp[p][r][0] for p in peers) / own[0] for r, own in enumerate(ftp["sendrix"]))


def print_part(title, figures, ceiling):
    print(f"{title}\n")
    print(f"{'tool':<16} {'wall s':>7} {'MB/s':>7} {'CPU s':>6} {'CPU s/GiB':>9} "
          f"{'peak RSS':>9} {'server CPU s':>12} {'server busy':>11} {'of iperf3':>9}")
    for name, rows in figures.items():
        wall, cpu = median(r[0] for r in rows), median(r[1] for r in rows)
        rss = max(r[2] for r in rows) / 1024
        served = median(r[3] for r in rows)
        busy = median(r[3] / r[0] for r in rows)
        rate = BIG_SIZE / MIB / wall
        share = f"{rate / ceiling:9.2f}" if ceiling else f"{'-':>9}"
        print(f"{name:<16} {wall:7.3f} {rate:7.0f} {cpu:6.2f} {cpu * 2 ** 30 / BIG_SIZE:9.2f} "
              f"{rss:6.1f} MB {served:12.2f} {busy:11.2f} {share}")
    print()


def verdict(name, value):
    sense, target = TARGETS[name]
    met = value >= target if sense == ">=" else value <= target
    return f"{name:<44} {value:6.2f}   target {sense} {target:<4} {'met' if met else 'MISSED'}"


def main():
    sendrix, rounds = bench_core.command_line(__doc__, 9)
    if rounds < MIN_ROUNDS:
        sys.exit(f"at least {MIN_ROUNDS} rounds, for medians that mean something")
    for program, package in (("curl", "curl"), ("lftp", "lftp"), ("ncftpput", "ncftp")):
        if not shutil.which(program):
            sys.exit(f"{program} not installed: apt-get install {package}")
    require_proftpd()  # before any round, so that a failed download costs none
    with work_folder() as temp:
        folder = pathlib.Path(temp)
        print(f"working in {folder}", file=sys.stderr)
        big = make_big(folder)
        ceiling = iperf_ceiling(folder, 3)
        nginx = Nginx(folder / "nginx", body_buffer="1m")
        try:
            tools = http_tools(sendrix, big, nginx)
            http = run_rounds(tools, nginx, big, rounds, folder)
            display = next(t for t in tools if t.console).output
            expected = (http_summary(nginx.port) + file_text(big.name, BIG_SIZE)
                        + closing_summary(BIG_SIZE, 1, 0))
        finally:
            nginx.stop()
        ftp = {}
        for server in (lambda: Vsftpd(folder / "vsftpd"),
                       lambda: Proftpd(folder / "proftpd")):
            started = server()
            try:
                ftp[started.name] = run_rounds(ftp_tools(sendrix, big, started), started, big,
                                               rounds, folder)
            finally:
                started.stop()

    print(f"1 GiB uploads on loopback, medians of {rounds} interleaved rounds "
          f"(CPU and RSS from {'/usr/bin/time' if bench_core.TIME else 'wait4'})\n")
    if ceiling:
        print(f"ceiling: one TCP stream over loopback (iperf3, 1 GiB) {ceiling:.0f} MB/s\n")
    print_part("HTTP and HTTPS PUT to nginx (1 MiB body buffer)", http, ceiling)
    print_part("FTP STOR to vsftpd, active mode", ftp["vsftpd"], ceiling)
    print_part("FTP STOR to ProFTPD, active mode", ftp["proftpd"], ceiling)
    print("ratios (medians of the per-round ratios)\n")
    lines = [
        verdict("HTTP PUT silent, speed vs curl", per_round(http, "curl", "sendrix silent")),
        verdict("HTTP CPU per GiB vs curl", per_round(http, "sendrix silent", "curl", 1)),
        verdict("HTTP PUT display to a file, speed vs curl",
                per_round(http, "curl", "sendrix display")),
        verdict("FTP STOR to vsftpd, speed vs the fastest peer", fastest_peer(ftp["vsftpd"])),
        verdict("FTP STOR to ProFTPD, speed vs the fastest peer", fastest_peer(ftp["proftpd"])),
        verdict("HTTPS PUT, speed vs curl", per_round(http, "curl https", "sendrix https")),
    ]
    print("\n".join(lines))
    for server, figures in ftp.items():
        for peer in ("curl", "lftp", "ncftpput"):
            print(f"  FTP STOR to {server:<8} vs {peer:<9} speed "
                  f"{per_round(figures, peer, 'sendrix'):5.2f}, "
                  f"CPU {per_round(figures, 'sendrix', peer, 1):5.2f}")
    rss = max(r[2] for f in (http, *ftp.values()) for name, rows in f.items()
              if name.startswith("sendrix") for r in rows) / 1024
    print(f"{'peak RSS of sendrix, MiB':<44} {rss:6.1f}   target < {RSS_LIMIT_MIB:<4} "
          f"{'met' if rss < RSS_LIMIT_MIB else 'MISSED'}")
    same = display == expected
    print(f"default display's stdout: {len(display)} bytes, "
          f"{'the model exactly' if same else 'DIFFERENT from the model'}")
    if not same:
        sys.exit(1)


if __name__ == "__main__":
    main()

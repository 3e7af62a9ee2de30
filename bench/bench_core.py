"""What every part of the upload benchmark shares.

The two workloads, a server process on loopback, running one upload command and taking its wall
time, CPU seconds and peak RSS, the check that the server holds exactly what was sent, the
fastest of a number of repeats, and the printed table with the ratios of sendrix to each peer.
"""
import dataclasses
import os
import pathlib
import random
import shutil
import signal
import subprocess
import sys
import time

HERE = pathlib.Path(__file__).resolve().parent
# The test servers' configuration writers serve the benchmark's servers too.
sys.path.insert(0, str(HERE.parent / "tests" / "servers"))
from ports import wait_until_accepting  # noqa: E402

BIG = "1 GiB file"
MANY = "2000 x 4 KiB"
BIG_SIZE = 1024 ** 3
SMALL_SIZE = 4096
FOLDERS = 20
FILES_PER_FOLDER = 100
SMALL_COUNT = FOLDERS * FILES_PER_FOLDER

STARTUP_LIMIT_SECONDS = 15

# Every FTP data connection leaves a port in TIME_WAIT for a minute. Past a few thousand of them
# finding a free port costs seconds and can fail outright, so a run starts only once fewer are
# left (waiting at most the minute they take to expire).
TIME_WAIT_LIMIT = 6000
COOL_DOWN_SECONDS = 65

# A process forked from this interpreter starts out with the interpreter's resident set, which
# its own peak RSS then includes; /usr/bin/time forks from a small process and reports the
# program's own. Without it, the figures come from wait4 and include that start.
TIME = "/usr/bin/time" if os.access("/usr/bin/time", os.X_OK) else None


@dataclasses.dataclass
class Data:
    """The local side of the workloads: one big file and a tree of small files."""
    big: pathlib.Path
    tree: pathlib.Path


def make_tree(tree, folders, files, size, seed):
    """Fills tree with folders dirNN of files fileNNN.dat each, size random bytes each (the same
    bytes for the same seed); returns tree."""
    rng = random.Random(seed)
    for d in range(folders):
        sub = tree / f"dir{d:02}"
        sub.mkdir(parents=True)
        for n in range(files):
            (sub / f"file{n:03}.dat").write_bytes(rng.randbytes(size))
    return tree


def make_data(folder):
    big = folder / "big.bin"
    block = random.Random(1).randbytes(1 << 20)
    with open(big, "wb") as f:
        for _ in range(BIG_SIZE // len(block)):
            f.write(block)
    return Data(big, make_tree(folder / "tree", FOLDERS, FILES_PER_FOLDER, SMALL_SIZE, 2))


def curl_config(config, tree, server):
    """Writes curl's -K file at config: one upload of every small file of tree to
    server.url("/many/<its path below tree>"), so one curl process sends them all."""
    with open(config, "w") as f:
        for path in sorted(tree.rglob("*.dat")):
            relative = path.relative_to(tree)
            f.write(f'upload-file = "{path}"\nurl = "{server.url(f"/many/{relative}")}"\n')
    return config


@dataclasses.dataclass
class Run:
    """One measured upload: its command, and what the server must hold afterwards."""
    workload: str
    tool: str
    command: list
    console: bool  # stdout to a file (the default display) rather than /dev/null
    source: pathlib.Path  # the big file, or the tree whose files are sent
    stored: pathlib.Path  # the server's folder that receives them


@dataclasses.dataclass
class Measure:
    wall: float
    cpu: float
    rss_kib: int
    requests: int  # requests or commands the server received, as its log tells
    output: int  # bytes written to stdout, when it went to a file


def command_line(usage, default_count):
    """The benchmark's own arguments: the sendrix binary (argv[1], made absolute) and a count
    (argv[2], default_count without it). Without a binary, exits with usage's last line."""
    if len(sys.argv) < 2:
        sys.exit(usage.strip().splitlines()[-1])
    count = int(sys.argv[2]) if len(sys.argv) > 2 else default_count
    return str(pathlib.Path(sys.argv[1]).resolve()), count


def without_proxies():
    return {k: v for k, v in os.environ.items() if not k.lower().endswith("_proxy")}


def measure(command, stdout, usage_file, env=None):
    """Runs command to its end, in env (default: this environment without proxy variables);
    (wall seconds, CPU seconds, peak RSS in KiB) of its own."""
    if TIME:
        command = [TIME, "-f", "%U %S %M", "-o", str(usage_file), *command]
    start = time.monotonic()
    process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=stdout,
                               stderr=subprocess.PIPE, env=env or without_proxies())
    _, status, usage = os.wait4(process.pid, 0)
    wall = time.monotonic() - start
    process.returncode = os.waitstatus_to_exitcode(status)
    errors = process.stderr.read().decode(errors="replace")
    process.stderr.close()
    if process.returncode != 0:
        sys.exit(f"{' '.join(command)}\nexited with {process.returncode}: {errors.strip()}")
    if TIME:
        user, system, rss_kib = usage_file.read_text().split()[-3:]
        return wall, float(user) + float(system), int(rss_kib)
    return wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss


class LoopbackServer:
    """A server process started here and stopped by its PID, storing into .root.

    Subclasses write the configuration, then call start(); they answer how many requests the
    log holds, and empty that log in clear_log()."""

    def __init__(self, name, folder, root):
        self.name, self.folder, self.root = name, folder, root
        self.process = None

    def start(self, command, port, host="127.0.0.1"):
        """Starts command and waits until host:port accepts connections; exits when it does
        not."""
        output_path = self.folder / f"{self.name}.output"
        with open(output_path, "wb") as output:
            self.process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=output,
                                            stderr=subprocess.STDOUT)
        deadline = time.monotonic() + STARTUP_LIMIT_SECONDS
        if not wait_until_accepting(host, port, deadline, lambda: self.process.poll() is None):
            self.stop()
            sys.exit(f"{self.name} did not start on port {port}: "
                     + output_path.read_text(errors="replace"))

    def clear(self):
        shutil.rmtree(self.root)
        self.root.mkdir()
        self.clear_log()

    def stop(self):
        if self.process and self.process.poll() is None:
            os.kill(self.process.pid, signal.SIGTERM)
            self.process.wait()


def same_bytes(a, b, chunk=1 << 20):
    if a.stat().st_size != b.stat().st_size:
        return False
    with open(a, "rb") as fa, open(b, "rb") as fb:
        while True:
            block = fa.read(chunk)
            if block != fb.read(chunk):
                return False
            if not block:
                return True


def files_under(folder):
    return {p.relative_to(folder) for p in folder.rglob("*") if p.is_file()}


def check_stored(run):
    """Exits unless the server holds every file of the run, byte for byte, and nothing else,
    so that a tool that failed cannot look fast."""
    if run.source.is_dir():
        base, expected = run.source, files_under(run.source)
    else:
        base, expected = run.source.parent, {pathlib.Path(run.source.name)}
    stored = files_under(run.stored) if run.stored.is_dir() else set()
    if stored != expected:
        sys.exit(f"{run.tool} ({run.workload}): the server holds {len(stored)} files under "
                 f"{run.stored}, expected the {len(expected)} of {run.source}")
    for relative in sorted(expected):
        if not same_bytes(base / relative, run.stored / relative):
            sys.exit(f"{run.tool} ({run.workload}): {run.stored / relative} differs from "
                     f"{base / relative}")


def ports_in_time_wait():
    """How many TCP sockets of this machine are in TIME_WAIT (state 06 in /proc/net/tcp*)."""
    count = 0
    for table in ("/proc/net/tcp", "/proc/net/tcp6"):
        try:
            with open(table) as f:
                count += sum(1 for line in f if line.split()[3:4] == ["06"])
        except OSError:
            pass
    return count


def cool_down(limit=TIME_WAIT_LIMIT):
    """Waits until at most limit ports are in TIME_WAIT, so that the next run finds free ones."""
    deadline = time.monotonic() + COOL_DOWN_SECONDS
    while ports_in_time_wait() > limit and time.monotonic() < deadline:
        time.sleep(1)


def fastest(runs, server, repeats, folder):
    """Every run `repeats` times on an emptied server, checked each time; the fastest figures,
    keyed by (workload, tool) in the order of `runs`.

    The repeats go round all runs, each round starting one run further on, so that what earlier
    runs leave behind on the machine (ports waiting in TIME_WAIT, say) falls on every tool
    alike rather than on the last one."""
    results = {}
    for round_number in range(repeats):
        start = round_number % len(runs)
        print(f"{server.name}: round {round_number + 1} of {repeats}", file=sys.stderr,
              flush=True)
        for run in runs[start:] + runs[:start]:
            cool_down()
            server.clear()
            console = folder / "console.txt"
            with open(console if run.console else os.devnull, "wb") as stdout:
                figures = measure(run.command, stdout, folder / "usage.txt")
            check_stored(run)
            output = console.stat().st_size if run.console else 0
            best = results.get((run.workload, run.tool))
            if best is None or figures[0] < best.wall:
                results[run.workload, run.tool] = Measure(*figures, server.requests(), output)
    return {(run.workload, run.tool): results[run.workload, run.tool] for run in runs}


def print_table(title, results, repeats):
    print(f"{title} (fastest of {repeats} runs; CPU and RSS from "
          f"{'/usr/bin/time' if TIME else 'wait4'})\n")
    print(f"{'workload':<14} {'tool':<16} {'wall s':>8} {'rate':>14} {'CPU s':>7} "
          f"{'peak RSS':>10} {'requests':>9} {'stdout':>12}")
    for (workload, tool), m in results.items():
        if workload == BIG:
            rate = f"{BIG_SIZE / 2 ** 20 / m.wall:8.0f} MB/s"
        else:
            rate = f"{SMALL_COUNT / m.wall:6.0f} files/s"
        output = f"{m.output:>6} bytes" if m.output else f"{'-':>12}"
        print(f"{workload:<14} {tool:<16} {m.wall:8.3f} {rate:>14} {m.cpu:7.3f} "
              f"{m.rss_kib / 1024:7.1f} MB {m.requests:9} {output}")
    peers = list(dict.fromkeys(tool for _, tool in results if not tool.startswith("sendrix")))
    for peer in peers:
        print(f"\nratios sendrix / {peer} (wall, CPU, peak RSS; below 1 is better for sendrix)")
        for (workload, tool), m in results.items():
            if not tool.startswith("sendrix"):
                continue
            p = results.get((workload, peer))
            if p is None:  # the peer did not run this workload
                continue
            print(f"{workload:<14} {tool:<16} {m.wall / p.wall:6.2f} {m.cpu / p.cpu:6.2f} "
                  f"{m.rss_kib / p.rss_kib:6.2f}")
    print()

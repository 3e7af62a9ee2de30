"""Upload speed of sendrix next to curl, both against one nginx on loopback.

Two workloads: one 1 GiB file, and 2,000 files of 4 KiB in 20 folders. sendrix runs at
/display:silent and at the default display with stdout to a file; curl runs `-T` for the big
file and one process with every upload for the small ones, so both keep one connection. Each
run is repeated and the fastest is shown, with its CPU seconds and peak RSS taken from the
run's own rusage (wait4).

Usage: upload_bench.py SENDRIX_BINARY [REPEATS]
"""
import os
import pathlib
import random
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "tests" / "servers"))

import nginx_config  # noqa: E402
from ports import free_ports  # noqa: E402

BIG_SIZE = 1024 ** 3
SMALL_SIZE = 4096
FOLDERS = 20
FILES_PER_FOLDER = 100

# A process forked from this interpreter starts out with the interpreter's resident set, which
# its own peak RSS then includes; /usr/bin/time forks from a small process and reports the
# program's own. Without it, the figures come from wait4 and include that start.
TIME = "/usr/bin/time" if os.access("/usr/bin/time", os.X_OK) else None


class Measure:
    def __init__(self, wall, cpu, rss_kib):
        self.wall, self.cpu, self.rss_kib = wall, cpu, rss_kib


def measure(command, stdout, usage_file):
    """Runs command to its end; its own wall time, CPU seconds and peak RSS."""
    if TIME:
        command = [TIME, "-f", "%U %S %M", "-o", str(usage_file), *command]
    start = time.monotonic()
    process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=stdout,
                               stderr=subprocess.PIPE, env=without_proxies())
    _, status, usage = os.wait4(process.pid, 0)
    wall = time.monotonic() - start
    process.returncode = os.waitstatus_to_exitcode(status)
    errors = process.stderr.read().decode(errors="replace")
    process.stderr.close()
    if process.returncode != 0:
        sys.exit(f"{command[0]} exited with {process.returncode}: {errors.strip()}")
    if TIME:
        user, system, rss_kib = usage_file.read_text().split()[-3:]
        return Measure(wall, float(user) + float(system), int(rss_kib))
    return Measure(wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss)


def without_proxies():
    return {k: v for k, v in os.environ.items() if not k.lower().endswith("_proxy")}


class Nginx:
    def __init__(self, folder):
        folder.mkdir()
        self.port, tls_port = free_ports(2)
        self.root = folder / "root"
        nginx_config.make_certificates(folder)
        nginx_config.write_config(folder, self.port, tls_port, self.root)
        if not nginx_config.find_nginx():
            sys.exit("nginx not installed: apt-get install nginx-light")
        self.output = open(folder / "nginx.output", "wb")
        self.process = subprocess.Popen(nginx_config.nginx_command(folder),
                                        stdin=subprocess.DEVNULL, stdout=self.output,
                                        stderr=subprocess.STDOUT)
        deadline = time.monotonic() + 15
        while True:
            try:
                socket.create_connection(("127.0.0.1", self.port), timeout=1).close()
                return
            except OSError:
                if self.process.poll() is not None or time.monotonic() > deadline:
                    self.stop()
                    sys.exit("nginx did not start: "
                             + (folder / "nginx.output").read_text(errors="replace"))
                time.sleep(0.05)

    def url(self, path):
        return f"http://127.0.0.1:{self.port}{path}"

    def clear(self):
        shutil.rmtree(self.root)
        self.root.mkdir()

    def stop(self):
        if self.process.poll() is None:
            os.kill(self.process.pid, signal.SIGTERM)
            self.process.wait()
        self.output.close()


def make_data(folder):
    big = folder / "big.bin"
    block = random.Random(1).randbytes(1 << 20)
    with open(big, "wb") as f:
        for _ in range(BIG_SIZE // len(block)):
            f.write(block)
    tree = folder / "tree"
    rng = random.Random(2)
    for d in range(FOLDERS):
        sub = tree / f"dir{d:02}"
        sub.mkdir(parents=True)
        for n in range(FILES_PER_FOLDER):
            (sub / f"file{n:03}.dat").write_bytes(rng.randbytes(SMALL_SIZE))
    return big, tree


def curl_config(folder, tree, nginx):
    config = folder / "curl.config"
    with open(config, "w") as f:
        for path in sorted(tree.rglob("*.dat")):
            relative = path.relative_to(tree)
            f.write(f'upload-file = "{path}"\nurl = "{nginx.url("/many/" + str(relative))}"\n'
                    'output = "/dev/null"\n')
    return config


def check_stored(nginx, path, count, size):
    stored = [p for p in (nginx.root / path).rglob("*") if p.is_file()]
    if len(stored) != count or any(p.stat().st_size != size for p in stored):
        sys.exit(f"the server holds {len(stored)} files under {path}, expected {count} of {size}")


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__.strip().splitlines()[-1])
    sendrix = str(pathlib.Path(sys.argv[1]).resolve())
    repeats = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    with tempfile.TemporaryDirectory(prefix="sendrix-bench-") as temp:
        folder = pathlib.Path(temp)
        big, tree = make_data(folder)
        nginx = Nginx(folder / "nginx")
        try:
            config = curl_config(folder, tree, nginx)
            console = folder / "console.txt"
            small_count = FOLDERS * FILES_PER_FOLDER
            runs = [
                # workload, tool, command, stdout, what is stored: (path, count, size)
                ("1 GiB file", "sendrix silent",
                 [sendrix, str(big), nginx.url("/big/"), "/display:silent"], None,
                 ("big", 1, BIG_SIZE)),
                ("1 GiB file", "sendrix display", [sendrix, str(big), nginx.url("/big/")],
                 console, ("big", 1, BIG_SIZE)),
                ("1 GiB file", "curl", ["curl", "-sS", "-o", "/dev/null", "-T", str(big),
                                        nginx.url("/big/")], None, ("big", 1, BIG_SIZE)),
                ("2000 x 4 KiB", "sendrix silent",
                 [sendrix, str(tree), nginx.url("/many/"), "/subdir", "/display:silent"], None,
                 ("many", small_count, SMALL_SIZE)),
                ("2000 x 4 KiB", "sendrix display",
                 [sendrix, str(tree), nginx.url("/many/"), "/subdir"], console,
                 ("many", small_count, SMALL_SIZE)),
                ("2000 x 4 KiB", "curl", ["curl", "-sS", "-K", str(config)], None,
                 ("many", small_count, SMALL_SIZE)),
            ]
            results = {}
            for workload, tool, command, stdout_path, stored in runs:
                best = None
                for _ in range(repeats):
                    nginx.clear()
                    with open(stdout_path or os.devnull, "wb") as stdout:
                        result = measure(command, stdout, folder / "usage.txt")
                    check_stored(nginx, *stored)
                    if best is None or result.wall < best.wall:
                        best = result
                results[workload, tool] = best
        finally:
            nginx.stop()
    report(results, repeats)


def report(results, repeats):
    print(f"sendrix and curl against nginx on loopback (fastest of {repeats} runs; "
          f"CPU and RSS from {'/usr/bin/time' if TIME else 'wait4'})\n")
    print(f"{'workload':<14} {'tool':<16} {'wall s':>8} {'rate':>14} {'CPU s':>7} "
          f"{'peak RSS':>10}")
    for (workload, tool), m in results.items():
        if workload.startswith("1 GiB"):
            rate = f"{BIG_SIZE / 2 ** 20 / m.wall:8.0f} MB/s"
        else:
            rate = f"{FOLDERS * FILES_PER_FOLDER / m.wall:6.0f} files/s"
        print(f"{workload:<14} {tool:<16} {m.wall:8.3f} {rate:>14} {m.cpu:7.3f} "
              f"{m.rss_kib / 1024:7.1f} MB")
    print("\nratios sendrix / curl (wall, CPU, peak RSS)")
    for (workload, tool), m in results.items():
        if tool == "curl":
            continue
        c = results[workload, "curl"]
        print(f"{workload:<14} {tool:<16} {m.wall / c.wall:6.2f} {m.cpu / c.cpu:6.2f} "
              f"{m.rss_kib / c.rss_kib:6.2f}")


if __name__ == "__main__":
    main()

"""How close /limit keeps a run to its cap: sendrix with 1, 4 and 16 workers, and curl's
--limit-rate as a peer for one transfer, each sending about SECONDS' worth of data at the cap to
nginx on loopback. The rate is the bytes the server holds over the wall time of the whole run,
start-up and connections included; the ratio is that rate over the cap (1.00 is the cap).

Usage: limit_bench.py SENDRIX_BINARY [SECONDS [CAP...]]   (default 12 s; caps 1M and 16M)
"""
import pathlib
import random
import sys
import tempfile

import bench_core
from bench_core import Run
from http_bench import Nginx

WORKERS = [1, 4, 16]
FILES = 32  # so that 16 workers have two files each
UNITS = {"K": 2 ** 10, "M": 2 ** 20, "G": 2 ** 30}


def rate_of(cap):
    return int(cap[:-1]) * UNITS[cap[-1]] if cap[-1] in UNITS else int(cap)


def make_files(folder, total, seed):
    """FILES files of random bytes, total bytes in all, in folder; returns folder."""
    folder.mkdir(parents=True)
    rng = random.Random(seed)
    for n in range(FILES):
        (folder / f"part{n:02}.dat").write_bytes(rng.randbytes(total // FILES))
    return folder


def main():
    sendrix, seconds = bench_core.command_line(__doc__, 12)
    caps = sys.argv[3:] or ["1M", "16M"]
    rows = []
    with tempfile.TemporaryDirectory(prefix="sendrix-limit-bench-") as temp:
        folder = pathlib.Path(temp)
        server = Nginx(folder / "nginx")
        try:
            for cap in caps:
                total = rate_of(cap) * seconds
                tree = make_files(folder / f"data-{cap}", total, seed=len(rows))
                stored = server.root / "limit"
                runs = [(f"sendrix /parallel:{n}",
                         Run(cap, f"sendrix {n}", [sendrix, str(tree), server.url("/limit/"),
                                                   f"/limit:{cap}", f"/parallel:{n}",
                                                   "/display:silent"], False, tree, stored))
                        for n in WORKERS]
                # curl caps each transfer alone: one process sending the files one by one.
                config = folder / f"curl-{cap}.config"
                config.write_text("".join(
                    f'upload-file = "{path}"\nurl = "{server.url(f"/limit/{path.name}")}"\n'
                    'output = "/dev/null"\n' for path in sorted(tree.iterdir())))
                runs.append(("curl --limit-rate", Run(cap, "curl", [
                    "curl", "-sS", "--limit-rate", cap, "-K", str(config)], False, tree, stored)))
                for label, run in runs:
                    print(f"{label}, cap {cap}: {seconds} s...", file=sys.stderr, flush=True)
                    server.clear()
                    with open("/dev/null", "wb") as stdout:
                        wall, cpu, _ = bench_core.measure(run.command, stdout,
                                                          folder / "usage.txt")
                    bench_core.check_stored(run)
                    rows.append((cap, label, total, wall, cpu))
        finally:
            server.stop()

    print(f"/limit against nginx on loopback, {FILES} files, about {seconds} s each run\n")
    print(f"{'cap':>6} {'tool':<20} {'cap B/s':>11} {'measured B/s':>13} {'ratio':>6} "
          f"{'wall s':>7} {'CPU s':>6}")
    for cap, label, total, wall, cpu in rows:
        measured = total / wall
        print(f"{cap:>6} {label:<20} {rate_of(cap):>11} {measured:>13.0f} "
              f"{measured / rate_of(cap):6.3f} {wall:7.2f} {cpu:6.2f}")
    print()


if __name__ == "__main__":
    main()

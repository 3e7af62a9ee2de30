"""The SFTP part of the latency benchmark: 2,000 files of 4 KiB through the delay line to
OpenSSH's sshd (the tests' throwaway one), sendrix /parallel:8 next to curl -Z --parallel-max 8
with one config, both logging in with the same ed25519 key and checking the same known_hosts.

Usage: sftp_latency_bench.py SENDRIX_BINARY [REPEATS]
"""
import base64
import hashlib
import pathlib
import sys
import tempfile

import bench_core
import latency_bench
from bench_core import Run
from ports import free_port

sys.path.insert(0, str(latency_bench.HERE.parent / "tests"))
import sshd_server  # noqa: E402


class Sftp:
    """The tests' sshd, seen by the benchmark as a server it empties between runs."""

    def __init__(self):
        self.sshd = sshd_server.Sshd()
        self.name = "sshd"
        self.root = self.sshd.make_folder("bench")

    def clear(self):
        for path in sorted(self.root.rglob("*"), reverse=True):
            path.rmdir() if path.is_dir() else path.unlink()

    def stop(self):
        self.sshd.stop()


def host_key_sha256(sshd):
    """The base64 SHA-256 of the server's ed25519 host key, as curl's --hostpubsha256 takes it."""
    blob = base64.b64decode(sshd.host_key().split()[1])
    return base64.b64encode(hashlib.sha256(blob).digest()).decode().rstrip("=")


def main():
    sendrix, repeats = bench_core.command_line(__doc__, 3)
    latency_bench.LOOPBACK_REPEATS = 1
    server, delay_line = None, None
    with tempfile.TemporaryDirectory(prefix="sendrix-sftp-latency-") as temp:
        folder = pathlib.Path(temp)
        tree = latency_bench.make_tree(folder / "tree", 20, 100)
        try:
            server = Sftp()
            sshd = server.sshd
            port = free_port()
            delay_line = latency_bench.DelayLine([f"127.0.0.1:{port}=127.0.0.1:{sshd.port}"])
            home = folder / "home"
            (home / ".ssh").mkdir(parents=True)
            (home / ".ssh" / "known_hosts").write_text(
                f"[127.0.0.1]:{port} {sshd.host_key()}\n")
            key = sshd.keys["id_ed25519"]
            base = f"sftp://{sshd.user}@127.0.0.1:{port}{server.root}/many/"
            config = folder / "sftp.curl"
            with open(config, "w") as f:
                f.write(f'key = "{key}"\npubkey = "{key}.pub"\n'
                        f'hostpubsha256 = "{host_key_sha256(sshd)}"\nftp-create-dirs\n')
                for file in sorted(tree.rglob("*.dat")):
                    f.write(f'upload-file = "{file}"\nurl = "{base}{file.relative_to(tree)}"\n')
            stored = server.root / "many"
            cases = [
                latency_bench.Case("delay", Run("delay", "sendrix sftp /parallel:8", [
                    "env", f"HOME={home}", "SSH_AUTH_SOCK=", sendrix, str(tree), base,
                    f"/key:{key}", "/subdir", "/validate", "/display:silent", "/parallel:8"],
                    False, tree, stored), server, 2000),
                latency_bench.Case("delay", Run("delay", "curl -Z 8 sftp", [
                    "env", f"HOME={home}", "curl", "-sS", "-Z", "--parallel-max", "8", "-K",
                    str(config)], False, tree, stored), server, 2000),
            ]
            wall, rss = latency_bench.medians(cases, repeats, folder)
        finally:
            if delay_line:
                delay_line.stop()
            if server:
                server.stop()
    print(f"SFTP, 2000 x 4 KiB over a {2 * latency_bench.DELAY_MS} ms round trip; median of "
          f"{repeats} runs\n")
    for case in cases:
        key = (case.link, case.run.tool)
        print(f"{case.run.tool:<26} {wall[key]:8.2f} s {case.files / wall[key]:9.1f} files/s "
              f"{rss[key] / 1024:7.1f} MB")
    ratio = wall[("delay", "curl -Z 8 sftp")] / wall[("delay", "sendrix sftp /parallel:8")]
    print(f"\nspeed-up of sendrix over curl -Z: {ratio:.2f}x (>= 1.2x: "
          f"{'met' if ratio >= 1.2 else 'MISSED'})")


if __name__ == "__main__":
    main()

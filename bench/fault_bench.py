"""Fault benchmark: 100 files of 1 MiB sent with /retry:10 /move /verify through a proxy that
cuts every connection part way (each file is cut about once), per protocol, next to the same run
through a proxy that cuts nothing. Prints the files delivered byte-identical, the local files
lost (deleted without a whole copy on the server), the bytes the client sent through the proxy
(protocol overhead included; FTP's active data connections bypass it) and the file bytes
sendrix counts as sent (its closing summary: what each attempt handed to the connection, which
over loopback can run ahead of what reached the server), each against the bytes of the files, the retries, and the wall time against the run without faults.

Usage: /usr/bin/python3 bench/fault_bench.py SENDRIX_BINARY [COUNT] [PART...]
Parts: http, ftp-passive, ftp-active, sftp (default: all).
"""
import hashlib
import os
import pathlib
import re
import subprocess
import sys
import tempfile
import time

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "tests"))
sys.path.insert(0, str(HERE.parent / "tests" / "servers"))

import conftest  # noqa: E402
from fault_servers import FaultProxy, ProxiedFtpServer  # noqa: E402
from sshd_server import Sshd, client_home  # noqa: E402

MIB = 1024 * 1024
RETRY_LINE = re.compile(rb"^Retrying ", re.M)
SUMMARY = re.compile(rb"\n([\d.]+)(Bytes|KB|MB|GB) in \d+ file\(s\) uploaded")
UNITS = {b"Bytes": 1, b"KB": 1024, b"MB": MIB, b"GB": 1024 * MIB}
SWITCHES = ["/retry:10", "/move", "/verify"]


def make_files(folder, count):
    folder.mkdir(parents=True)
    digests = {}
    for i in range(count):
        content = os.urandom(MIB)
        (folder / f"f{i:03}.bin").write_bytes(content)
        digests[f"f{i:03}.bin"] = hashlib.sha256(content).hexdigest()
    return digests


def wire_bytes(proxy):
    """The bytes the proxy relayed from the client, protocol overhead included."""
    return sum(int(event[2]) for kind in ("cut", "close") for event in proxy.events(kind))


def file_bytes_sent(stdout):
    """The closing summary's total: the file bytes sendrix sent, every attempt counted (to the
    four digits the summary shows)."""
    match = SUMMARY.search(stdout)
    return float(match[1]) * UNITS[match[2]] if match else 0.0


def stream_rule():
    # Each connection is cut inside a file: the first within its first file, every later one
    # after the file it resends.
    return f"stream:{MIB + 512}:{MIB // 10}:{MIB * 9 // 10}"


class Part:
    """One protocol's server and the proxy in front of it, for one run."""

    def __init__(self, name, folder, faults):
        self.name = name
        self.folder = folder
        self.env = None
        self.stops = []
        if name == "http":
            (folder / "nginx").mkdir()
            nginx = conftest.Nginx(folder / "nginx")
            self.stops.append(nginx.stop)
            port = conftest.free_port()
            self.proxy = FaultProxy(folder, [(port, f"127.0.0.1:{nginx.port}",
                                              stream_rule() if faults else "pass")])
            self.url = f"http://127.0.0.1:{port}/in/"
            self.stored = nginx.root / "in"
            self.args = []
        elif name.startswith("ftp"):
            passive = name == "ftp-passive"
            rules = {}
            if faults:
                rules = ({"data_rule": f"alternate:1:{MIB - 1}"} if passive
                         else {"control_rule": "stor:alternate"})
            (folder / "ftp").mkdir()
            server = ProxiedFtpServer(folder / "ftp", **rules)
            self.proxy = server.proxy
            self.stops.append(server.stop)
            self.url = server.url("/in/")
            self.stored = server.local(conftest.LOGIN_FOLDER + "/in")
            self.args = [conftest.FTP_USER, conftest.FTP_PASSWORD, "/validate"]
            self.args += ["/passive"] if passive else []
        else:
            sshd = Sshd()
            self.stops.append(sshd.stop)
            port = conftest.free_port()
            self.proxy = FaultProxy(folder, [(port, f"127.0.0.1:{sshd.port}",
                                              stream_rule() if faults else "pass")])
            target = sshd.make_folder("in")
            self.url = f"sftp://{sshd.user}@127.0.0.1:{port}{target}/"
            self.stored = target
            self.args = ["/key:" + str(sshd.keys["id_ed25519"])]
            self.env = client_home(folder / "home", sshd,
                                   f"[127.0.0.1]:{port} {sshd.host_key()}\n")
        self.stops.insert(0, self.proxy.stop)

    def stop(self):
        for stop in self.stops:
            stop()


def run(binary, name, count, faults):
    with tempfile.TemporaryDirectory(prefix="sendrix-fault-bench-") as temp:
        folder = pathlib.Path(temp)
        part = Part(name, folder, faults)
        try:
            digests = make_files(folder / "out", count)
            started = time.monotonic()
            result = subprocess.run([binary, str(folder / "out"), part.url, *part.args,
                                     *SWITCHES], capture_output=True,
                                    env=conftest._test_environment(part.env), timeout=3600)
            wall = time.monotonic() - started
            left = {p.name for p in (folder / "out").iterdir()}
            stored = {p.name: hashlib.sha256(p.read_bytes()).hexdigest()
                      for p in part.stored.iterdir()} if part.stored.exists() else {}
            delivered = sum(stored.get(n) == d for n, d in digests.items())
            lost = sum(n not in left and stored.get(n) != d for n, d in digests.items())
            return {"status": result.returncode, "delivered": delivered, "lost": lost,
                    "wire": wire_bytes(part.proxy), "sent": file_bytes_sent(result.stdout),
                    "needed": count * MIB,
                    "retries": len(RETRY_LINE.findall(result.stdout)), "wall": wall}
        finally:
            part.stop()


def main():
    binary = os.path.abspath(sys.argv[1])
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 100
    parts = sys.argv[3:] or ["http", "ftp-passive", "ftp-active", "sftp"]
    print(f"{count} files of 1 MiB, {' '.join(SWITCHES)}, every connection cut part way")
    print(f"{'protocol':<12} {'status':>6} {'delivered':>10} {'lost':>5} {'wire/needed':>12} "
          f"{'sent/needed':>12} {'retries':>8} {'wall s':>8} {'no faults s':>12} {'ratio':>6}")
    for name in parts:
        clean = run(binary, name, count, faults=False)
        cut = run(binary, name, count, faults=True)
        wire = "n/a" if name == "ftp-active" else f"{cut['wire'] / cut['needed']:.2f}x"
        print(f"{name:<12} {cut['status']:>6} {cut['delivered']:>6}/{count:<3} {cut['lost']:>5} "
              f"{wire:>12} {cut['sent'] / cut['needed']:>11.2f}x {cut['retries']:>8} "
              f"{cut['wall']:>8.1f} "
              f"{clean['wall']:>12.1f} {cut['wall'] / clean['wall']:>6.1f}", flush=True)


if __name__ == "__main__":
    main()

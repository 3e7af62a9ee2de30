"""A one-node Ceph cluster with its S3 gateway, for the tests and the benchmark.

One monitor, one OSD and radosgw run as plain foreground processes of the caller, on free
loopback ports, with a configuration and data of their own in the folder given; no manager,
no systemd, and nothing of the system's Ceph is used or touched. The OSD keeps its objects in
memory (memstore: small objects) or in bluestore on a sparse file in the folder (objects of
GiB), which needs O_DIRECT, so that folder must not be on tmpfs. Stopped by PID.

Settings found by failing (Ceph 16.2): with authentication off every messenger mode must be
"crc", or radosgw waits for ever; one OSD needs pools of size one and few placement groups;
a short paxos interval saves about 15 s of bring-up.
"""
import os
import pathlib
import shutil
import signal
import subprocess
import time
import urllib.request
import uuid

from ports import free_ports

ACCESS_KEY = "SENDRIXTESTKEY0000001"
SECRET_KEY = "sendrix/test+secret/0123456789abcdefghij"
STARTUP_LIMIT_SECONDS = 60
PROGRAMS = {"monmaptool": "ceph-mon", "ceph-mon": "ceph-mon", "ceph-osd": "ceph-osd",
            "radosgw": "radosgw", "radosgw-admin": "radosgw", "ceph": "ceph-common"}


class CephError(RuntimeError):
    pass


def missing_programs():
    """The Debian packages whose programs are not installed, for a clear refusal."""
    return sorted({package for program, package in PROGRAMS.items() if not shutil.which(program)})


def _configuration(folder, fsid, mon_port, rgw_port, store, tls):
    lines = [
        "[global]",
        f"fsid = {fsid}",
        f"mon host = [v2:127.0.0.1:{mon_port}]",
        "public addr = 127.0.0.1",
        "ms bind ipv6 = false",
        "auth cluster required = none",
        "auth service required = none",
        "auth client required = none",
        *[f"ms {kind} mode = crc" for kind in ("mon client", "client", "mon cluster",
                                               "mon service", "cluster", "service")],
        "osd pool default size = 1",
        "osd pool default min size = 1",
        "mon allow pool size one = true",
        "mon warn on pool no redundancy = false",
        "osd pool default pg num = 8",
        "osd pool default pgp num = 8",
        "mon max pg per osd = 1000",
        "osd crush chooseleaf type = 0",
        "paxos propose interval = 0.05",
        f"run dir = {folder}/run",
        f"admin socket = {folder}/run/$name.asok",
        f"log file = {folder}/log/$name.log",
        f"pid file = {folder}/run/$name.pid",
        f"mon data = {folder}/mon/$cluster-$id",
        f"osd data = {folder}/osd/$cluster-$id",
        f"osd objectstore = {store}",
    ]
    if store == "memstore":
        lines.append("memstore device bytes = 4294967296")
    else:
        lines += ["bluestore block create = true", "bluestore block size = 21474836480",
                  "bluestore fsck on mkfs = false", "bluestore fsck on mount = false",
                  "osd memory target = 1073741824"]
    frontend = f"beast endpoint=127.0.0.1:{rgw_port}"
    if tls:
        port, certificate, key = tls
        frontend += (f" ssl_endpoint=127.0.0.1:{port} ssl_certificate={certificate}"
                     f" ssl_private_key={key}")
    lines += ["[client.rgw.a]", f"rgw frontends = {frontend}", f"rgw data = {folder}/rgw"]
    return "\n".join(lines) + "\n"


class CephCluster:
    """The cluster's processes and its S3 endpoint; start() brings it up, stop() ends it.
    With tls, a (certificate, key) pair of paths, radosgw serves HTTPS too, at tls_endpoint."""

    def __init__(self, folder, store="memstore", tls=None):
        self.folder = pathlib.Path(folder)
        self.store = store
        self.processes = {}
        self.mon_port, self.port, self.tls_port = free_ports(3)
        self.endpoint = f"http://127.0.0.1:{self.port}"
        self.tls_endpoint = f"https://127.0.0.1:{self.tls_port}" if tls else None
        self.tls = (self.tls_port, *tls) if tls else None
        self.config = self.folder / "ceph.conf"

    def _run(self, *command, timeout=30):
        # Without a manager some ceph commands never return: every call has a time limit.
        done = subprocess.run([*command, "-c", str(self.config)], capture_output=True,
                              text=True, timeout=timeout)
        if done.returncode != 0:
            raise CephError(f"{' '.join(command)} failed ({done.returncode}): "
                            f"{done.stderr.strip()[-2000:]}")
        return done.stdout

    def _start(self, name, *command):
        output = open(self.folder / "log" / f"{name}.out", "wb")
        self.processes[name] = subprocess.Popen([*command, "-c", str(self.config), "-f"],
                                                stdin=subprocess.DEVNULL, stdout=output,
                                                stderr=subprocess.STDOUT)
        output.close()

    def _log_tail(self):
        tails = []
        for name in self.processes:
            path = self.folder / "log" / f"{name}.out"
            text = path.read_text(errors="replace") if path.exists() else ""
            tails.append(f"--- {name}:\n{text[-1500:]}")
        return "\n".join(tails)

    def start(self):
        missing = missing_programs()
        if missing:
            raise CephError("Ceph is not installed: apt-get install --no-install-recommends "
                            + " ".join(missing))
        for sub in ("run", "log", "mon", "osd/ceph-0", "rgw"):
            (self.folder / sub).mkdir(parents=True, exist_ok=True)
        fsid = str(uuid.uuid4())
        self.config.write_text(_configuration(self.folder, fsid, self.mon_port, self.port,
                                              self.store, self.tls))
        try:
            subprocess.run(["monmaptool", "--create", "--addv", "a",
                            f"[v2:127.0.0.1:{self.mon_port}]", "--fsid", fsid,
                            str(self.folder / "monmap")], check=True, capture_output=True)
            self._run("ceph-mon", "--mkfs", "-i", "a", "--monmap", str(self.folder / "monmap"))
            self._start("mon", "ceph-mon", "-i", "a")
            osd_uuid = str(uuid.uuid4())
            osd_id = self._run("ceph", "osd", "new", osd_uuid).strip()
            self._run("ceph-osd", "-i", osd_id, "--mkfs", "--osd-uuid", osd_uuid, timeout=120)
            self._start("osd", "ceph-osd", "-i", osd_id)
            self._start("rgw", "radosgw", "-n", "client.rgw.a")
            self._wait_for_gateway()
            self._run("radosgw-admin", "user", "create", "--uid=sendrix",
                      "--display-name=sendrix tests", f"--access-key={ACCESS_KEY}",
                      f"--secret-key={SECRET_KEY}")
        except (CephError, subprocess.SubprocessError, OSError) as error:
            self.stop()
            raise CephError(f"the Ceph cluster did not start: {error}\n{self._log_tail()}")
        return self

    def _wait_for_gateway(self):
        deadline = time.monotonic() + STARTUP_LIMIT_SECONDS
        while time.monotonic() < deadline:
            for name, process in self.processes.items():
                if process.poll() is not None:
                    raise CephError(f"{name} exited with status {process.returncode}")
            try:
                urllib.request.urlopen(self.endpoint + "/", timeout=2).close()
                return
            except OSError:
                time.sleep(0.05)
        raise CephError(f"radosgw did not answer within {STARTUP_LIMIT_SECONDS} s")

    def collect_garbage(self):
        """Frees the space of deleted objects at once (radosgw frees it only later)."""
        self._run("radosgw-admin", "gc", "process", "--include-all", timeout=300)

    def cpu_seconds(self):
        """User and system CPU time the cluster's processes have used so far."""
        total = 0.0
        ticks = os.sysconf("SC_CLK_TCK")
        for process in self.processes.values():
            try:
                fields = pathlib.Path(f"/proc/{process.pid}/stat").read_text().rsplit(")", 1)[1]
                utime, stime = fields.split()[11:13]
                total += (int(utime) + int(stime)) / ticks
            except (OSError, IndexError, ValueError):
                pass
        return total

    def stop(self):
        """Stops every process by its PID: the gateway first, the monitor last."""
        for name in ("rgw", "osd", "mon"):
            process = self.processes.get(name)
            if process is None or process.poll() is not None:
                continue
            os.kill(process.pid, signal.SIGTERM)
            try:
                process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                os.kill(process.pid, signal.SIGKILL)
                process.wait()

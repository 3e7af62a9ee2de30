"""Servers behind the fault proxy (servers/fault_proxy.py), for the retry tests and benchmarks.

The real server listens on 127.0.0.2 and the proxy on the same ports on 127.0.0.1, so an FTP
server that announces 127.0.0.1 in its passive replies has its data connections go through the
proxy too. Everything is started here and stopped by its PID.
"""
import pathlib
import sys
import time

import vsftpd_config
from conftest import (LOGIN_FOLDER, STARTUP_LIMIT_SECONDS, SYSTEM_PYTHON, FtpServer, ServerProcess,
                      free_port)

SERVERS = pathlib.Path(__file__).resolve().parent / "servers"
SERVER_HOST = "127.0.0.2"


class FaultProxy:
    """The proxy relaying 127.0.0.1:port to target ("host:port") for each (port, target, rule)."""

    def __init__(self, folder, rules, seed=None):
        self.log_path = pathlib.Path(folder) / "proxy.log"
        command = [sys.executable, str(SERVERS / "fault_proxy.py"), "--log", str(self.log_path)]
        for port, target, rule in rules:
            command += ["--map", f"{port}:{target}:{rule}"]
        if seed is not None:
            command += ["--seed", str(seed)]
        self._process = ServerProcess("fault_proxy", command, [], folder)
        self._wait_until_ready()

    def _wait_until_ready(self):
        # Not probed by connecting: a probe would count as a connection of the rules.
        deadline = time.monotonic() + STARTUP_LIMIT_SECONDS
        while not (self.log_path.exists() and "ready" in self.log_path.read_text()):
            if self._process.process.poll() is not None or time.monotonic() > deadline:
                self._process.stop()
                raise RuntimeError(f"the fault proxy did not start: {self._process._output()}")
            time.sleep(0.05)

    def events(self, kind):
        """The log's lines of one kind ("accept", "cut", "close"), split into words."""
        return [line.split() for line in self.log_path.read_text().splitlines()
                if line.startswith(kind + " ")]

    def stop(self):
        self._process.stop()


class ProxiedFtpServer(FtpServer):
    """conftest's pyftpdlib server, but on SERVER_HOST behind the proxy: .port for control, the
    passive ports proxied too. control_rule and data_rule are proxy rules for the control and the
    passive data connections."""

    def __init__(self, folder, control_rule="pass", data_rule="pass", extra=(), seed=None):
        folder = pathlib.Path(folder)
        self.folder = folder
        self.login_folder = LOGIN_FOLDER
        self.port = free_port()
        # Below the ephemeral ports, which the proxy's own connections take.
        low, high = vsftpd_config.free_port_range(8)
        self.passive_ports = list(range(low, high + 1))
        self.root = folder / "root"
        self.root.mkdir(exist_ok=True)
        self.command_log = folder / "commands.log"
        self._command = [SYSTEM_PYTHON, str(SERVERS / "ftp_server.py"), "--port", str(self.port),
                         "--root", str(self.root), "--log", str(self.command_log),
                         "--passive-ports", ",".join(str(p) for p in self.passive_ports),
                         "--login-folder", LOGIN_FOLDER, "--host", SERVER_HOST,
                         "--masquerade", "127.0.0.1", *extra]
        self.start_server()
        rules = [(port, f"{SERVER_HOST}:{port}", rule) for port, rule in
                 [(self.port, control_rule)] + [(p, data_rule) for p in self.passive_ports]]
        try:
            self.proxy = FaultProxy(folder, rules, seed)
        except BaseException:
            self._process.stop()
            raise

    def start_server(self):
        self._process = ServerProcess("ftp_server", self._command, [self.port], self.folder,
                                      SERVER_HOST)

    def kill_server(self):
        """Kills the server at once (SIGKILL), as a crash would."""
        self._process.process.kill()
        self._process.process.wait()

    def stop(self):
        self.proxy.stop()
        self._process.stop()


class ProxiedVsftpd:
    """vsftpd on SERVER_HOST behind the proxy, announcing 127.0.0.1 in its passive replies;
    anonymous logins store into .root, which is also the login folder (no chroot)."""

    def __init__(self, folder, control_rule="pass", data_rule="pass"):
        self.folder = pathlib.Path(folder)
        self.port = free_port()
        self.root = (self.folder / "root").resolve()
        low, high = vsftpd_config.free_port_range(8)
        command = vsftpd_config.write_config(self.folder, self.port, (low, high), self.root,
                                             listen=SERVER_HOST, passive_address="127.0.0.1")
        self._process = ServerProcess("vsftpd", command, [self.port], self.folder, SERVER_HOST)
        rules = [(port, f"{SERVER_HOST}:{port}", rule) for port, rule in
                 [(self.port, control_rule)] + [(p, data_rule) for p in range(low, high + 1)]]
        try:
            self.proxy = FaultProxy(self.folder, rules)
        except BaseException:
            self._process.stop()
            raise

    def url(self, path):
        return f"ftp://127.0.0.1:{self.port}{path}"

    def log_lines(self):
        return vsftpd_config.command_lines(self.folder)

    def stop(self):
        self.proxy.stop()
        self._process.stop()

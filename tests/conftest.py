"""Shared end-to-end fixtures: the built sendrix binary and real servers on loopback.

Every server runs as a subprocess on free loopback ports, is waited for until it accepts
connections, and is stopped by its PID when the test module ends. A server that cannot start
fails the tests that need it, saying why.
"""
import ctypes
import os
import pathlib
import re
import shutil
import signal
import subprocess
import sys
import time
import urllib.request

import pytest

TESTS = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(TESTS / "servers"))

import certificates  # noqa: E402
import debian_packages  # noqa: E402
import nginx_config  # noqa: E402
import proftpd_config  # noqa: E402
import pureftpd_config  # noqa: E402
import vsftpd_config  # noqa: E402
from ports import free_port, free_ports, wait_until_accepting  # noqa: E402,F401

REPO = TESTS.parent
SERVERS = TESTS / "servers"
# Debian's Python modules (pyftpdlib) are visible to this interpreter only.
SYSTEM_PYTHON = "/usr/bin/python3"

BANNER = (b"Sendrix - Version 1.00 (build 0.0)\nUploads one or more files to a WWW or FTP server.\n"
          b"Copyright (c) 2026 The sendrix developers. Free software under the MIT License.\n\n")

FTP_USER = "tester"
FTP_PASSWORD = "secret"

STARTUP_LIMIT_SECONDS = 15
# How long a test waits for a run it started to reach the point where its fault is made.
UNDER_WAY_LIMIT_SECONDS = 30


def wait_until(condition, what, process=None):
    """Polls condition() until it holds, instead of sleeping for a guessed time: a loaded
    machine or a sanitized binary may take much longer to get there. Fails saying what was
    awaited when UNDER_WAY_LIMIT_SECONDS pass or process (a started sendrix) ends first."""
    deadline = time.monotonic() + UNDER_WAY_LIMIT_SECONDS
    while not condition():
        if process is not None and process.poll() is not None and not condition():
            pytest.fail(f"sendrix ended (status {process.returncode}) before {what}")
        if time.monotonic() > deadline:
            pytest.fail(f"not reached within {UNDER_WAY_LIMIT_SECONDS} s: {what}")
        time.sleep(0.01)


def part_name(folder, name):
    """A pattern for the temporary of an /atomic store of folder/name ("/in", "a.bin"): a
    hidden name with a random token of its own, ".a.bin.TOKEN.part"."""
    return re.compile(re.escape(f"{folder}/.{name}.") + r"[0-9a-f]{12}\.part")


def _test_environment(extra=None):
    """The caller's environment without any proxy variable, plus `extra`."""
    environment = {k: v for k, v in os.environ.items() if not k.lower().endswith("_proxy")}
    environment.update(extra or {})
    return environment


class Sendrix:
    """Runs the built binary with the test's own environment."""

    def __init__(self, binary):
        self.binary = binary

    def run(self, *args, cwd=None, env=None, timeout=60, input=None):
        """Runs sendrix to its end; returns a CompletedProcess with bytes stdout and stderr."""
        return subprocess.run([str(self.binary), *args], cwd=cwd, env=_test_environment(env),
                              timeout=timeout, input=input, capture_output=True)

    def run_to(self, *args, stdout, stderr, cwd=None, env=None, timeout=60):
        """Runs sendrix to its end writing to the given stdout and stderr (files, descriptors or
        subprocess.STDOUT); returns its exit status."""
        return subprocess.run([str(self.binary), *args], cwd=cwd, env=_test_environment(env),
                              timeout=timeout, stdin=subprocess.DEVNULL, stdout=stdout,
                              stderr=stderr).returncode

    def start(self, *args, cwd=None, env=None):
        """Starts sendrix without waiting; the caller communicates with it and reaps it."""
        return subprocess.Popen([str(self.binary), *args], cwd=cwd, env=_test_environment(env),
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE)


@pytest.fixture(scope="session")
def sendrix():
    binary = pathlib.Path(os.environ.get("SENDRIX_BIN") or REPO / "build" / "sendrix")
    if not (binary.is_file() and os.access(binary, os.X_OK)):
        pytest.fail(f"sendrix binary not found at {binary}: build it with `make` "
                    "or point SENDRIX_BIN at it")
    return Sendrix(binary)


class ServerProcess:
    """A server subprocess; its output goes to a file that a start-up failure quotes."""

    def __init__(self, name, command, ports, folder, host="127.0.0.1"):
        self.name = name
        self.output_path = pathlib.Path(folder) / f"{name}.output"
        with open(self.output_path, "wb") as output:
            try:
                self.process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=output,
                                                stderr=subprocess.STDOUT,
                                                env=_test_environment())
            except OSError as error:
                pytest.fail(f"{name} could not be started ({command[0]}): {error}")
        self._wait_until_listening(ports, host)

    def _output(self):
        return self.output_path.read_text(errors="replace").strip()

    def _wait_until_listening(self, ports, host):
        deadline = time.monotonic() + STARTUP_LIMIT_SECONDS
        for port in ports:
            if wait_until_accepting(host, port, deadline, lambda: self.process.poll() is None):
                continue
            status = self.process.poll()
            if status is not None:
                pytest.fail(f"{self.name} exited with status {status} before accepting "
                            f"connections:\n{self._output()}")
            self.stop()
            pytest.fail(f"{self.name} did not accept connections on port {port} "
                        f"within {STARTUP_LIMIT_SECONDS} s:\n{self._output()}")

    def stop(self):
        """Stops the server by its PID (SIGTERM, then SIGKILL if it lingers)."""
        if self.process.poll() is not None:
            return
        os.kill(self.process.pid, signal.SIGTERM)
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            os.kill(self.process.pid, signal.SIGKILL)
            self.process.wait()


def _require(program, package, search_path=None):
    found = shutil.which(program, path=search_path)
    if not found:
        pytest.fail(f"{program} not installed: apt-get install {package}")
    return found


def _require_pyftpdlib():
    probe = subprocess.run([SYSTEM_PYTHON, "-c", "import pyftpdlib"], capture_output=True)
    if probe.returncode != 0:
        pytest.fail(f"pyftpdlib is not importable by {SYSTEM_PYTHON}: "
                    "apt-get install python3-pyftpdlib")


def _empty_folder(folder):
    for entry in folder.iterdir():
        if entry.is_dir() and not entry.is_symlink():
            shutil.rmtree(entry)
        else:
            entry.unlink()


class Nginx:
    """nginx serving WebDAV PUT/DELETE over HTTP (.port) and HTTPS (.tls_port) into .root."""

    def __init__(self, folder):
        folder = pathlib.Path(folder)
        self.port, self.tls_port = free_ports(2)
        self.root = folder / "root"
        self.access_log = folder / "access.log"
        self.ca_file, self.untrusted_ca_file = nginx_config.make_certificates(folder)
        nginx_config.write_config(folder, self.port, self.tls_port, self.root)
        self._process = ServerProcess("nginx", nginx_config.nginx_command(folder),
                                      [self.port, self.tls_port], folder)

    def url(self, path):
        return f"http://127.0.0.1:{self.port}{path}"

    def https_url(self, path):
        return f"https://localhost:{self.tls_port}{path}"

    def clear(self):
        """Empties the root folder and the access log."""
        _empty_folder(self.root)
        self.clear_log()

    def clear_log(self):
        """Empties the access log, once every request answered so far has been logged: a line
        written late would otherwise land in the emptied log as if a later run had sent it."""
        self._wait_for_log()
        self.access_log.write_bytes(b"")

    def log_lines(self):
        """The access log's lines, each request that has been answered included."""
        self._wait_for_log()
        return self.access_log.read_text(errors="replace").splitlines()

    def _wait_for_log(self):
        # nginx writes a request's log line after its response; with one worker, an answered
        # request to the unlogged sync path shows that every earlier line has been written.
        opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))
        opener.open(self.url(nginx_config.SYNC_PATH), timeout=10).close()

    def stop(self):
        self._process.stop()


@pytest.fixture(scope="module")
def nginx(tmp_path_factory):
    if not nginx_config.find_nginx():
        pytest.fail("nginx not installed: apt-get install nginx-light")
    _require("openssl", "openssl")
    server = Nginx(tmp_path_factory.mktemp("nginx"))
    yield server
    server.stop()


LOGIN_FOLDER = "/home/tester"
READ_ONLY_FOLDER = LOGIN_FOLDER + "/locked"


class _FtpCommandLog:
    """What both FTP servers' fixtures tell from their command logs."""

    def log_lines(self):
        raise NotImplementedError

    def login_count(self):
        return sum(line.startswith("USER ") for line in self.log_lines())

    def as_logged(self, command):
        """How the command log shows the command."""
        return command


class FtpServer(_FtpCommandLog):
    """pyftpdlib on .port with user "tester"/"secret" and anonymous read/write on .root.

    Every login starts in .login_folder (LOGIN_FOLDER unless told), so PWD answers that;
    READ_ONLY_FOLDER may be read but not changed. The server's name rules (servers/ftp_server.py)
    make chosen stores and folder requests fail: "reject552-*" and "drop-*" stores, CWD into
    "nocwd-*". With tls (certificate, key), explicit TLS is required for the login and for every
    data connection. extra: more of the server's options ("--hash", "SHA-1")."""

    def __init__(self, folder, no_pwd=False, login_folder=LOGIN_FOLDER, tls=None, extra=()):
        folder = pathlib.Path(folder)
        self.login_folder = login_folder
        self.port, *passive_ports = free_ports(9)
        self.root = folder / "root"
        self.root.mkdir()
        self.command_log = folder / "commands.log"
        command = [SYSTEM_PYTHON, str(SERVERS / "ftp_server.py"), "--port", str(self.port),
                   "--root", str(self.root), "--log", str(self.command_log),
                   "--passive-ports", ",".join(str(p) for p in passive_ports),
                   "--login-folder", login_folder, "--read-only", READ_ONLY_FOLDER]
        if no_pwd:
            command.append("--no-pwd")
        if tls:
            command += ["--tls", *map(str, tls)]
        command += extra
        self._process = ServerProcess("ftp_server", command, [self.port], folder)

    def url(self, path):
        return f"ftp://127.0.0.1:{self.port}{path}"

    def local(self, remote_path):
        """The local path of an absolute server path."""
        return self.root / remote_path.lstrip("/")

    def log_lines(self):
        """The command lines the server received, in order ("USER tester", "PWD", ...)."""
        return self.command_log.read_text(errors="replace").splitlines()

    def clear(self):
        """Empties the root folder (the login and read-only folders stay) and the command log."""
        _empty_folder(self.root)
        self.local(READ_ONLY_FOLDER).mkdir(parents=True)
        self.command_log.write_bytes(b"")

    def stop(self):
        self._process.stop()


def _ftp_fixture(tmp_path_factory, name, **options):
    _require_pyftpdlib()
    return FtpServer(tmp_path_factory.mktemp(name), **options)


@pytest.fixture(scope="module")
def ftp_server(tmp_path_factory):
    server = _ftp_fixture(tmp_path_factory, "ftp")
    yield server
    server.stop()


@pytest.fixture(scope="module")
def ftp_server_no_pwd(tmp_path_factory):
    """The same server, answering PWD with "550 PWD not allowed here."."""
    server = _ftp_fixture(tmp_path_factory, "ftp_no_pwd", no_pwd=True)
    yield server
    server.stop()


@pytest.fixture(scope="module")
def ftp_server_at_root(tmp_path_factory):
    """The same server, whose logins start in "/"."""
    server = _ftp_fixture(tmp_path_factory, "ftp_at_root", login_folder="/")
    yield server
    server.stop()


class _FtpWithoutChroot(_FtpCommandLog):
    """A server of servers/ (config, its module) on .port: logins store into .root, which is also
    the login folder, and server paths are local paths. With tls (the module's Tls), TLS is
    required for the login and for every data connection."""

    config = None
    name = ""

    def __init__(self, folder, tls=None):
        self.folder = pathlib.Path(folder)
        self.port = free_port()
        self.root = (self.folder / "root").resolve()
        self.scheme = "ftps" if tls and tls.mode == "implicit" else "ftp"
        command = self.config.write_config(self.folder, self.port,
                                           vsftpd_config.free_port_range(40), self.root, tls)
        self._process = ServerProcess(self.name, command, [self.port], self.folder)

    @property
    def login_folder(self):
        return str(self.root)

    def url(self, path, host="127.0.0.1"):
        return f"{self.scheme}://{host}:{self.port}{path}"

    def local(self, remote_path):
        """The local path of an absolute server path (no chroot: they are the same)."""
        return pathlib.Path(remote_path)

    def log_lines(self):
        """The commands the server received, in order ("USER anonymous", "PWD", ...)."""
        return self.config.command_lines(self.folder)

    def stop(self):
        self._process.stop()


class Vsftpd(_FtpWithoutChroot):
    """vsftpd: anonymous logins."""

    config = vsftpd_config
    name = "vsftpd"

    def as_logged(self, command):
        """vsftpd logs each byte outside printable ASCII as "?"."""
        return "".join(chr(b) if 32 <= b < 127 else "?" for b in command.encode())

    def clear(self):
        """Empties the root folder and the log."""
        _empty_folder(self.root)
        vsftpd_config.log_path(self.folder).write_bytes(b"")


def _vsftpd_fixture(tmp_path_factory, name, tls=None):
    if not vsftpd_config.find_vsftpd():
        pytest.fail("vsftpd not installed: apt-get install vsftpd")
    return Vsftpd(tmp_path_factory.mktemp(name), tls)


@pytest.fixture(scope="module")
def vsftpd(tmp_path_factory):
    server = _vsftpd_fixture(tmp_path_factory, "vsftpd")
    yield server
    server.stop()


class Proftpd(_FtpWithoutChroot):
    """ProFTPD (servers/proftpd_config.py) on 127.0.0.1 and ::1: FTP_USER with FTP_PASSWORD logs
    in; data connections must resume the control connection's TLS session (ProFTPD's default).
    Its log shows the password as "PASS (hidden)"."""

    config = proftpd_config
    name = "proftpd"

    def tls_connections(self):
        return proftpd_config.tls_connections(self.folder)

    def clear(self):
        """Empties the root folder and the logs."""
        _empty_folder(self.root)
        proftpd_config.clear_logs(self.folder)


def _proftpd_fixture(tmp_path_factory, name, tls=None):
    try:
        return Proftpd(tmp_path_factory.mktemp(name), tls)
    except debian_packages.Unavailable as error:
        pytest.fail(f"ProFTPD cannot be unpacked: {error}")


@pytest.fixture(scope="module")
def proftpd(tmp_path_factory):
    server = _proftpd_fixture(tmp_path_factory, "proftpd")
    yield server
    server.stop()


class PureFtpd:
    """pure-ftpd (servers/pureftpd_config.py) on .port of 127.0.0.1: FTP_USER with FTP_PASSWORD
    stores into .root, TLS required for the login and every data connection, and at most
    max_clients sessions at once."""

    def __init__(self, folder, tls, max_clients=None):
        self.folder = pathlib.Path(folder)
        self.port = free_port()
        self.root = (self.folder / "root").resolve()
        command = pureftpd_config.command_line(self.folder, self.port,
                                               vsftpd_config.free_port_range(20), self.root, tls,
                                               max_clients)
        self._process = ServerProcess("pure-ftpd", command, [self.port], self.folder)

    def url(self, path):
        return f"ftp://127.0.0.1:{self.port}{path}"

    def clear(self):
        _empty_folder(self.root)

    def stop(self):
        self._process.stop()


def libcurl_version():
    """(major, minor) of the libcurl that sendrix loads."""
    curl_version = ctypes.CDLL("libcurl.so.4").curl_version
    curl_version.restype = ctypes.c_char_p
    text = curl_version().decode().split()[0]  # "libcurl/7.88.1"
    return tuple(int(part) for part in text.split("/")[1].split(".")[:2])


# libcurl 7.87 and 7.88 send active-mode FTP data connections without TLS; sendrix refuses them.
ACTIVE_TLS_SINCE = (8, 0)


class CertificateSet:
    """A test authority (.ca_file), one that signs nothing (.untrusted_ca_file), and server
    certificates it signed: .loopback for localhost, 127.0.0.1 and ::1, .elsewhere for another
    name only; each a (certificate, key) pair."""

    def __init__(self, folder):
        self.ca_file, self.untrusted_ca_file = certificates.make_certificates(folder)
        self.loopback = (folder / "server.pem", folder / "server.key")
        self.elsewhere = certificates.make_server_certificate(folder, "elsewhere",
                                                              names=["DNS:elsewhere.invalid"])

    def trusted(self):
        """The environment that makes sendrix trust the test authority alone."""
        return {"SSL_CERT_FILE": str(self.ca_file), "SSL_CERT_DIR": ""}


@pytest.fixture(scope="module")
def test_certificates(tmp_path_factory):
    _require("openssl", "openssl")
    return CertificateSet(tmp_path_factory.mktemp("certificates"))


def _vsftpd_tls_fixture(mode, certificate):
    """A module fixture: vsftpd with TLS ("explicit" or "implicit") and the test certificate
    named (an attribute of CertificateSet)."""

    @pytest.fixture(scope="module")
    def fixture(tmp_path_factory, test_certificates):
        server = _vsftpd_fixture(tmp_path_factory, f"vsftpd_{mode}_{certificate}",
                                 vsftpd_config.Tls(mode, *getattr(test_certificates, certificate)))
        yield server
        server.stop()

    return fixture


vsftpd_tls = _vsftpd_tls_fixture("explicit", "loopback")  # AUTH TLS on an ftp:// URL
vsftpd_implicit_tls = _vsftpd_tls_fixture("implicit", "loopback")  # ftps://
# A trusted certificate for another host name only.
vsftpd_tls_elsewhere = _vsftpd_tls_fixture("explicit", "elsewhere")


def _proftpd_tls_fixture(mode):
    """A module fixture: ProFTPD with TLS ("explicit" or "implicit") and the loopback
    certificate."""

    @pytest.fixture(scope="module")
    def fixture(tmp_path_factory, test_certificates):
        server = _proftpd_fixture(tmp_path_factory, f"proftpd_{mode}",
                                  proftpd_config.Tls(mode, *test_certificates.loopback))
        yield server
        server.stop()

    return fixture


proftpd_tls = _proftpd_tls_fixture("explicit")  # AUTH TLS on an ftp:// URL
proftpd_implicit_tls = _proftpd_tls_fixture("implicit")  # ftps://


def start_pureftpd(folder, test_certificates, max_clients=None):
    """pure-ftpd requiring TLS, with the loopback certificate, in folder."""
    try:
        return PureFtpd(folder, test_certificates.loopback, max_clients)
    except debian_packages.Unavailable as error:
        pytest.fail(f"pure-ftpd cannot be unpacked: {error}")


@pytest.fixture(scope="module")
def pureftpd_tls(tmp_path_factory, test_certificates):
    server = start_pureftpd(tmp_path_factory.mktemp("pureftpd"), test_certificates)
    yield server
    server.stop()


@pytest.fixture(scope="module")
def ftp_server_tls(tmp_path_factory, test_certificates):
    """pyftpdlib with explicit TLS and the loopback certificate."""
    server = _ftp_fixture(tmp_path_factory, "ftp_tls", tls=test_certificates.loopback)
    yield server
    server.stop()


class SilentServer:
    """Accepts TCP connections on .port and never sends a byte."""

    def __init__(self, folder):
        self.port = free_port()
        self._process = ServerProcess(
            "silent_server", [SYSTEM_PYTHON, str(SERVERS / "silent_server.py"), str(self.port)],
            [self.port], folder)

    def stop(self):
        self._process.stop()


@pytest.fixture(scope="module")
def silent_server(tmp_path_factory):
    server = SilentServer(tmp_path_factory.mktemp("silent"))
    yield server
    server.stop()


TINYPROXY_CONFIG = """\
Port {port}
Listen 127.0.0.1
Timeout 30
Allow 127.0.0.1
MaxClients 20
LogLevel Info
LogFile "{log}"
PidFile "{folder}/tinyproxy.pid"
"""


class Tinyproxy:
    """tinyproxy on .port for 127.0.0.1, logging each connection to .log_path."""

    def __init__(self, folder, program):
        folder = pathlib.Path(folder)
        self.port = free_port()
        self.log_path = folder / "tinyproxy.log"
        config = folder / "tinyproxy.conf"
        config.write_text(TINYPROXY_CONFIG.format(port=self.port, log=self.log_path,
                                                  folder=folder))
        self._process = ServerProcess("tinyproxy", [program, "-d", "-c", str(config)],
                                      [self.port], folder)

    def log_text(self):
        return self.log_path.read_text(errors="replace") if self.log_path.exists() else ""

    def stop(self):
        self._process.stop()


@pytest.fixture(scope="module")
def tinyproxy(tmp_path_factory):
    program = _require("tinyproxy", "tinyproxy", "/usr/bin:/usr/sbin:/usr/local/bin")
    server = Tinyproxy(tmp_path_factory.mktemp("tinyproxy"), program)
    yield server
    server.stop()


# What sendrix prints for an FTP upload, built independently of the program. The size and name
# texts come from the HTTP helpers, which import names defined above from this module; so this
# import comes last.
from recording_server import format_size, shorten_name  # noqa: E402

BLOCK = 4096  # the bytes of each write, so of each progress line


def ftp_summary(port, passive=False, login=False, secure=False, host="127.0.0.1"):
    """The connection summary of an FTP run to host (secure: over TLS)."""
    return (f"Protocol: FTP\nServer: {host}\nPort: {port}\n\n".encode()
            + (b"Secure connection enabled.\n" if secure else b"")
            + (b"Passive FTP semantics enabled.\n" if passive else b"")
            + (b"Authentication enabled.\n" if login else b"") + b"\n")


def ftp_run_header(port, passive=False, login=False, secure=False, host="127.0.0.1"):
    """The banner and the connection summary of an FTP run."""
    return BANNER + ftp_summary(port, passive, login, secure, host)


def files_under(root):
    """{relative path: content} of every file under root."""
    root = pathlib.Path(root)
    return {str(p.relative_to(root)): p.read_bytes() for p in root.rglob("*") if p.is_file()}


def ftp_progress(name, size, sent_sizes=None):
    """The progress lines of one file, one per block written (`sent_sizes`: the byte count
    after each block; by default whole blocks up to `size`)."""
    shown, total = shorten_name(name), format_size(size).encode()
    if sent_sizes is None:
        sent_sizes = [min(sent, size) for sent in range(BLOCK, size + BLOCK, BLOCK)]
    return b"".join(b"\r%s: %s of %s (%d%%)...      " % (shown, format_size(sent).encode(), total,
                                                        sent * 100 // size)
                    for sent in sent_sizes)


def ftp_completion(name, size):
    return b"\r%s: %s uploaded.            \n" % (shorten_name(name), format_size(size).encode())


def ftp_file_text(name, size):
    """Everything stdout shows for one good file at the normal level."""
    return shorten_name(name) + b": " + ftp_progress(name, size) + ftp_completion(name, size)


def walk_files(folder, relative=""):
    """[(path relative to folder, size)] of the files a walk of folder with /subdir sends, in the
    system's entry order; folders whose names begin with "." are never entered."""
    files = []
    for name in os.listdir(folder):
        path, inner = os.path.join(folder, name), os.path.join(relative, name)
        if os.path.isdir(path):
            if not name.startswith("."):
                files += walk_files(path, inner)
        else:
            files.append((inner, os.path.getsize(path)))
    return files


def ftp_walk_text(files):
    """(stdout text of the files, total bytes) for walk_files' list, every file good."""
    text = b"".join(ftp_file_text(os.path.basename(path), size) for path, size in files)
    return text, sum(size for _, size in files)

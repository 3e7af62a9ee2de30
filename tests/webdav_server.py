"""WebDAV servers on loopback beside the nginx of the other tests: lighttpd with mod_webdav,
which creates no missing folders for a PUT (409), and Apache with mod_dav, which also holds
RFC 4918 to the letter where both others are lenient."""
import os
import pathlib
import shutil
import tempfile

import pytest

import apache_config
from conftest import ServerProcess, free_port

CONFIG = """\
server.document-root = "{root}"
server.port = {port}
server.bind = "127.0.0.1"
server.modules = ("mod_webdav", "mod_accesslog")
server.errorlog = "{folder}/error.log"
accesslog.filename = "{folder}/access.log"
server.upload-dirs = ("{folder}/upload")
webdav.activate = "enable"
webdav.is-readonly = "disable"
"""


class Lighttpd:
    """lighttpd serving WebDAV on .port from .root; .requests() once stopped."""

    def __init__(self, folder):
        program = shutil.which("lighttpd", path="/usr/sbin:/usr/bin:/usr/local/sbin")
        if not program or not pathlib.Path("/usr/lib/lighttpd/mod_webdav.so").exists():
            pytest.fail("lighttpd with WebDAV not installed: "
                        "apt-get install lighttpd lighttpd-mod-webdav")
        self.folder = pathlib.Path(folder)
        self.root = self.folder / "root"
        self.root.mkdir()
        (self.folder / "upload").mkdir()
        self.port = free_port()
        config = self.folder / "lighttpd.conf"
        config.write_text(CONFIG.format(root=self.root, port=self.port, folder=self.folder))
        self._process = ServerProcess("lighttpd", [program, "-D", "-f", str(config)],
                                      [self.port], self.folder)

    def url(self, path):
        return f"http://127.0.0.1:{self.port}{path}"

    def requests(self):
        """(method, path, status) of every request; lighttpd writes its log out when it stops."""
        self.stop()
        lines = (self.folder / "access.log").read_text().splitlines()
        return [(line.split('"')[1].split()[0], line.split('"')[1].split()[1],
                 int(line.split('"')[2].split()[0])) for line in lines]

    def stop(self):
        self._process.stop()


@pytest.fixture
def lighttpd(tmp_path_factory):
    server = Lighttpd(tmp_path_factory.mktemp("lighttpd"))
    yield server
    server.stop()


class Apache:
    """Apache httpd with mod_dav serving WebDAV on .port from .root; .requests() once stopped."""

    def __init__(self):
        if not apache_config.find_apache():
            pytest.fail("Apache with mod_dav not installed: apt-get install apache2-bin")
        # Not under pytest's private temporary folder: a root start serves as "nobody".
        self.folder = pathlib.Path(tempfile.mkdtemp(prefix="sendrix-apache-"))
        os.chmod(self.folder, 0o755)
        self.root = self.folder / "root"
        self.port = free_port()
        apache_config.write_config(self.folder, self.port)
        self._process = ServerProcess("apache", apache_config.apache_command(self.folder),
                                      [self.port], self.folder)

    def url(self, path):
        return f"http://127.0.0.1:{self.port}{path}"

    def put(self, path, content):
        """Places a file on the server as if a client had stored it, owned by its workers."""
        target = self.root / path.lstrip("/")
        target.parent.mkdir(parents=True, exist_ok=True)
        target.write_bytes(content)
        user = apache_config.worker_user()
        if user is not None:
            for folder in [target, *target.relative_to(self.root).parents]:
                os.chown(self.root / folder, user.pw_uid, user.pw_gid)

    def requests(self):
        """(method, path, status) of every request; all are logged once httpd has stopped."""
        self.stop()
        lines = (self.folder / "access.log").read_text().splitlines()
        return [(method, path, int(status))
                for status, method, path in (line.split(" ", 2) for line in lines)]

    def stop(self):
        self._process.stop()


@pytest.fixture
def apache():
    server = Apache()
    yield server
    server.stop()
    shutil.rmtree(server.folder, ignore_errors=True)

"""lighttpd with mod_webdav on loopback, for the tests of WebDAV collections: unlike the nginx of
the other tests, it creates no missing folders for a PUT (409), as Apache's mod_dav does not."""
import pathlib
import shutil

import pytest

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

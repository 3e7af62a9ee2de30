"""The HTTP part of the upload benchmark: sendrix next to curl, both against one nginx.

sendrix runs at /display:silent, and at the default display and at /display:log with stdout to
a file, whose size the table shows; curl runs `-T` for the big file and one process with every
upload for the small ones, so both keep one connection.
"""
import sys

from bench_core import BIG, MANY, LoopbackServer, Run
import nginx_config
from ports import free_ports

TITLE = "sendrix and curl against nginx on loopback"


class Nginx(LoopbackServer):
    """nginx storing PUTs into .root over HTTP (.port) and HTTPS (.tls_port, its authority's
    certificate in .ca_file); body_buffer as nginx_config.write_config takes it."""

    def __init__(self, folder, body_buffer=None):
        folder.mkdir()
        super().__init__("nginx", folder, folder / "root")
        self.port, self.tls_port = free_ports(2)
        self.ca_file, _ = nginx_config.make_certificates(folder)
        nginx_config.write_config(folder, self.port, self.tls_port, self.root, body_buffer)
        if not nginx_config.find_nginx():
            sys.exit("nginx not installed: apt-get install nginx-light")
        self.start(nginx_config.nginx_command(folder), self.port)

    def url(self, path):
        return f"http://127.0.0.1:{self.port}{path}"

    def https_url(self, path):
        return f"https://localhost:{self.tls_port}{path}"

    def requests(self):
        log = self.folder / "access.log"
        return len(log.read_bytes().splitlines()) if log.exists() else 0

    def clear_log(self):
        # nginx appends to its log, so emptying the file in place is enough.
        (self.folder / "access.log").write_bytes(b"")


def curl_config(folder, tree, server):
    config = folder / "curl-http.config"
    with open(config, "w") as f:
        for path in sorted(tree.rglob("*.dat")):
            relative = path.relative_to(tree)
            f.write(f'upload-file = "{path}"\nurl = "{server.url(f"/many/{relative}")}"\n'
                    'output = "/dev/null"\n')
    return config


def runs(sendrix, data, server, folder):
    config = curl_config(folder, data.tree, server)
    big, many = server.root / "big", server.root / "many"
    return [
        # workload, tool, command, stdout to a file, source, where the server stores it
        Run(BIG, "sendrix silent", [sendrix, str(data.big), server.url("/big/"),
                                    "/display:silent"], False, data.big, big),
        Run(BIG, "sendrix display", [sendrix, str(data.big), server.url("/big/")], True,
            data.big, big),
        Run(BIG, "sendrix log", [sendrix, str(data.big), server.url("/big/"), "/display:log"],
            True, data.big, big),
        Run(BIG, "curl", ["curl", "-sS", "-o", "/dev/null", "-T", str(data.big),
                          server.url("/big/")], False, data.big, big),
        Run(MANY, "sendrix silent", [sendrix, str(data.tree), server.url("/many/"), "/subdir",
                                     "/display:silent"], False, data.tree, many),
        Run(MANY, "sendrix display", [sendrix, str(data.tree), server.url("/many/"), "/subdir"],
            True, data.tree, many),
        Run(MANY, "curl", ["curl", "-sS", "-K", str(config)], False, data.tree, many),
    ]

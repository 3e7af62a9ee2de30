"""The FTP part of the upload benchmark: sendrix next to curl and lftp, all against one vsftpd.

sendrix runs at /display:silent and at the default display with stdout to a file, with /validate
so that it makes the folders; curl makes them with --ftp-create-dirs and sends every small file
from one process; lftp uses `put` for the big file and `mirror -R` for the tree.

Every tool works on a single control connection, one transfer at a time, in active mode
(sendrix's default); the 2,000 files are also sent in passive mode. This system's libcurl (7.88)
opens a passive data connection only when it is called again after the server's reply, and says
so by no socket or timer: sendrix calls it again at once, while curl's own tool waits for its
poll to time out and loses up to a second on some of the files. Active mode has its own limit on
loopback: every data connection leaves a port in TIME_WAIT for a minute, and after many
thousands of them finding a free port to listen on costs seconds of system time; the rounds of
repeats spread that over every tool alike.
"""
import sys

from bench_core import BIG, MANY, LoopbackServer, Run, curl_config
from ports import free_port
import debian_packages
import proftpd_config
import vsftpd_config

TITLE = "sendrix, curl and lftp against vsftpd on loopback, active mode unless marked passive"

# sendrix makes the target folders as it goes.
SENDRIX_SWITCHES = ["/validate"]

# One connection and one transfer at a time, as sendrix and curl work; no permission or time
# stamp commands after each store, so every tool does the same work: folders and stores. A
# failure ends lftp at once instead of being retried.
LFTP_SETTINGS = ("set cmd:fail-exit yes; set net:max-retries 1; "
                 "set net:connection-limit 1; set mirror:parallel-transfer-count 1; "
                 "set mirror:parallel-directories no; set ftp:use-site-utime off; "
                 "set ftp:use-site-utime2 off")


class Vsftpd(LoopbackServer):
    """vsftpd taking anonymous logins whose login folder is .root; with tls (a
    vsftpd_config.Tls), only over TLS. It listens on listen, with passive_ports passive ports
    (.passive_range: lowest, highest), announcing passive_address when given instead."""

    login = None  # anonymous

    def __init__(self, folder, tls=None, name="vsftpd", passive_ports=10, listen="127.0.0.1",
                 passive_address=None):
        super().__init__(name, folder, folder / "root")
        if not vsftpd_config.find_vsftpd():
            sys.exit("vsftpd not installed: apt-get install vsftpd")
        self.port = free_port()
        self.passive_range = vsftpd_config.free_port_range(passive_ports)
        command = vsftpd_config.write_config(folder, self.port, self.passive_range, self.root,
                                             tls, listen=listen, passive_address=passive_address)
        self.start(command, self.port, host=listen)

    def url(self, path):
        return f"ftp://127.0.0.1:{self.port}{path}"

    def requests(self):
        return len(vsftpd_config.command_lines(self.folder))

    def clear_log(self):
        # vsftpd appends to its log, so emptying the file in place is enough.
        vsftpd_config.log_path(self.folder).write_bytes(b"")


def lftp(server, commands, passive=False):
    mode = f"set ftp:passive-mode {'on' if passive else 'off'}"
    return ["lftp", "--norc", "-c", f"{LFTP_SETTINGS}; {mode}; open {server.url('')}; {commands}"]


def runs(sendrix, data, server, folder):
    config = curl_config(folder / "curl-ftp.config", data.tree, server)
    curl_passive = ["curl", "-sS", "--ftp-create-dirs"]
    curl = [*curl_passive, "--ftp-port", "-"]
    big_url, many_url = server.url("/big/"), server.url("/many/")
    big, many = server.root / "big", server.root / "many"
    return [
        # workload, tool, command, stdout to a file, source, where the server stores it
        Run(BIG, "sendrix silent", [sendrix, str(data.big), big_url, *SENDRIX_SWITCHES,
                                    "/display:silent"], False, data.big, big),
        Run(BIG, "sendrix display", [sendrix, str(data.big), big_url, *SENDRIX_SWITCHES], True,
            data.big, big),
        Run(BIG, "curl", [*curl, "-T", str(data.big), big_url], False, data.big, big),
        Run(BIG, "lftp", lftp(server, f"mkdir -p -f big; put -O big {data.big}"), False,
            data.big, big),
        Run(MANY, "sendrix silent", [sendrix, str(data.tree), many_url, *SENDRIX_SWITCHES,
                                     "/subdir", "/display:silent"], False, data.tree, many),
        Run(MANY, "sendrix display", [sendrix, str(data.tree), many_url, *SENDRIX_SWITCHES,
                                      "/subdir"], True, data.tree, many),
        Run(MANY, "curl", [*curl, "-K", str(config)], False, data.tree, many),
        Run(MANY, "lftp", lftp(server, f"mirror -R --no-perms {data.tree} many"), False,
            data.tree, many),
        Run(MANY, "sendrix passive", [sendrix, str(data.tree), many_url, *SENDRIX_SWITCHES,
                                      "/subdir", "/passive", "/display:silent"], False,
            data.tree, many),
        Run(MANY, "curl passive", [*curl_passive, "-K", str(config)], False, data.tree, many),
        Run(MANY, "lftp passive", lftp(server, f"mirror -R --no-perms {data.tree} many", True),
            False, data.tree, many),
    ]


def require_proftpd():
    """Unpacks ProFTPD's packages the first time; exits saying why when they cannot be had."""
    try:
        proftpd_config.unpacked()
    except debian_packages.Unavailable as error:
        sys.exit(f"ProFTPD cannot be unpacked: {error}")


class Proftpd(LoopbackServer):
    """ProFTPD (tests/servers/proftpd_config.py, unpacked from Debian's packages) whose user
    .login has .root as its login folder, with passive_ports passive ports."""

    login = (proftpd_config.USER, proftpd_config.PASSWORD)

    def __init__(self, folder, name="proftpd", passive_ports=10):
        super().__init__(name, folder, folder / "root")
        require_proftpd()
        self.port = free_port()
        command = proftpd_config.write_config(folder, self.port,
                                              vsftpd_config.free_port_range(passive_ports),
                                              self.root)
        self.start(command, self.port)

    def url(self, path):
        return f"ftp://127.0.0.1:{self.port}{path}"

    def requests(self):
        return len(proftpd_config.command_lines(self.folder))

    def clear_log(self):
        proftpd_config.clear_logs(self.folder)

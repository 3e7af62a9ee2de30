"""The FTP over TLS part of the upload benchmark: sendrix next to curl --ssl-reqd, both against
one vsftpd with explicit TLS (AUTH TLS) on loopback, TLS 1.3, every data connection resuming the
control connection's TLS session.

Both tools trust the same file of authorities, the system's bundle with the test authority added,
as a machine that trusts its usual authorities would (SSL_CERT_FILE for sendrix, --cacert for
curl); OpenSSL holds every certificate of it in memory, so it counts in the peak RSS. Both work in
passive mode (this system's libcurl sends active-mode data connections without TLS, so sendrix
refuses them) and on one control connection. sendrix runs at /display:silent and at the default
display with stdout to a file, with /validate so that it makes the folders; curl makes them with
--ftp-create-dirs. The 2,000 files run for sendrix alone: curl's own tool, sending them from one
process (-K), has vsftpd refuse some of its data connections ("522 SSL connection failed:
session reuse required"), as it closes a data connection before reading the server's TLS 1.3
ticket for the next one.
"""
import pathlib

import certificates
import vsftpd_config
from bench_core import BIG, MANY, Run
from ftp_bench import Vsftpd

TITLE = "sendrix and curl --ssl-reqd against vsftpd with TLS 1.3 on loopback, passive mode"

SENDRIX_SWITCHES = ["/tls", "/passive", "/validate"]


# The system's own authorities, where Debian keeps them.
SYSTEM_BUNDLE = pathlib.Path("/etc/ssl/certs/ca-certificates.crt")


class VsftpdTls(Vsftpd):
    """vsftpd that takes logins and data only over TLS, with a certificate from a test
    authority; .ca_file holds the system's authorities and that one."""

    def __init__(self, folder):
        folder = pathlib.Path(folder)
        folder.mkdir()
        test_authority, _ = certificates.make_certificates(folder)
        self.ca_file = folder / "trusted.pem"
        system = SYSTEM_BUNDLE.read_bytes() if SYSTEM_BUNDLE.exists() else b""
        self.ca_file.write_bytes(system + test_authority.read_bytes())
        super().__init__(folder, vsftpd_config.Tls("explicit", folder / "server.pem",
                                                   folder / "server.key"))

    def trusting(self, command):
        """command run trusting .ca_file alone."""
        return ["env", f"SSL_CERT_FILE={self.ca_file}", "SSL_CERT_DIR=", *command]


def runs(sendrix, data, server, folder):
    curl = ["curl", "-sS", "--ssl-reqd", "--cacert", str(server.ca_file), "--ftp-create-dirs"]
    big_url, many_url = server.url("/big/"), server.url("/many/")
    big, many = server.root / "big", server.root / "many"
    trusting = server.trusting
    return [
        # workload, tool, command, stdout to a file, source, where the server stores it
        Run(BIG, "sendrix silent", trusting([sendrix, str(data.big), big_url, *SENDRIX_SWITCHES,
                                             "/display:silent"]), False, data.big, big),
        Run(BIG, "sendrix display", trusting([sendrix, str(data.big), big_url,
                                              *SENDRIX_SWITCHES]), True, data.big, big),
        Run(BIG, "curl", [*curl, "-T", str(data.big), big_url], False, data.big, big),
        Run(MANY, "sendrix silent", trusting([sendrix, str(data.tree), many_url,
                                              *SENDRIX_SWITCHES, "/subdir", "/display:silent"]),
            False, data.tree, many),
    ]

"""The FTP over TLS part of the upload benchmark: sendrix next to curl --ssl-reqd, both against
one vsftpd with explicit TLS (AUTH TLS) on loopback, TLS 1.3, every data connection resuming the
control connection's TLS session.

Both tools trust the system's authorities and the test one, as a machine that trusts its usual
authorities would: a folder like /etc/ssl/certs (the system's certificates and the test
authority, hashed by openssl rehash) takes the system folder's place, SSL_CERT_DIR for sendrix
and --capath for curl; each tool otherwise keeps its own way with the system's store (curl also
loads the system's file of authorities whole, sendrix reads the folder alone). Both work in
passive mode (this system's libcurl sends active-mode data connections without TLS, so sendrix
refuses them) and on one control connection. sendrix runs at /display:silent and at the default
display with stdout to a file, with /validate so that it makes the folders; curl makes them with
--ftp-create-dirs. The 2,000 files run for sendrix alone: curl's own tool, sending them from one
process (-K), has vsftpd refuse some of its data connections ("522 SSL connection failed:
session reuse required"), as it closes a data connection before reading the server's TLS 1.3
ticket for the next one.
"""
import pathlib
import shutil
import subprocess

import certificates
import vsftpd_config
from bench_core import BIG, MANY, Run
from ftp_bench import Vsftpd

TITLE = "sendrix and curl --ssl-reqd against vsftpd with TLS 1.3 on loopback, passive mode"

SENDRIX_SWITCHES = ["/tls", "/passive", "/validate"]


# The system's own folder of authorities, where Debian keeps it.
SYSTEM_FOLDER = pathlib.Path("/etc/ssl/certs")


def trusted_folder(folder, test_authority):
    """folder filled with the system's authorities and test_authority, hashed for OpenSSL."""
    folder.mkdir()
    for certificate in SYSTEM_FOLDER.glob("*.pem"):
        shutil.copy(certificate, folder / certificate.name)
    shutil.copy(test_authority, folder / "sendrix-test-authority.pem")
    subprocess.run(["openssl", "rehash", str(folder)], check=True, capture_output=True)
    return folder


class VsftpdTls(Vsftpd):
    """vsftpd that takes logins and data only over TLS, with a certificate from a test
    authority; .ca_folder holds the system's authorities and that one."""

    def __init__(self, folder):
        folder = pathlib.Path(folder)
        folder.mkdir()
        test_authority, _ = certificates.make_certificates(folder)
        self.ca_folder = trusted_folder(folder / "authorities", test_authority)
        super().__init__(folder, vsftpd_config.Tls("explicit", folder / "server.pem",
                                                   folder / "server.key"))

    def trusting(self, command):
        """sendrix's command, run with .ca_folder in place of the system's folder."""
        return ["env", "SSL_CERT_FILE=", f"SSL_CERT_DIR={self.ca_folder}", *command]


def runs(sendrix, data, server, folder):
    curl = ["curl", "-sS", "--ssl-reqd", "--capath", str(server.ca_folder), "--ftp-create-dirs"]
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

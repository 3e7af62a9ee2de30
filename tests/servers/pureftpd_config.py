"""A throwaway pure-ftpd for the tests: its command line and its user database.

pure-ftpd 1.0.50 from Debian's pure-ftpd package, unpacked into a cache folder
(debian_packages.py) rather than installed, since the package conflicts with vsftpd. One server
in the foreground on a loopback port, with passive ports in the given range, and no anonymous
logins: user "tester" / "secret" (a PureDB file of its own, made with pure-pw) stores into the
root folder, which is its login folder. pure-ftpd runs a session as the user it maps a login to,
never as root: when started by root, "tester" is "nobody" and the root folder is open to all.

With TLS, the certificate and key given are used and TLS is required for the login and every
data connection: a cleartext USER is answered "421 ... cleartext sessions ... are not accepted".
max_clients caps the sessions at once; the one over it is answered with a 421 greeting.

Usage: pureftpd_config.py FOLDER PORT [CERTIFICATE KEY]
       (makes FOLDER/users.pdb and FOLDER/root, and prints the command line that runs it)
"""
import os
import pathlib
import pwd
import shlex
import subprocess
import sys

import debian_packages
from vsftpd_config import free_port_range

PACKAGES = ("pure-ftpd",)
USER = "tester"
PASSWORD = "secret"


def unpacked():
    """The folder the package is unpacked in (fetched the first time); raises
    debian_packages.Unavailable when it cannot be had."""
    return debian_packages.unpacked(PACKAGES)


def _session_user():
    """(uid, gid) that sessions run as: the starting user's own, or nobody's for root."""
    if os.getuid() != 0:
        return os.getuid(), os.getgid()
    nobody = pwd.getpwnam("nobody")
    return nobody.pw_uid, nobody.pw_gid


def command_line(folder, port, passive_ports, root, tls=None, max_clients=None):
    """Makes the user database in folder and the root folder; returns the command line that
    runs pure-ftpd on 127.0.0.1:port with the (lowest, highest) passive ports, TLS required with
    tls = (certificate, key) or none at all, and at most max_clients sessions at once."""
    packages = unpacked()
    folder = pathlib.Path(folder).resolve()
    folder.mkdir(parents=True, exist_ok=True)
    root = pathlib.Path(root).resolve()
    root.mkdir(parents=True, exist_ok=True)
    uid, gid = _session_user()
    if uid != os.getuid():
        root.chmod(0o777)
    environment = dict(os.environ, LD_LIBRARY_PATH=debian_packages.library_path(packages))
    subprocess.run([str(packages / "usr/bin/pure-pw"), "useradd", USER, "-u", str(uid),
                    "-g", str(gid), "-d", str(root), "-f", str(folder / "users.passwd"),
                    "-m", "-F", str(folder / "users.pdb")],
                   input=f"{PASSWORD}\n{PASSWORD}\n", text=True, capture_output=True,
                   check=True, env=environment)
    command = ["/usr/bin/env", "LD_LIBRARY_PATH=" + environment["LD_LIBRARY_PATH"],
               str(packages / "usr/sbin/pure-ftpd"), "--bind", f"127.0.0.1,{port}",
               "--passiveportrange", f"{passive_ports[0]}:{passive_ports[1]}",
               "--login", f"puredb:{folder / 'users.pdb'}", "--noanonymous", "--dontresolve",
               "--pidfile", str(folder / "pure-ftpd.pid")]
    if tls:
        certificate, key = (pathlib.Path(path).resolve() for path in tls)
        command += ["--tls", "3", "--certfile", f"{certificate},{key}"]
    if max_clients:
        command += ["--maxclientsnumber", str(max_clients)]
    return command


if __name__ == "__main__":
    out = pathlib.Path(sys.argv[1]).resolve()
    tls = sys.argv[3:5] if len(sys.argv) > 3 else None
    print(shlex.join(command_line(out, int(sys.argv[2]), free_port_range(10), out / "root", tls)))

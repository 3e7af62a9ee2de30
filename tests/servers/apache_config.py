"""A throwaway Apache httpd with mod_dav for the tests: its configuration and its command line.

One prefork httpd in the foreground on a loopback port, with its own configuration, logs, lock
database and runtime folder, never the system's service. Its one folder is WebDAV's root
(PUT, DELETE, MKCOL, MOVE, PROPFIND). Apache holds RFC 4918 to the letter where nginx and
lighttpd do not: MOVE needs an absolute URI in Destination, and a HEAD of an empty file carries
no Content-Length. The access log has one line per request: "STATUS METHOD PATH", the path
percent-decoded (so it may hold blanks) with its query.

Apache refuses to serve as root, so a root start hands the workers to the user "nobody": the
folder is then made outside any private temporary folder and given to that user. A start by
anyone else serves as that user.

Usage: apache_config.py FOLDER PORT
       (writes FOLDER/httpd.conf with its root at FOLDER/root and prints the command line that
       runs it in the foreground)
"""
import os
import pathlib
import pwd
import shlex
import shutil
import sys

MODULES = pathlib.Path("/usr/lib/apache2/modules")
# The modules loaded, by their names in LoadModule.
MODULE_FILES = {
    "mpm_prefork_module": "mod_mpm_prefork.so",
    "authz_core_module": "mod_authz_core.so",
    "dav_module": "mod_dav.so",
    "dav_fs_module": "mod_dav_fs.so",
}

CONFIG = """\
ServerRoot "{folder}"
DefaultRuntimeDir "{folder}"
PidFile "{folder}/httpd.pid"
Listen 127.0.0.1:{port}
ServerName 127.0.0.1
{modules}
{user}
StartServers 1
MinSpareServers 1
MaxSpareServers 2
ErrorLog "{folder}/error.log"
LogLevel warn
LogFormat "%>s %m %U%q" sendrix
CustomLog "{folder}/access.log" sendrix
DavLockDB "{folder}/davlock"
DocumentRoot "{root}"
<Directory "{root}">
    Dav On
    Require all granted
</Directory>
"""


def find_apache():
    """httpd's path, or None when it or one of its modules is missing (Debian's apache2-bin)."""
    program = shutil.which("apache2", path="/usr/sbin:/usr/bin:/usr/local/sbin")
    if program is None or not all((MODULES / f).exists() for f in MODULE_FILES.values()):
        return None
    return program


def worker_user():
    """The account the workers run as when root starts httpd; None for anyone else."""
    return pwd.getpwnam("nobody") if os.getuid() == 0 else None


def write_config(folder, port):
    """Writes folder/httpd.conf and makes folder/root; a root start gives both to the workers'
    user, who must be able to reach folder (so it must not lie under a private folder)."""
    folder = pathlib.Path(folder)
    root = folder / "root"
    root.mkdir(parents=True, exist_ok=True)
    user = worker_user()
    user_lines = ""
    if user is not None:
        user_lines = f"User #{user.pw_uid}\nGroup #{user.pw_gid}"
        for path in (folder, root):
            os.chown(path, user.pw_uid, user.pw_gid)
    modules = "\n".join(f"LoadModule {name} {MODULES / file}"
                        for name, file in MODULE_FILES.items())
    config = folder / "httpd.conf"
    config.write_text(CONFIG.format(folder=folder, port=port, root=root, modules=modules,
                                    user=user_lines))
    return config


def apache_command(folder):
    """The command line that runs the configured httpd in the foreground, in a session of its
    own: when it stops, httpd signals its whole process group, which would otherwise be the
    test run's."""
    return ["setsid", find_apache() or "apache2", "-DFOREGROUND", "-f",
            str(pathlib.Path(folder) / "httpd.conf")]


if __name__ == "__main__":
    out = pathlib.Path(sys.argv[1]).resolve()
    write_config(out, int(sys.argv[2]))
    print(shlex.join(apache_command(out)))

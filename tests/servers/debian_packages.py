"""Debian packages unpacked into a cache folder, for servers the tests run but must not install.

ProFTPD and pure-ftpd conflict with vsftpd as packages (each is an "ftp-server"), so installing
one would remove the vsftpd the other tests need. Their packages are fetched with `apt-get
download` and unpacked with `dpkg -x` into one folder instead, with the libraries they need that
the system lacks; nothing is installed and no service starts. The programs run from there with
LD_LIBRARY_PATH pointing at the unpacked libraries.

The cache is CACHE (default: the build folder's "server-packages", beside the tests' build);
SENDRIX_SERVER_PACKAGES names another. Each set of packages is fetched once: test modules run
side by side take turns through a lock, and later runs find it ready.

Usage: debian_packages.py PACKAGE...   (unpacks them and prints the folder they are in)
"""
import fcntl
import glob
import os
import pathlib
import shutil
import subprocess
import sys

REPO = pathlib.Path(__file__).resolve().parents[2]
DEFAULT_CACHE = REPO / "build" / "server-packages"


class Unavailable(Exception):
    """The packages could not be fetched or unpacked; the text says why."""


def cache_folder():
    return pathlib.Path(os.environ.get("SENDRIX_SERVER_PACKAGES") or DEFAULT_CACHE)


def _run(command, cwd=None):
    result = subprocess.run(command, cwd=cwd, capture_output=True, text=True)
    if result.returncode != 0:
        raise Unavailable(f"{' '.join(command)} failed: {(result.stderr or result.stdout).strip()}")
    return result.stdout


def _installed(package):
    result = subprocess.run(["dpkg-query", "-W", "-f=${Status}", package], capture_output=True,
                            text=True)
    return result.returncode == 0 and result.stdout == "install ok installed"


def _library_needs(deb):
    """The library packages a .deb depends on (the first of each set of alternatives)."""
    depends = _run(["dpkg-deb", "-f", str(deb), "Depends"]).strip()
    names = [item.split("|")[0].split("(")[0].strip().split(":")[0]
             for item in depends.split(",") if item.strip()]
    return [name for name in names if name.startswith("lib")]


def _download(packages, folder):
    """apt-get download of packages into folder; the package lists are fetched once if apt
    knows none of them yet (a fresh machine), when this user may."""
    try:
        _run(["apt-get", "download", *packages], cwd=folder)
    except Unavailable:
        if os.getuid() != 0:
            raise
        _run(["apt-get", "update", "-q"])
        _run(["apt-get", "download", *packages], cwd=folder)


def _fetch(packages, root):
    """Downloads packages and, transitively, the libraries they need that are not installed,
    and unpacks them all into root."""
    debs = root.parent / (root.name + ".debs")
    shutil.rmtree(debs, ignore_errors=True)
    shutil.rmtree(root, ignore_errors=True)
    debs.mkdir(parents=True)
    wanted, seen = list(packages), set()
    while wanted:
        _download(wanted, debs)
        seen.update(wanted)
        needs = set()
        for deb in debs.glob("*.deb"):
            needs.update(_library_needs(deb))
        wanted = sorted(name for name in needs - seen if not _installed(name))
    for deb in sorted(debs.glob("*.deb")):
        _run(["dpkg-deb", "-x", str(deb), str(root)])
    shutil.rmtree(debs)


def unpacked(packages, cache=None):
    """The folder where packages (and the libraries they need) are unpacked, fetching them the
    first time. Raises Unavailable when they cannot be had."""
    if not shutil.which("apt-get") or not shutil.which("dpkg-deb"):
        raise Unavailable("apt-get and dpkg-deb are needed to fetch "
                          + ", ".join(packages) + " (a Debian system)")
    cache = pathlib.Path(cache or cache_folder())
    cache.mkdir(parents=True, exist_ok=True)
    root = cache / "-".join(sorted(packages))
    ready = root / ".unpacked"
    with open(cache / ".lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if not ready.exists():
            _fetch(packages, root)
            ready.write_text("\n".join(sorted(packages)) + "\n")
    return root


def library_path(root):
    """The LD_LIBRARY_PATH value that finds the libraries unpacked under root."""
    folders = (glob.glob(str(root / "usr/lib/*-linux-gnu"))
               + glob.glob(str(root / "lib/*-linux-gnu")))
    return ":".join(sorted(folders))


if __name__ == "__main__":
    try:
        print(unpacked(sys.argv[1:]))
    except Unavailable as error:
        sys.exit(str(error))

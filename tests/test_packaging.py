"""Packaging end to end: what `make install` puts where, the manual pages as man and groff
render them, and the shell completions as bash and zsh load and run them."""
import gzip
import os
import pathlib
import re
import shutil
import subprocess

import pytest

from conftest import REPO

PAGES = ["sendrix.1", "sendrix-token.1"]
BASH_COMPLETION = REPO / "completions" / "sendrix.bash"
ZSH_COMPLETION = REPO / "completions" / "_sendrix"


@pytest.fixture(scope="module")
def build_folder(sendrix):
    """The CMake build folder that made the binary under test."""
    folder = pathlib.Path(sendrix.binary).resolve().parent
    if not (folder / "CMakeCache.txt").is_file():
        pytest.fail(f"{folder} is not a CMake build folder: the install cannot be tested")
    return folder


def test_install_puts_every_file_in_its_place_under_destdir_and_prefix(build_folder, tmp_path):
    environment = dict(os.environ, DESTDIR=str(tmp_path))
    result = subprocess.run(["cmake", "--install", str(build_folder), "--prefix", "/opt/sx"],
                            env=environment, capture_output=True, text=True)
    assert result.returncode == 0, result.stderr
    root = tmp_path / "opt" / "sx"
    installed = sorted(str(p.relative_to(root)) for p in root.rglob("*") if p.is_file())
    assert installed == [
        "bin/sendrix",
        "bin/sendrix-token",
        "share/bash-completion/completions/sendrix",
        "share/doc/sendrix/README.md",
        "share/doc/sendrix/copyright",
        "share/man/man1/sendrix-token.1.gz",
        "share/man/man1/sendrix.1.gz",
        "share/zsh/site-functions/_sendrix",
    ]
    for page in PAGES:
        packed = root / "share" / "man" / "man1" / f"{page}.gz"
        assert gzip.decompress(packed.read_bytes()) == (REPO / "man" / page).read_bytes(), page
    assert os.access(root / "bin" / "sendrix", os.X_OK)


@pytest.mark.parametrize("page", PAGES)
def test_manual_page_renders_without_a_warning(page):
    source = str(REPO / "man" / page)
    groff = subprocess.run(["groff", "-ww", "-z", "-man", "-Tutf8", source], capture_output=True)
    assert (groff.returncode, groff.stderr) == (0, b""), groff.stderr
    man = subprocess.run(["man", "--warnings", "-l", source], capture_output=True,
                         env=dict(os.environ, MANWIDTH="80"))
    assert (man.returncode, man.stderr) == (0, b""), man.stderr
    text = re.sub(rb".\x08", b"", man.stdout)  # without the overstrike of bold and underline
    assert b"\nSYNOPSIS\n" in text and b"\nEXIT STATUS\n" in text


def test_sendrix_page_names_every_switch_that_help_lists(sendrix):
    shown = sendrix.run("--help").stdout.decode()
    switches = set(re.findall(r"(?:^|[\s\[])/([a-z]+)", shown))
    page = (REPO / "man" / "sendrix.1").read_text()
    missing = [s for s in sorted(switches)
               if not re.search(rf"^\.B[IR]? /{s}\b", page, re.MULTILINE)]
    assert len(switches) >= 25 and missing == [], missing


def complete(line):
    """What the bash completion offers for the line, the cursor at its end."""
    script = (f'source "{BASH_COMPLETION}"\n'
              'COMP_LINE=$1; COMP_POINT=${#COMP_LINE}; _sendrix\n'
              'printf "%s\\n" "${COMPREPLY[@]}"\n')
    result = subprocess.run(["bash", "-c", script, "bash", line], capture_output=True,
                            text=True, cwd=REPO)
    assert result.returncode == 0 and result.stderr == "", result.stderr
    return [word for word in result.stdout.split("\n") if word]


def test_completion_scripts_load():
    assert subprocess.run(["bash", "-n", str(BASH_COMPLETION)]).returncode == 0
    if shutil.which("zsh"):
        assert subprocess.run(["zsh", "-n", str(ZSH_COMPLETION)]).returncode == 0
    registered = subprocess.run(["bash", "-c", f'source "{BASH_COMPLETION}"; complete -p sendrix'],
                                capture_output=True, text=True)
    assert registered.stdout.strip() == "complete -F _sendrix sendrix"


# bash replaces only what follows the word's last ':' or '=', so that is what is offered.
@pytest.mark.parametrize("line, offered", [
    # line typed                               completions offered
    ("sendrix a.txt http://h/ /disp",          ["/display:"]),
    ("sendrix a.txt http://h/ -disp",          ["-display:"]),
    ("sendrix a.txt http://h/ /display:",      ["silent", "progress", "normal", "log"]),
    ("sendrix a.txt http://h/ /display:l",     ["log"]),
    ("sendrix a.txt http://h/ --display=p",    ["progress"]),
    ("sendrix a.txt http://h/ --dr",           ["--dryrun", "--dry-run"]),
    ("sendrix a.txt http://h/ --known",        ["--knownhosts=", "--known-hosts="]),
    ("sendrix a.txt http://h/ user pw /par",   ["/parallel:", "/partsize:"]),
    ("sendrix a.txt http://h/ /p",             ["/passive", "/post", "/proxy", "/parallel:",
                                                "/partsize:"]),
    ("sendrix a.txt s3://b/ /endp",            ["/endpoint:"]),
    ("sendrix a.txt s3://b/ --reg",            ["--region="]),
    ("sendrix a.txt http://h/ /key:complet",   ["completions/"]),
    ("sendrix a.txt http://h/ /exc",           ["/exclude:", "/exclude-from:"]),
    ("sendrix a.txt http://h/ --exclude-from=complet", ["completions/"]),
    ("sendrix a.txt http://h/ -li",            ["-limit:"]),
    ("sendrix a.txt ht",                       ["http://", "https://"]),
    ("sendrix a.txt ftp",                      ["ftp://", "ftps://"]),
    ("sendrix a.txt ftp:",                     ["//"]),
    ("sendrix a.txt s",                        ["sftp://", "s3://"]),
    ("sendrix Makef",                          ["Makefile"]),
    ("sendrix a.txt http://h/ user",           []),
])
def test_bash_completion_offers(line, offered):
    assert complete(line) == offered, line


def test_debian_package_holds_the_files_and_computed_depends(build_folder, tmp_path):
    result = subprocess.run(["cpack", "-G", "DEB", "-B", str(tmp_path)], cwd=build_folder,
                            capture_output=True, text=True)
    assert result.returncode == 0, result.stdout + result.stderr
    [package] = tmp_path.glob("sendrix_*_amd64.deb") or tmp_path.glob("sendrix_*.deb")
    fields = {name: subprocess.run(["dpkg-deb", "-f", str(package), name], capture_output=True,
                                   text=True).stdout.strip()
              for name in ("Package", "Depends", "Section")}
    assert (fields["Package"], fields["Section"]) == ("sendrix", "net")
    # Computed from the libraries the binaries link, not written by hand.
    depends = {entry.split(" ")[0] for entry in fields["Depends"].split(", ")}
    assert {"libc6", "libcurl4", "libssl3"} <= depends, fields["Depends"]
    listing = subprocess.run(["dpkg-deb", "-c", str(package)], capture_output=True,
                             text=True).stdout
    files = {line.split()[-1].lstrip(".") for line in listing.splitlines()
             if not line.startswith("d")}
    assert {"/usr/bin/sendrix", "/usr/bin/sendrix-token", "/usr/share/man/man1/sendrix.1.gz",
            "/usr/share/man/man1/sendrix-token.1.gz",
            "/usr/share/bash-completion/completions/sendrix",
            "/usr/share/doc/sendrix/copyright"} <= files, files

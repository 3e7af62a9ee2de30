"""/keeptime end to end: the stored file's modification time, read back by stat on the server's
disk, is the local file's over FTP and FTPS (pyftpdlib's MFMT) and SFTP (sshd), also under
/atomic; an
FTP server without MFMT (vsftpd, pyftpdlib told so) and nginx keep the upload's outcome and the
run says so once on stderr."""
import os

import pytest

from conftest import FTP_PASSWORD, FTP_USER, LOGIN_FOLDER, FtpServer, _require_pyftpdlib
from recording_server import make_tree
from sshd_server import client_home, sshd  # noqa: F401  (sshd is a fixture)
from test_sftp_upload import key_login

FILES = {"a.txt": b"alpha", "b.txt": b"bravo", "sub": {"c.txt": b"charlie"}}
NAMES = ["a.txt", "b.txt", "sub/c.txt"]
# A local time well in the past, distinct for each file.
TIMES = {name: 1_600_000_000 + 3600 * n for n, name in enumerate(NAMES)}
NO_MFMT = (b"/keeptime: the FTP server offers no MFMT, so its files keep the time of their "
           b"upload.\n")
NO_HTTP_TIME = (b"/keeptime: HTTP and WebDAV have no standard way to set a modification time, so "
                b"the files keep the time of their upload.\n")


def outbox(tmp_path):
    folder = make_tree(tmp_path / "outbox", FILES)
    for name, moment in TIMES.items():
        os.utime(folder / name, (moment, moment))
    return folder


def stored_times(stored):
    return {name: int(stored(name).stat().st_mtime) for name in NAMES}


def run(sendrix, tmp_path, url, *args, env=None):
    return sendrix.run("outbox", url, *args, "/subdir", "/keeptime", cwd=tmp_path, env=env)


@pytest.mark.parametrize("atomic", [[], ["/atomic"]], ids=["plain", "atomic"])
@pytest.mark.parametrize("tls", [False, True], ids=["ftp", "ftps"])
def test_ftp_sets_the_time_with_mfmt_after_the_store(sendrix, request, tmp_path, atomic, tls):
    ftp_server = request.getfixturevalue("ftp_server_tls" if tls else "ftp_server")
    ftp_server.clear()
    outbox(tmp_path)
    secure = ["/tls", "/passive"] if tls else []
    trust = request.getfixturevalue("test_certificates").trusted() if tls else None

    result = run(sendrix, tmp_path, ftp_server.url("/up/"), FTP_USER, FTP_PASSWORD, "/validate",
                 *secure, *atomic, env=trust)

    assert (result.returncode, result.stderr) == (0, b"")
    assert stored_times(lambda name: ftp_server.local(f"{LOGIN_FOLDER}/up/{name}")) == TIMES
    commands = ftp_server.log_lines()
    for name in NAMES:
        target = f"{LOGIN_FOLDER}/up/{name}"
        if atomic:
            # The temporary: ".NAME.TOKEN.part" beside the target.
            folder, _, base = target.rpartition("/")
            target = next(c[len("STOR "):] for c in commands
                          if c.startswith(f"STOR {folder}/.{base}.") and c.endswith(".part"))
        mfmt = next(i for i, command in enumerate(commands)
                    if command.startswith("MFMT ") and command.endswith(" " + target))
        # The time goes on the stored file (the temporary under /atomic) before any rename.
        assert commands.index(f"STOR {target}") < mfmt
        if atomic:
            assert mfmt < commands.index(f"RNFR {target}")


def test_sftp_sets_the_time_in_the_store(sendrix, sshd, tmp_path):
    folder = sshd.make_folder("keeptime")
    outbox(tmp_path)
    for atomic in ([], ["/atomic"]):
        result = run(sendrix, tmp_path, sshd.url(f"{folder}/"), key_login(sshd), "/validate",
                     *atomic, env=client_home(tmp_path / "home", sshd))
        assert (result.returncode, result.stderr) == (0, b""), atomic
        assert stored_times(lambda name: folder / name) == TIMES, atomic
        assert not any(p.name.endswith(".part") for p in folder.rglob("*")), atomic


@pytest.fixture(scope="module")
def ftp_server_without_mfmt(tmp_path_factory):
    _require_pyftpdlib()
    server = FtpServer(tmp_path_factory.mktemp("ftp_without_mfmt"), extra=["--without", "MFMT"])
    yield server
    server.stop()


@pytest.mark.parametrize("server_name", ["vsftpd", "ftp_server_without_mfmt"])
def test_an_ftp_server_without_mfmt_is_said_once(sendrix, request, tmp_path, server_name):
    server = request.getfixturevalue(server_name)
    server.clear()
    outbox(tmp_path)
    login = [FTP_USER, FTP_PASSWORD] if server_name != "vsftpd" else []

    result = run(sendrix, tmp_path, server.url("/up/"), *login, "/validate")

    assert (result.returncode, result.stderr) == (0, NO_MFMT)
    assert result.stdout.endswith(b"\n17Bytes in 3 file(s) uploaded. 0 error(s).\nDone.\n")
    assert not any(line.startswith("MFMT ") for line in server.log_lines())


def test_http_keeps_the_outcome_and_says_so_once(sendrix, nginx, tmp_path):
    nginx.clear()
    outbox(tmp_path)

    result = run(sendrix, tmp_path, nginx.url("/up/"))

    assert (result.returncode, result.stderr) == (0, NO_HTTP_TIME)
    assert result.stdout.endswith(b"\n17Bytes in 3 file(s) uploaded. 0 error(s).\nDone.\n")
    assert {name: (nginx.root / "up" / name).read_bytes() for name in ["a.txt", "b.txt"]} == \
        {"a.txt": b"alpha", "b.txt": b"bravo"}


def test_kept_times_make_a_second_update_run_skip_everything(sendrix, ftp_server, tmp_path):
    ftp_server.clear()
    outbox(tmp_path)
    url = ftp_server.url("/up/")
    first = run(sendrix, tmp_path, url, FTP_USER, FTP_PASSWORD, "/validate", "/update")
    assert first.returncode == 0
    second = run(sendrix, tmp_path, url, FTP_USER, FTP_PASSWORD, "/validate", "/update")
    assert (second.returncode, second.stderr) == (0, b"")
    assert second.stdout.endswith(b"\n0Bytes in 0 file(s) uploaded, 3 skipped. 0 error(s).\n"
                                  b"Done.\n")

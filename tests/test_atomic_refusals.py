"""/atomic's rename of the temporary into place. Over OpenSSH it replaces the old copy in one
step. Where the server will not rename, a refused rename leaves the old copy where it was, the
old copy is replaced only where the refusal came because it exists, and the new copy is never
deleted once the old one has gone: against OpenSSH's internal-sftp with renames refused
(-P rename,posix-rename) and pyftpdlib users and rules that refuse them. Temporaries have names
that no real file has."""
import os
import re

import pytest

from conftest import FTP_PASSWORD, FTP_USER, LOGIN_FOLDER, part_name
from sshd_server import Sshd, client_home, sshd  # noqa: F401  (a fixture)
from test_atomic_verify import ftp_commands
from test_sftp_upload import key_login

NO_RENAME_USER = "norename"  # servers/ftp_server.py: may store and delete, not rename


def files_in(folder):
    return sorted(entry.name for entry in folder.iterdir() if entry.is_file())


@pytest.fixture(scope="module")
def locked_sshd():
    server = Sshd(sftp_options=("-P", "rename,posix-rename"))
    yield server
    server.stop()


@pytest.fixture(scope="module")
def logging_sshd():
    """sshd whose SFTP server logs every request it serves."""
    server = Sshd(log_requests=True)
    yield server
    server.stop()


def test_sftp_atomic_replaces_the_old_copy_in_one_step(sendrix, logging_sshd, tmp_path):
    target = logging_sshd.make_folder("one-step")
    (target / "a.bin").write_bytes(b"old copy")
    content = os.urandom(30000)
    (tmp_path / "a.bin").write_bytes(content)
    result = sendrix.run("a.bin", logging_sshd.url(f"{target}/"), key_login(logging_sshd),
                         "/atomic", cwd=tmp_path, env=client_home(tmp_path / "home", logging_sshd))
    assert (result.returncode, result.stderr) == (0, b"")
    assert (target / "a.bin").read_bytes() == content
    assert files_in(target) == ["a.bin"]
    # OpenSSH's posix-rename, which replaces at once: the old copy is never removed first.
    requests = re.findall(r'(posix-rename|rename|remove) (?:old|name) "([^"]*)"',
                          logging_sshd.sftp_requests())
    assert len(requests) == 1 and requests[0][0] == "posix-rename", requests
    assert part_name(str(target), "a.bin").fullmatch(requests[0][1]), requests


@pytest.mark.parametrize("old", [b"old copy", None], ids=["replacing", "new"])
def test_sftp_refused_rename_keeps_the_old_copy(sendrix, locked_sshd, tmp_path, old):
    target = locked_sshd.make_folder(f"locked-{old is None}")
    if old is not None:
        (target / "a.bin").write_bytes(old)
    (tmp_path / "a.bin").write_bytes(os.urandom(30000))
    result = sendrix.run("a.bin", locked_sshd.url(f"{target}/"), key_login(locked_sshd),
                         "/atomic", "/move", cwd=tmp_path,
                         env=client_home(tmp_path / "home", locked_sshd))
    assert result.returncode == 8, result.stderr
    assert b"\nRename failed: " in result.stderr
    # The temporary goes, since the old copy (or no copy) stands as before.
    assert files_in(target) == ([] if old is None else ["a.bin"])
    if old is not None:
        assert (target / "a.bin").read_bytes() == old
    assert (tmp_path / "a.bin").exists()


def test_ftp_refused_rnfr_sends_no_rnto_and_keeps_the_old_copy(sendrix, ftp_server, tmp_path):
    ftp_server.clear()
    folder = ftp_server.local(LOGIN_FOLDER)
    (folder / "a.bin").write_bytes(b"old copy")
    (tmp_path / "a.bin").write_bytes(os.urandom(30000))
    result = sendrix.run("a.bin", ftp_server.url("/"), NO_RENAME_USER, FTP_PASSWORD, "/atomic",
                         "/move", cwd=tmp_path)
    assert result.returncode == 8, result.stderr
    assert result.stderr.endswith(b"\nRename failed: \n550 Not enough privileges.\n\n")
    assert (folder / "a.bin").read_bytes() == b"old copy"
    assert files_in(folder) == ["a.bin"]
    assert (tmp_path / "a.bin").exists()
    commands = ftp_commands(ftp_server, {"RNFR", "RNTO", "DELE"})
    part = commands[0].split(" ", 1)[1]
    assert part_name(LOGIN_FOLDER, "a.bin").fullmatch(part), commands
    # The old copy is in the way, so moving it aside is tried, and refused alike; no RNTO goes
    # after a refused RNFR, and only the temporary is deleted.
    assert commands == [f"RNFR {part}", f"RNFR {LOGIN_FOLDER}/a.bin", f"DELE {part}"]


def test_ftp_rename_refused_over_an_existing_file_moves_the_old_copy_aside_first(
        sendrix, ftp_server, tmp_path):
    ftp_server.clear()
    folder = ftp_server.local(LOGIN_FOLDER)
    (folder / "keep-a.bin").write_bytes(b"old copy")
    content = os.urandom(30000)
    (tmp_path / "keep-a.bin").write_bytes(content)
    result = sendrix.run("keep-a.bin", ftp_server.url("/"), FTP_USER, FTP_PASSWORD, "/atomic",
                         "/move", cwd=tmp_path)
    assert (result.returncode, result.stderr) == (0, b"")
    assert (folder / "keep-a.bin").read_bytes() == content
    assert files_in(folder) == ["keep-a.bin"]
    commands = ftp_commands(ftp_server, {"RNFR", "RNTO", "DELE"})
    target = f"{LOGIN_FOLDER}/keep-a.bin"
    part = commands[0].split(" ", 1)[1]
    assert part_name(LOGIN_FOLDER, "keep-a.bin").fullmatch(part), commands
    aside = commands[3].split(" ", 1)[1]
    assert re.fullmatch(re.escape(f"{LOGIN_FOLDER}/.keep-a.bin.") + r"[0-9a-f]{12}\.old", aside)
    # Refused over the old copy, which then goes aside; it is deleted only once the new copy
    # has taken its name.
    assert commands == [f"RNFR {part}", f"RNTO {target}", f"RNFR {target}", f"RNTO {aside}",
                        f"RNFR {part}", f"RNTO {target}", f"DELE {aside}"]


# --- Temporaries that clash with real files ---

@pytest.mark.parametrize("protocol", ["ftp", "sftp"])
def test_temporaries_never_take_the_name_of_a_listed_file_or_one_already_there(
        sendrix, ftp_server, sshd, tmp_path, protocol):
    # ".a.bin.part" is a file of its own: on the server already, and listed beside a.bin.
    if protocol == "ftp":
        ftp_server.clear()
        folder = ftp_server.local(LOGIN_FOLDER)
        url, login, env = ftp_server.url("/"), [FTP_USER, FTP_PASSWORD], None
    else:
        folder = sshd.make_folder("clash")
        url, login = sshd.url(f"{folder}/"), [key_login(sshd)]
        env = client_home(tmp_path / "home", sshd)
    (folder / ".a.bin.part").write_bytes(b"already there")
    # A server copy of another name first: it stays whatever the order of the files.
    (tmp_path / "one").mkdir()
    (tmp_path / "one" / "a.bin").write_bytes(os.urandom(3 * 1024 * 1024))
    first = sendrix.run("one", url, *login, "/atomic", cwd=tmp_path, env=env)
    assert (first.returncode, first.stderr) == (0, b"")
    assert (folder / ".a.bin.part").read_bytes() == b"already there"

    contents = {"a.bin": os.urandom(3 * 1024 * 1024), ".a.bin.part": b"14 bytes here."}
    (tmp_path / "both").mkdir()
    for name, content in contents.items():
        (tmp_path / "both" / name).write_bytes(content)
    both = sendrix.run("both", url, *login, "/atomic", "/parallel:2", "/move", cwd=tmp_path,
                       env=env)
    assert (both.returncode, both.stderr) == (0, b"")
    assert {name: (folder / name).read_bytes() for name in files_in(folder)} == contents
    assert os.listdir(tmp_path / "both") == []

"""FTP uploads end to end: a tree of awkward names stored byte-identical on pyftpdlib and vsftpd,
in active and passive mode, with one login for the run; /delete, also over TLS; 2,000 small
files."""
import random

import pytest

from conftest import (FTP_PASSWORD, FTP_USER, files_under, ftp_completion, ftp_progress,
                      ftp_run_header, ftp_walk_text, walk_files)
from recording_server import NO_FILE_SPECIFIED, closing_summary, make_tree

AWKWARD_TREE = {
    "a b.txt": b"a blank in the name\n",
    "100%.txt": b"a percent sign stays a percent sign\n",
    "%41%2F.txt": b"percent escapes are not decoded\n",
    "gr\u00fc\u00dfe \u65e5\u672c.txt": "UTF-8 name and content: gr\u00fc\u00dfe\n".encode(),
    ".profile": b"a dot-file is sent like any other\n",
    "empty.bin": b"",
    "block.bin": random.Random(1).randbytes(4096),
    "big.bin": random.Random(2).randbytes(5_000_000),
    "crlf nul.bin": b"line one\r\nline two\r\n\x00\x00binary\x00\r\n",
    "a name that is far longer than forty bytes.txt": b"shortened in the name line\n",
    "new folder": {
        "inner %20.txt": b"inside a folder with a blank\n",
        "deeper": {"x.txt": b"two levels down\n", ".hidden": b"also sent\n"},
        "empty folder": {},
    },
    ".git": {"never.txt": b"a dot-folder is never entered\n"},
}

# server fixture, login arguments
SERVERS = {
    "pyftpdlib": ("ftp_server", [FTP_USER, FTP_PASSWORD]),
    "vsftpd": ("vsftpd", []),
}
# mode, switches, the data connection commands the server may receive in that mode
MODES = {
    "active": ([], {"PORT", "EPRT"}),
    "passive": (["/passive"], {"PASV", "EPSV"}),
}
DATA_COMMANDS = {"PORT", "EPRT", "PASV", "EPSV"}


def commands(lines, *verbs):
    """The log lines whose command is one of verbs, in order."""
    return [line for line in lines if line.split(" ", 1)[0].upper() in verbs]


@pytest.mark.parametrize("mode", MODES)
@pytest.mark.parametrize("server_name", SERVERS)
def test_awkward_tree_arrives_byte_identical(sendrix, request, tmp_path, server_name, mode):
    fixture, login = SERVERS[server_name]
    switches, mode_commands = MODES[mode]
    server = request.getfixturevalue(fixture)
    server.clear()
    make_tree(tmp_path / "outbox", AWKWARD_TREE)
    files = walk_files(tmp_path / "outbox")
    walk, total = ftp_walk_text(files)

    result = sendrix.run("outbox", server.url("/up/"), *login, "/subdir", "/validate", *switches,
                         cwd=tmp_path)

    case = (server_name, mode)
    assert (result.returncode, result.stderr) == (0, b""), case
    header = ftp_run_header(server.port, passive=bool(switches), login=bool(login))
    assert result.stdout == (header + NO_FILE_SPECIFIED + walk
                             + closing_summary(total, len(files), 0)), case
    sent = {path: (tmp_path / "outbox" / path).read_bytes() for path, _ in files}
    assert not any(path.startswith(".git") for path in sent)
    assert files_under(server.local(server.login_folder + "/up")) == sent, case

    lines = server.log_lines()
    assert server.login_count() == 1, (case, lines)
    assert "TYPE I" in lines, case
    data = {line.split(" ", 1)[0].upper() for line in commands(lines, *DATA_COMMANDS)}
    assert data and data <= mode_commands, (case, data)
    assert sorted(commands(lines, "STOR")) == sorted(
        server.as_logged(f"STOR {server.login_folder}/up/{path}") for path in sent), case
    assert not any(".git" in line for line in commands(lines, "CWD", "MKD")), case


# transport: server fixture, switches, whether the run is secure; over TLS, /delete behaves as
# over plain FTP
TRANSPORTS = {
    "ftp": ("ftp_server", [], False),
    "ftps": ("ftp_server_tls", ["/tls", "/passive"], True),
}


@pytest.mark.parametrize("transport", TRANSPORTS)
@pytest.mark.parametrize("switches", [[], ["/validate"]], ids=["plain", "validate"])
def test_delete_precedes_each_store(sendrix, request, tmp_path, switches, transport):
    fixture, transport_switches, secure = TRANSPORTS[transport]
    server = request.getfixturevalue(fixture)
    env = request.getfixturevalue("test_certificates").trusted() if secure else None
    server.clear()
    folder = server.login_folder + "/in"
    server.local(folder).mkdir()
    server.local(folder + "/old.txt").write_bytes(b"stale copy on the server\n")
    make_tree(tmp_path / "outbox", {"old.txt": b"replaces the stale copy\n",
                                    "new.txt": b"not on the server before\n"})
    files = walk_files(tmp_path / "outbox")
    walk, total = ftp_walk_text(files)

    result = sendrix.run("outbox", server.url("/in/"), "/delete", *switches, *transport_switches,
                         cwd=tmp_path, env=env)

    # A missing remote file changes nothing and prints nothing.
    case = (transport, switches)
    assert (result.returncode, result.stderr) == (0, b""), case
    assert result.stdout == (ftp_run_header(server.port, passive=secure, secure=secure)
                             + NO_FILE_SPECIFIED + walk
                             + closing_summary(total, len(files), 0)), case
    assert files_under(server.local(folder)) == {
        path: (tmp_path / "outbox" / path).read_bytes() for path, _ in files}
    expected = [line for path, _ in files
                for line in (f"DELE {folder}/{path}", f"STOR {folder}/{path}")]
    assert commands(server.log_lines(), "DELE", "STOR") == expected, case


def test_two_thousand_small_files_over_one_connection(sendrix, ftp_server, tmp_path):
    ftp_server.clear()
    rng = random.Random(4)
    make_tree(tmp_path / "outbox", {
        f"d{folder:02}": {f"f{number:03}.dat": rng.randbytes(rng.randrange(0, 300))
                          for number in range(100)}
        for folder in range(20)})
    files = walk_files(tmp_path / "outbox")
    walk, total = ftp_walk_text(files)

    result = sendrix.run("outbox", ftp_server.url("/bulk/"), "/subdir", "/validate", cwd=tmp_path,
                         timeout=300)

    assert (result.returncode, result.stderr) == (0, b"")
    assert result.stdout == (ftp_run_header(ftp_server.port) + NO_FILE_SPECIFIED + walk
                             + closing_summary(total, 2000, 0))
    bulk = ftp_server.login_folder + "/bulk"
    assert files_under(ftp_server.local(bulk)) == {
        path: (tmp_path / "outbox" / path).read_bytes() for path, _ in files}
    lines = ftp_server.log_lines()
    assert ftp_server.login_count() == 1
    assert len(commands(lines, "STOR")) == 2000
    # Folder requests only for the first file of each folder: the login folder's two elements
    # and "bulk" once, then each new folder once.
    assert len(commands(lines, "CWD")) == 2 + 1 + 20
    assert sorted(commands(lines, "MKD")) == sorted(
        [f"MKD {bulk}"] + [f"MKD {bulk}/d{folder:02}" for folder in range(20)])


@pytest.mark.parametrize(
    "size, level",
    [
        # file size in bytes, display level
        (0, "progress"),
        (4097, "progress"),
        (50_000_000, "progress"),
        (4097, "silent"),
    ],
    ids=["empty", "one-block-and-a-byte", "50-mb-exact-percentages", "silent"],
)
def test_progress_lines_by_display_level(sendrix, ftp_server, tmp_path, size, level):
    ftp_server.clear()
    name = "progress file.bin"
    content = random.Random(size).randbytes(size)
    (tmp_path / name).write_bytes(content)

    result = sendrix.run(name, ftp_server.url("/in/"), "/validate", f"/display:{level}",
                         cwd=tmp_path)

    assert (result.returncode, result.stderr) == (0, b""), (size, level)
    expected = ftp_progress(name, size) + ftp_completion(name, size) if level == "progress" else b""
    assert result.stdout == expected, (size, level)
    stored = ftp_server.local(ftp_server.login_folder + "/in/" + name)
    assert stored.read_bytes() == content, (size, level)

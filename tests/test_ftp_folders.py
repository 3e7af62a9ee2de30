"""The folder walk of /validate end to end, from the server's command log: which folders are
entered and created for each file, what a later file costs, and the folders that cannot be
entered or created."""
import pytest

from conftest import READ_ONLY_FOLDER, ftp_run_header, ftp_walk_text, walk_files
from recording_server import NO_FILE_SPECIFIED, closing_summary, make_tree, shorten_name

FOLDER_AND_STORE = ("CWD", "MKD", "STOR")


def folder_requests(lines):
    """The CWD, MKD and STOR lines of the command log, in order."""
    return [line for line in lines if line.split(" ", 1)[0].upper() in FOLDER_AND_STORE]


def new(folder):
    """Entering a folder that is not there yet: refused, then created."""
    return [f"CWD {folder}", f"MKD {folder}"]


def make_server_entries(server, entries):
    """Server folders (ending in "/") and files (holding their own path) to put in place first."""
    for entry in entries:
        path = server.local(entry)
        if entry.endswith("/"):
            path.mkdir(parents=True, exist_ok=True)
        else:
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_bytes(entry.encode())


def at_login(lines, login):
    """Lines written for any login folder: "~" stands for it and "ENTER" for entering each of its
    elements from the root down."""
    home = login.rstrip("/")
    elements = home.split("/")[1:]
    enter = [f"CWD /{'/'.join(elements[:n])}" for n in range(1, len(elements) + 1)]
    return [out for line in lines
            for out in (enter if line == "ENTER" else [line.replace("~", home)])]


# Some trees give two files whose order is the system's entry order; such a case lists the
# expected requests for each order, keyed by the local file stored first.
WALK_CASES = [
    # id, server fixtures, server entries in place, URL path, local tree,
    # {first file stored: expected CWD/MKD/STOR lines}
    ("same-folder-twice", ["ftp_server", "vsftpd"], [], "/",
     {"s": {"a.txt": b"a", "b.txt": b"b"}}, {
         "s/a.txt": ["ENTER", *new("~/s"), "STOR ~/s/a.txt", "STOR ~/s/b.txt"],
         "s/b.txt": ["ENTER", *new("~/s"), "STOR ~/s/b.txt", "STOR ~/s/a.txt"],
     }),
    ("existing-folders-only-entered", ["ftp_server", "vsftpd"], ["~/x/"], "/x/y/",
     {"f.txt": b"f"}, {
         "f.txt": ["ENTER", "CWD ~/x", *new("~/x/y"), "STOR ~/x/y/f.txt"],
     }),
    ("sibling-with-longer-name", ["ftp_server", "vsftpd"], [], "/",
     {"a": {"b": {"1.txt": b"1"}, "bc": {"2.txt": b"2"}}}, {
         "a/b/1.txt": ["ENTER", *new("~/a"), *new("~/a/b"), "STOR ~/a/b/1.txt",
                       *new("~/a/bc"), "STOR ~/a/bc/2.txt"],
         "a/bc/2.txt": ["ENTER", *new("~/a"), *new("~/a/bc"), "STOR ~/a/bc/2.txt",
                        *new("~/a/b"), "STOR ~/a/b/1.txt"],
     }),
    ("parent-after-child", ["ftp_server", "vsftpd"], [], "/",
     {"a": {"b": {"c": {"1.txt": b"1"}, "2.txt": b"2"}}}, {
         "a/b/c/1.txt": ["ENTER", *new("~/a"), *new("~/a/b"), *new("~/a/b/c"),
                         "STOR ~/a/b/c/1.txt", "CWD ~/a/b", "STOR ~/a/b/2.txt"],
         "a/b/2.txt": ["ENTER", *new("~/a"), *new("~/a/b"), "STOR ~/a/b/2.txt",
                       *new("~/a/b/c"), "STOR ~/a/b/c/1.txt"],
     }),
    ("blank-from-percent-20", ["ftp_server", "vsftpd"], [], "/my%20folder/", {"f.txt": b"f"}, {
        "f.txt": ["ENTER", *new("~/my folder"), "STOR ~/my folder/f.txt"],
    }),
    ("file-in-the-root", ["ftp_server_at_root"], [], "/",
     {"f.txt": b"f", "s": {"g.txt": b"g"}}, {
         "f.txt": ["STOR /f.txt", *new("/s"), "STOR /s/g.txt"],
         "s/g.txt": [*new("/s"), "STOR /s/g.txt", "STOR /f.txt"],
     }),
]


@pytest.mark.parametrize(
    "fixture, entries, url_path, tree, expected",
    [(fixture, *case[2:]) for case in WALK_CASES for fixture in case[1]],
    ids=[f"{case[0]}-{fixture}" for case in WALK_CASES for fixture in case[1]])
def test_folder_requests(sendrix, request, tmp_path, fixture, entries, url_path, tree, expected):
    server = request.getfixturevalue(fixture)
    server.clear()
    make_server_entries(server, at_login(entries, server.login_folder))
    make_tree(tmp_path / "outbox", tree)
    files = walk_files(tmp_path / "outbox")
    walk, total = ftp_walk_text(files)

    result = sendrix.run("outbox", server.url(url_path), "/subdir", "/validate", cwd=tmp_path)

    case = (fixture, url_path)
    assert (result.returncode, result.stderr) == (0, b""), case
    assert result.stdout == (ftp_run_header(server.port) + NO_FILE_SPECIFIED + walk
                             + closing_summary(total, len(files), 0)), case
    base = server.login_folder.rstrip("/") + url_path.replace("%20", " ")
    for path, _ in files:
        assert server.local(base + path).read_bytes() == (tmp_path / "outbox" / path).read_bytes()
    assert folder_requests(server.log_lines()) == at_login(expected[files[0][0]],
                                                           server.login_folder), case


REFUSED_CASES = [
    # id, server fixture, server entries in place, URL path, expected CWD/MKD lines for each
    # file, the server's reply to the MKD
    ("element-is-a-file", "ftp_server", ["~/in/", "~/in/blocker"], "/in/blocker/",
     ["ENTER", "CWD ~/in", *new("~/in/blocker")], b"550 File exists."),
    ("element-is-a-file", "vsftpd", ["~/in/", "~/in/blocker"], "/in/blocker/",
     ["ENTER", "CWD ~/in", *new("~/in/blocker")], b"550 Create directory operation failed."),
    ("ancestor-neither-entered-nor-created", "ftp_server", ["~/nocwd-gate/inner/"],
     "/nocwd-gate/inner/", ["ENTER", *new("~/nocwd-gate")], b"550 File exists."),
    ("read-only-parent", "ftp_server", [], "/locked/new/",
     ["ENTER", f"CWD {READ_ONLY_FOLDER}", *new(f"{READ_ONLY_FOLDER}/new")],
     b"550 Not enough privileges."),
]


@pytest.mark.parametrize("fixture, entries, url_path, requests, reply",
                         [case[1:] for case in REFUSED_CASES],
                         ids=[f"{case[0]}-{case[1]}" for case in REFUSED_CASES])
def test_folder_that_cannot_be_made(sendrix, request, tmp_path, fixture, entries, url_path,
                                    requests, reply):
    server = request.getfixturevalue(fixture)
    server.clear()
    make_server_entries(server, at_login(entries, server.login_folder))
    make_tree(tmp_path / "outbox", {"a.txt": b"a", "b.txt": b"b"})
    names = [path for path, _ in walk_files(tmp_path / "outbox")]

    result = sendrix.run("outbox", server.url(url_path), "/validate", cwd=tmp_path)

    # Each file fails on its own; a walk that failed is not remembered, so the second file walks
    # again. Nothing is stored.
    case = (fixture, url_path)
    assert result.returncode == 8, case
    assert result.stdout == (ftp_run_header(server.port) + NO_FILE_SPECIFIED
                             + b"".join(shorten_name(name) + b": " for name in names)
                             + closing_summary(0, 2, 2)), case
    assert result.stderr == b"\nUnable to create target folder on server: \n%s\n\n" % reply * 2
    assert folder_requests(server.log_lines()) == at_login(requests, server.login_folder) * 2, case
    assert not [line for line in server.log_lines() if line.startswith("STOR")], case

"""The folder walk of /validate end to end, from the server's command log: which folders are
entered and created for each file, what a later file costs, and the folders that cannot be
entered or created."""
import pytest

from conftest import LOGIN_FOLDER, READ_ONLY_FOLDER, ftp_run_header, ftp_walk_text, walk_files
from recording_server import NO_FILE_SPECIFIED, closing_summary, make_tree, shorten_name

HOME = LOGIN_FOLDER
ENTER_HOME = ["CWD /home", f"CWD {HOME}"]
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


# Some trees give two files whose order is the system's entry order; such a case lists the
# expected requests for each order, keyed by the local file stored first.
WALK_CASES = [
    # id, server fixture, server entries in place, URL path, local tree,
    # {first file stored: expected CWD/MKD/STOR lines}
    ("same-folder-twice", "ftp_server", [], "/", {"s": {"a.txt": b"a", "b.txt": b"b"}}, {
        "s/a.txt": ENTER_HOME + new(f"{HOME}/s") + [f"STOR {HOME}/s/a.txt", f"STOR {HOME}/s/b.txt"],
        "s/b.txt": ENTER_HOME + new(f"{HOME}/s") + [f"STOR {HOME}/s/b.txt", f"STOR {HOME}/s/a.txt"],
    }),
    ("existing-folders-only-entered", "ftp_server", [f"{HOME}/x/"], "/x/y/", {"f.txt": b"f"}, {
        "f.txt": ENTER_HOME + [f"CWD {HOME}/x"] + new(f"{HOME}/x/y") + [f"STOR {HOME}/x/y/f.txt"],
    }),
    ("sibling-with-longer-name", "ftp_server", [], "/",
     {"a": {"b": {"1.txt": b"1"}, "bc": {"2.txt": b"2"}}}, {
         "a/b/1.txt": ENTER_HOME + new(f"{HOME}/a") + new(f"{HOME}/a/b")
         + [f"STOR {HOME}/a/b/1.txt"] + new(f"{HOME}/a/bc") + [f"STOR {HOME}/a/bc/2.txt"],
         "a/bc/2.txt": ENTER_HOME + new(f"{HOME}/a") + new(f"{HOME}/a/bc")
         + [f"STOR {HOME}/a/bc/2.txt"] + new(f"{HOME}/a/b") + [f"STOR {HOME}/a/b/1.txt"],
     }),
    ("parent-after-child", "ftp_server", [], "/",
     {"a": {"b": {"c": {"1.txt": b"1"}, "2.txt": b"2"}}}, {
         "a/b/c/1.txt": ENTER_HOME + new(f"{HOME}/a") + new(f"{HOME}/a/b") + new(f"{HOME}/a/b/c")
         + [f"STOR {HOME}/a/b/c/1.txt", f"CWD {HOME}/a/b", f"STOR {HOME}/a/b/2.txt"],
         "a/b/2.txt": ENTER_HOME + new(f"{HOME}/a") + new(f"{HOME}/a/b")
         + [f"STOR {HOME}/a/b/2.txt"] + new(f"{HOME}/a/b/c") + [f"STOR {HOME}/a/b/c/1.txt"],
     }),
    ("blank-from-percent-20", "ftp_server", [], "/my%20folder/", {"f.txt": b"f"}, {
        "f.txt": ENTER_HOME + new(f"{HOME}/my folder") + [f"STOR {HOME}/my folder/f.txt"],
    }),
    ("file-in-the-root", "ftp_server_at_root", [], "/", {"f.txt": b"f", "s": {"g.txt": b"g"}}, {
        "f.txt": ["STOR /f.txt"] + new("/s") + ["STOR /s/g.txt"],
        "s/g.txt": new("/s") + ["STOR /s/g.txt", "STOR /f.txt"],
    }),
]


@pytest.mark.parametrize("fixture, entries, url_path, tree, expected",
                         [case[1:] for case in WALK_CASES], ids=[case[0] for case in WALK_CASES])
def test_folder_requests(sendrix, request, tmp_path, fixture, entries, url_path, tree, expected):
    server = request.getfixturevalue(fixture)
    server.clear()
    make_server_entries(server, entries)
    make_tree(tmp_path / "outbox", tree)
    files = walk_files(tmp_path / "outbox")
    walk, total = ftp_walk_text(files)

    result = sendrix.run("outbox", server.url(url_path), "/subdir", "/validate", cwd=tmp_path)

    assert (result.returncode, result.stderr) == (0, b""), url_path
    assert result.stdout == (ftp_run_header(server.port) + NO_FILE_SPECIFIED + walk
                             + closing_summary(total, len(files), 0)), url_path
    base = server.login_folder.rstrip("/") + url_path.replace("%20", " ")
    for path, _ in files:
        assert server.local(base + path).read_bytes() == (tmp_path / "outbox" / path).read_bytes()
    assert folder_requests(server.log_lines()) == expected[files[0][0]], url_path


REFUSED_CASES = [
    # id, server entries in place, URL path, expected CWD/MKD lines for each file, reply to MKD
    ("element-is-a-file", [f"{HOME}/in/", f"{HOME}/in/blocker"], "/in/blocker/",
     ENTER_HOME + [f"CWD {HOME}/in"] + new(f"{HOME}/in/blocker"), b"550 File exists."),
    ("ancestor-neither-entered-nor-created", [f"{HOME}/nocwd-gate/inner/"], "/nocwd-gate/inner/",
     ENTER_HOME + new(f"{HOME}/nocwd-gate"), b"550 File exists."),
    ("read-only-parent", [], "/locked/new/",
     ENTER_HOME + [f"CWD {READ_ONLY_FOLDER}"] + new(f"{READ_ONLY_FOLDER}/new"),
     b"550 Not enough privileges."),
]


@pytest.mark.parametrize("entries, url_path, requests, reply",
                         [case[1:] for case in REFUSED_CASES],
                         ids=[case[0] for case in REFUSED_CASES])
def test_folder_that_cannot_be_made(sendrix, ftp_server, tmp_path, entries, url_path, requests,
                                    reply):
    ftp_server.clear()
    make_server_entries(ftp_server, entries)
    make_tree(tmp_path / "outbox", {"a.txt": b"a", "b.txt": b"b"})
    names = [path for path, _ in walk_files(tmp_path / "outbox")]

    result = sendrix.run("outbox", ftp_server.url(url_path), "/validate", cwd=tmp_path)

    # Each file fails on its own; a walk that failed is not remembered, so the second file walks
    # again. Nothing is stored.
    assert result.returncode == 8, url_path
    assert result.stdout == (ftp_run_header(ftp_server.port) + NO_FILE_SPECIFIED
                             + b"".join(shorten_name(name) + b": " for name in names)
                             + closing_summary(0, 2, 2)), url_path
    assert result.stderr == b"\nUnable to create target folder on server: \n%s\n\n" % reply * 2
    assert folder_requests(ftp_server.log_lines()) == requests * 2, url_path
    assert not (ftp_server.local(ftp_server.login_folder + url_path) / "a.txt").exists()

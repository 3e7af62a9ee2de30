"""The local file walk end to end over HTTP: patterns that match nothing, entries that are not
regular files, /stop, /move, /archive and the display levels."""
import contextlib
import errno
import os
import subprocess

import pytest

from recording_server import (NO_FILE_SPECIFIED, closing_summary, file_text, http_summary,
                              make_tree, progress_text)
from recording_server import recording_server  # noqa: F401  (the fixture)

CONTENT = b"ten bytes!"
NO_SUCH_FILE = b"\nSource file error: No such file or directory\n\n"


def test_pattern_that_matches_nothing(sendrix, recording_server, tmp_path):
    recording_server.clear()
    (tmp_path / "a.txt").write_bytes(CONTENT)

    result = sendrix.run("*.none", recording_server.url("/in/"), cwd=tmp_path)

    assert result.returncode == 7
    assert result.stderr == NO_SUCH_FILE
    assert result.stdout == http_summary(recording_server.port) + closing_summary(0, 0, 1)
    assert recording_server.requests() == []


def test_fifo_fails_on_its_own_and_the_other_files_go(sendrix, recording_server, tmp_path):
    recording_server.clear()
    outbox = make_tree(tmp_path / "outbox", {"a.txt": CONTENT, "b.txt": CONTENT})
    os.mkfifo(outbox / "pipe")
    expected = b"".join(b"pipe: " if name == "pipe" else file_text(name, len(CONTENT))
                        for name in os.listdir(outbox))

    result = sendrix.run("outbox", recording_server.url("/in/"), cwd=tmp_path, timeout=30)

    assert result.returncode == 7
    assert result.stderr.startswith(b"\nSource file error: ") and result.stderr.endswith(b"\n\n")
    assert result.stderr.count(b"Source file error") == 1
    assert result.stdout == (http_summary(recording_server.port) + NO_FILE_SPECIFIED + expected
                             + closing_summary(2 * len(CONTENT), 2, 1))
    assert sorted(r["target"] for r in recording_server.requests()) == ["/in/a.txt", "/in/b.txt"]


TWO_FOLDERS = {"a": {"x.txt": CONTENT, "y.txt": CONTENT}, "b": {"z.txt": CONTENT}}
EMPTY_MATCHING_FOLDERS = {"d1.txt": {}, "d2.txt": {}}


@pytest.mark.parametrize(
    "tree, pattern, url_path, args, attempted, errors, status",
    [
        # local tree, pattern, URL path, switches, files attempted, errors, exit status
        (TWO_FOLDERS, "outbox", "/status/500/", ["/subdir"], 3, 3, 8),
        (TWO_FOLDERS, "outbox", "/status/500/", ["/subdir", "/stop"], 1, 1, 8),
        (EMPTY_MATCHING_FOLDERS, "outbox/*.txt", "/in/", ["/subdir"], 0, 2, 7),
        (EMPTY_MATCHING_FOLDERS, "outbox/*.txt", "/in/", ["/subdir", "/stop"], 0, 1, 7),
    ],
    ids=["refused-all", "refused-stop-in-subfolder", "no-match-in-subfolders",
         "no-match-in-subfolder-stop"],
)
def test_stop_ends_the_walk_at_every_level(sendrix, recording_server, tmp_path, tree, pattern,
                                           url_path, args, attempted, errors, status):
    recording_server.clear()
    make_tree(tmp_path / "outbox", tree)

    result = sendrix.run(pattern, recording_server.url(url_path), *args, cwd=tmp_path)

    assert result.returncode == status, args
    assert result.stdout.endswith(closing_summary(attempted * len(CONTENT), attempted, errors)), \
        (args, result.stdout[-80:])
    assert len(recording_server.requests()) == attempted, args


@contextlib.contextmanager
def read_only_outbox(folder, files):
    """`folder` holding `files` (name -> bytes), where nothing can be deleted: a folder without
    write permission, or for root, whom permissions do not stop, a tmpfs mounted read-only."""
    folder.mkdir()
    if os.geteuid() != 0:
        make_tree(folder, files)
        folder.chmod(0o555)
        try:
            yield folder
        finally:
            folder.chmod(0o755)
        return
    mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=1m", "tmpfs", str(folder)],
                             capture_output=True, text=True)
    if mounted.returncode != 0:
        pytest.skip(f"running as root, and a read-only tmpfs cannot be mounted: {mounted.stderr}")
    try:
        make_tree(folder, files)
        subprocess.run(["mount", "-o", "remount,ro", str(folder)], check=True)
        yield folder
    finally:
        subprocess.run(["umount", str(folder)], check=True)


@pytest.mark.parametrize("args, attempted", [(["/move"], 2), (["/move", "/stop"], 1)],
                         ids=["go-on", "stop"])
def test_failed_deletion_is_reported_and_counts(sendrix, recording_server, tmp_path, args,
                                                attempted):
    recording_server.clear()
    with read_only_outbox(tmp_path / "outbox", {"a.txt": CONTENT, "b.txt": CONTENT}) as outbox:
        result = sendrix.run("outbox", recording_server.url("/in/"), *args, cwd=tmp_path)
        left = sorted(p.name for p in outbox.iterdir())

    assert result.returncode == 7
    assert result.stderr.count(b"\nDeletion failed: ") == attempted, result.stderr
    assert result.stdout.endswith(closing_summary(attempted * len(CONTENT), attempted,
                                                  attempted))
    assert len(recording_server.requests()) == attempted
    assert left == ["a.txt", "b.txt"]


def require_user_xattrs(folder):
    probe = folder / "xattr-probe"
    probe.write_bytes(b"")
    try:
        os.setxattr(probe, "user.sendrix.probe", b"1")
    except OSError as error:
        if error.errno in (errno.ENOTSUP, errno.EOPNOTSUPP, errno.EPERM):
            pytest.skip(f"user extended attributes unsupported on {folder}: {error}")
        raise
    finally:
        probe.unlink()


def test_archive_sends_only_changed_files(sendrix, recording_server, tmp_path):
    require_user_xattrs(tmp_path)
    outbox = make_tree(tmp_path / "outbox", {"a.txt": CONTENT, "b.txt": CONTENT, "c.txt": CONTENT})
    url = recording_server.url("/in/")
    start = http_summary(recording_server.port) + NO_FILE_SPECIFIED

    def run(*args):
        recording_server.clear()
        result = sendrix.run("outbox", url, "/archive", *args, cwd=tmp_path)
        assert (result.returncode, result.stderr) == (0, b""), args
        return result.stdout, sorted(r["target"] for r in recording_server.requests())

    clearing = b"Clearing archive flag...\n"
    stdout, targets = run()
    assert stdout == start + b"".join(file_text(name, len(CONTENT), after=clearing)
                                      for name in os.listdir(outbox)) + closing_summary(30, 3, 0)
    assert targets == ["/in/a.txt", "/in/b.txt", "/in/c.txt"]

    assert run() == (start + closing_summary(0, 0, 0), []), "nothing changed, nothing sent"

    changed = b"changed content"
    (outbox / "b.txt").write_bytes(changed)
    assert run() == (start + file_text("b.txt", len(changed), after=clearing)
                     + closing_summary(len(changed), 1, 0), ["/in/b.txt"])

    (outbox / "c.txt").write_bytes(changed)
    assert run("/move") == (start + file_text("c.txt", len(changed),
                                              after=b"Deleting the local file...\n")
                            + closing_summary(len(changed), 1, 0), ["/in/c.txt"])
    assert sorted(p.name for p in outbox.iterdir()) == ["a.txt", "b.txt"]


@pytest.mark.parametrize("level", ["progress", "silent"])
@pytest.mark.parametrize(
    "pattern, url_path, status",
    [
        # local pattern, URL path, exit status (the same at every level)
        ("f.txt", "/in/", 0),
        ("f.txt", "/status/403/", 8),
        ("*.none", "/in/", 7),
    ],
    ids=["sent", "refused", "no-match"],
)
def test_display_levels(sendrix, recording_server, tmp_path, pattern, url_path, status, level):
    recording_server.clear()
    (tmp_path / "f.txt").write_bytes(CONTENT)

    result = sendrix.run(pattern, recording_server.url(url_path), f"/display:{level}",
                         cwd=tmp_path)

    server_status = 403 if status == 8 else 201
    progress = progress_text("f.txt", len(CONTENT), server_status) if status != 7 else b""
    assert result.returncode == status, (pattern, url_path, level)
    assert result.stderr == b"", (pattern, url_path, level)
    assert result.stdout == (progress if level == "progress" else b""), (pattern, url_path, level)
    assert len(recording_server.requests()) == (0 if status == 7 else 1)

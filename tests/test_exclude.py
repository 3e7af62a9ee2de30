"""/exclude and /exclude-from end to end: files and folders left out by name, by path and as
folders, over HTTP and FTP; /dryrun lists the same; left-out files are not counted; a malformed
pattern or an unreadable pattern file ends the run before anything connects."""
import json
import os

import pytest

from conftest import BANNER, FTP_PASSWORD, FTP_USER, LOGIN_FOLDER
from recording_server import NO_FILE_SPECIFIED, closing_summary, file_text, http_summary, make_tree
from recording_server import recording_server  # noqa: F401  (the fixture)

TREE = {
    "a.txt": b"alpha",
    "a.txt~": b"backup",
    "b.tmp": b"temp",
    "keep": {"c.txt": b"gamma", "d.tmp": b"tmp2", "cache": {"e.txt": b"in cache"}},
    "cache": {"f.txt": b"top cache"},
    "logs": {"g.log": b"log", "h.txt": b"txt in logs"},
}
EVERY_FILE = ["a.txt", "a.txt~", "b.tmp", "cache/f.txt", "keep/c.txt", "keep/cache/e.txt",
              "keep/d.tmp", "logs/g.log", "logs/h.txt"]


def patterns_file(folder, text):
    path = folder / "patterns"
    path.write_text(text)
    return str(path)


@pytest.mark.parametrize(
    "switches, left_out",
    [
        # switches (PATTERNS stands for a pattern file), files left out
        ([], []),
        (["/exclude:*.tmp"], ["b.tmp", "keep/d.tmp"]),
        (["/exclude:*~", "--exclude=*.tmp"], ["a.txt~", "b.tmp", "keep/d.tmp"]),
        (["/exclude:cache"], ["cache/f.txt", "keep/cache/e.txt"]),
        (["/exclude:cache/"], ["cache/f.txt", "keep/cache/e.txt"]),
        (["/exclude:/cache"], ["cache/f.txt"]),
        (["/exclude:keep/cache"], ["keep/cache/e.txt"]),
        (["/exclude:logs/*.log"], ["logs/g.log"]),
        (["/exclude:*/*.txt"], ["cache/f.txt", "keep/c.txt", "logs/h.txt"]),
        (["/exclude:[ak]*"], ["a.txt", "a.txt~", "keep/c.txt", "keep/cache/e.txt",
                              "keep/d.tmp"]),
        (["/exclude-from:PATTERNS"], ["a.txt~", "b.tmp", "keep/cache/e.txt", "keep/d.tmp",
                                      "logs/g.log"]),
        (["--exclude-from=PATTERNS", "/exclude:a.txt"],
         ["a.txt", "a.txt~", "b.tmp", "keep/cache/e.txt", "keep/d.tmp", "logs/g.log"]),
    ],
    ids=["none", "name", "two-names", "folder-name", "folder-only", "top-folder", "folder-path",
         "path", "path-one-level", "bracket", "file", "file-and-switch"],
)
def test_http_sends_all_but_what_is_left_out(sendrix, recording_server, tmp_path, switches,
                                             left_out):
    recording_server.clear()
    outbox = make_tree(tmp_path / "outbox", TREE)
    patterns = patterns_file(tmp_path, "# editor and build leftovers\n*~\n*.tmp\r\n\n"
                                       "keep/cache/\nlogs/*.log\n")
    switches = [s.replace("PATTERNS", patterns) for s in switches]

    result = sendrix.run("outbox", recording_server.url("/in/"), "/subdir", *switches,
                         cwd=tmp_path)

    sent = [name for name in EVERY_FILE if name not in left_out]
    assert (result.returncode, result.stderr) == (0, b""), switches
    assert sorted(r["target"] for r in recording_server.requests()) == \
        sorted("/in/" + name for name in sent)
    total = sum(os.path.getsize(outbox / name) for name in sent)
    assert result.stdout.startswith(http_summary(recording_server.port) + NO_FILE_SPECIFIED)
    assert result.stdout.endswith(closing_summary(total, len(sent), 0)), switches
    for name in left_out:
        assert os.path.basename(name).encode() + b": " not in result.stdout, name


def test_a_lone_file_left_out_sends_nothing_and_fails_nothing(sendrix, recording_server,
                                                              tmp_path):
    recording_server.clear()
    (tmp_path / "a.tmp").write_bytes(b"12345")
    (tmp_path / "b.txt").write_bytes(b"678")

    result = sendrix.run("*.*", recording_server.url("/in/"), "/exclude:*.tmp", cwd=tmp_path)

    assert (result.returncode, result.stderr) == (0, b"")
    assert result.stdout == (http_summary(recording_server.port) + file_text("b.txt", 3)
                             + closing_summary(3, 1, 0))
    assert [r["target"] for r in recording_server.requests()] == ["/in/b.txt"]


def test_dry_run_lists_what_is_left_after_the_patterns(sendrix, tmp_path):
    outbox = make_tree(tmp_path / "outbox", TREE)

    result = sendrix.run("outbox", "http://127.0.0.1:9/in/", "/subdir", "/dryrun", "/json",
                         "/exclude:*.tmp", "/exclude:cache/", cwd=tmp_path)

    assert (result.returncode, result.stderr) == (0, b"")
    records = [json.loads(line) for line in result.stdout.decode().splitlines()]
    listed = sorted(os.path.relpath(r["local"], outbox) for r in records if r["type"] == "file")
    assert listed == ["a.txt", "a.txt~", "keep/c.txt", "logs/g.log", "logs/h.txt"]
    summary = records[-1]
    assert (summary["files"], summary["listed"]) == (5, 5)
    assert summary["bytes"] == sum(os.path.getsize(outbox / name) for name in listed)


def test_ftp_leaves_out_folders_without_entering_them(sendrix, ftp_server, tmp_path):
    ftp_server.clear()
    make_tree(tmp_path / "outbox", TREE)

    result = sendrix.run("outbox", ftp_server.url("/up/"), FTP_USER, FTP_PASSWORD, "/subdir",
                         "/validate", "/exclude:cache", "/exclude:logs/", "/exclude:*.tmp",
                         cwd=tmp_path)

    assert (result.returncode, result.stderr) == (0, b"")
    stored = sorted(line[len("STOR "):] for line in ftp_server.log_lines()
                    if line.startswith("STOR "))
    assert stored == [f"{LOGIN_FOLDER}/up/{name}" for name in ["a.txt", "a.txt~", "keep/c.txt"]]
    # Folders left out are not made on the server either.
    made = [line for line in ftp_server.log_lines() if line.startswith("MKD ")]
    assert made == [f"MKD {LOGIN_FOLDER}/up", f"MKD {LOGIN_FOLDER}/up/keep"]
    assert result.stdout.endswith(closing_summary(len(b"alpha") + len(b"backup") + len(b"gamma"),
                                                  3, 0))


@pytest.mark.parametrize(
    "switch, message",
    [
        # switch (FOLDER stands for the test's folder), the refusal on stderr
        ("/exclude:[abc", b'/exclude pattern "[abc" is malformed: its \'[\' has no closing \']\'.\n'),
        ("--exclude=x\\", b'/exclude pattern "x\\" is malformed: it ends in a lone \'\\\'.\n'),
        ("/exclude", b"/exclude needs a pattern: /exclude:PATTERN.\n"),
        ("/exclude-from:FOLDER/missing",
         b'/exclude-from cannot read "FOLDER/missing": No such file or directory.\n'),
        ("/exclude-from:FOLDER", b'/exclude-from cannot read "FOLDER": it is not a regular file.\n'),
        ("/exclude-from:FOLDER/bad",
         b"/exclude-from file \"FOLDER/bad\", line 2: the pattern is malformed: its '[' has no "
         b"closing ']'.\n"),
    ],
    ids=["bracket", "backslash", "empty", "missing-file", "folder", "bad-line"],
)
def test_malformed_patterns_are_refused_before_connecting(sendrix, recording_server, tmp_path,
                                                          switch, message):
    recording_server.clear()
    (tmp_path / "a.txt").write_bytes(b"x")
    (tmp_path / "bad").write_text("*.tmp\n[oops\n")
    folder = str(tmp_path)

    result = sendrix.run("a.txt", recording_server.url("/in/"), switch.replace("FOLDER", folder),
                         cwd=tmp_path)

    assert result.returncode == 1
    assert result.stdout == BANNER
    assert result.stderr == message.replace(b"FOLDER", folder.encode())
    assert recording_server.requests() == []

"""/atomic and /verify against Apache's mod_dav, which holds RFC 4918 to the letter: a MOVE
needs the absolute URI of its Destination, and the HEAD of an empty file has no
Content-Length, so the size of that one comes from a PROPFIND."""
import os

from conftest import files_under
from webdav_server import apache  # noqa: F401  (a fixture)


def test_atomic_moves_each_temporary_over_the_old_copy(sendrix, apache, tmp_path):
    apache.put("/in/a.bin", b"old copy")
    outbox = tmp_path / "outbox"
    outbox.mkdir()
    tree = {"a.bin": os.urandom(70000), "b c#1%.txt": b"named to be escaped"}
    for name, content in tree.items():
        (outbox / name).write_bytes(content)

    result = sendrix.run("outbox", apache.url("/in/"), "/atomic", "/move", cwd=tmp_path)

    assert (result.returncode, result.stderr) == (0, b"")
    assert files_under(apache.root / "in") == tree
    assert list(outbox.iterdir()) == []
    requests = apache.requests()
    moves = [(path, status) for method, path, status in requests if method == "MOVE"]
    # 201 for a new name, 204 over the old copy; a bare path in Destination got 400.
    assert sorted(status for _, status in moves) == [201, 204], requests
    assert [method for method, _, _ in requests if method != "MOVE"] == ["PUT", "PUT"]


def test_verify_takes_the_size_of_an_empty_file_from_propfind(sendrix, apache, tmp_path):
    outbox = tmp_path / "outbox"
    outbox.mkdir()
    tree = {"empty.bin": b"", "full.bin": b"x" * 5000}
    for name, content in tree.items():
        (outbox / name).write_bytes(content)

    # /validate: Apache makes no folder for a PUT.
    result = sendrix.run("outbox", apache.url("/in/"), "/validate", "/verify", "/atomic",
                         "/move", cwd=tmp_path)

    assert (result.returncode, result.stderr) == (0, b"")
    assert files_under(apache.root / "in") == tree
    assert list(outbox.iterdir()) == []
    requests = apache.requests()
    sizes = [(method, status) for method, path, status in requests
             if method in ("HEAD", "PROPFIND")]
    # One HEAD each; the PROPFIND only where the HEAD told no length (the empty file).
    assert sorted(sizes) == [("HEAD", 200), ("HEAD", 200), ("PROPFIND", 207)], requests
    [propfind] = [path for method, path, _ in requests if method == "PROPFIND"]
    assert "empty.bin" in propfind


"""/validate over HTTP: the missing WebDAV collections of the target path are made with MKCOL
from the top down, each asked once, against lighttpd's mod_webdav, which makes none itself."""
import pytest

from conftest import files_under, free_port
from recording_server import make_tree
from recording_server import recording_server  # noqa: F401  (a fixture)
from webdav_server import lighttpd  # noqa: F401  (a fixture)


def test_missing_collections_are_made_from_the_top_down_once(sendrix, lighttpd, tmp_path):
    (lighttpd.root / "in").mkdir()
    tree = {"a.txt": b"a", "b.txt": b"bb", "sub": {"c.txt": b"ccc", "d.txt": b"dddd"}}
    make_tree(tmp_path / "out", tree)
    result = sendrix.run("out", lighttpd.url("/in/x/y/"), "/subdir", "/validate", cwd=tmp_path)
    assert (result.returncode, result.stderr) == (0, b"")
    assert files_under(lighttpd.root / "in" / "x" / "y") == {
        "a.txt": b"a", "b.txt": b"bb", "sub/c.txt": b"ccc", "sub/d.txt": b"dddd"}
    mkcols = [(path, status) for method, path, status in lighttpd.requests() if method == "MKCOL"]
    # From the top down; "/in" exists (405, no failure). A collection is asked again only when
    # the walk comes back up to it (FTP's folder memory), not for each of its files.
    assert mkcols[:3] == [("/in/", 405), ("/in/x/", 201), ("/in/x/y/", 201)]
    assert ("/in/x/y/sub/", 201) in mkcols
    assert len(mkcols) <= 5 and mkcols.count(("/in/x/y/sub/", 201)) == 1


def test_without_validate_the_server_refuses_a_missing_path(sendrix, lighttpd, tmp_path):
    (tmp_path / "a.txt").write_bytes(b"a")
    result = sendrix.run("a.txt", lighttpd.url("/none/here/"), cwd=tmp_path)
    assert result.returncode == 8
    assert b"409" in result.stderr
    assert [m for m, _, _ in lighttpd.requests()] == ["PUT"]


def test_a_collection_that_cannot_be_made_fails_the_file(sendrix, lighttpd, tmp_path):
    (lighttpd.root / "file").write_bytes(b"in the way")
    (tmp_path / "a.txt").write_bytes(b"a")
    result = sendrix.run("a.txt", lighttpd.url("/file/sub/"), "/validate", "/move", cwd=tmp_path)
    # The refused MKCOL lets the store go on, and the server's refusal of the store fails it.
    assert result.returncode == 8
    # The refusal may arrive while the body is still being written, or after it.
    assert result.stderr in (b"\n\nUpload failure: \nHTTP/1.1 409 Conflict\n\n",
                             b"\nUpload failure: \nHTTP/1.1 409 Conflict\n\n")
    assert (tmp_path / "a.txt").exists()
    assert [m for m, _, _ in lighttpd.requests()][-1] == "PUT"


def test_an_unreachable_server_fails_the_collection(sendrix, tmp_path):
    (tmp_path / "a.txt").write_bytes(b"a")
    result = sendrix.run("a.txt", f"http://127.0.0.1:{free_port()}/in/x/", "/validate",
                         "/timeout:5", cwd=tmp_path)
    assert result.returncode == 8
    assert result.stderr.startswith(b"\nUnable to create target folder on server: ")


@pytest.mark.parametrize("path", ["/in/", "/in/up.php"])
def test_a_server_without_webdav_leaves_the_store_to_decide(sendrix, recording_server, tmp_path,
                                                           path):
    # The recording server answers MKCOL with 501 and stores every PUT, as a plain upload
    # endpoint does: /validate must not fail files that such a server takes.
    recording_server.clear()
    (tmp_path / "a.txt").write_bytes(b"a")
    result = sendrix.run("a.txt", recording_server.url(path), "/validate", "/move", cwd=tmp_path)
    assert (result.returncode, result.stderr) == (0, b"")
    assert [r["method"] for r in recording_server.requests()] == ["PUT"]
    assert not (tmp_path / "a.txt").exists()

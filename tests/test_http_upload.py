"""HTTP uploads end to end: a tree of awkward names into nginx, the requests as the server
receives them, remote names, progress lines, a file over 4 GiB, HTTPS and the proxy switch."""
import base64
import hashlib
import pathlib
import random
import urllib.parse

import pytest

from conftest import files_under
from recording_server import (NO_FILE_SPECIFIED, closing_summary, expected_walk, file_text,
                              http_summary, make_tree, progress_text)
from recording_server import recording_server  # noqa: F401  (the fixture)

TEN_MB = 10_000_000


def encoded(relative):
    """A relative local path as it appears in the URL: each element percent-encoded."""
    return "/".join(urllib.parse.quote(part, safe="") for part in pathlib.PurePath(relative).parts)


AWKWARD_TREE = {
    "a b.txt": b"a blank in the name\n",
    "hash#1.txt": b"a hash sign\n",
    "100%.txt": b"a percent sign\n",
    "what?.txt": b"a question mark\n",
    "gr\u00fc\u00dfe.txt": "UTF-8 name and content: gr\u00fc\u00dfe\n".encode(),
    ".profile": b"a dot-file is sent like any other\n",
    "empty.bin": b"",
    "block.bin": random.Random(1).randbytes(4096),
    "big.bin": random.Random(2).randbytes(TEN_MB),
    "crlf nul.bin": b"line one\r\nline two\r\n\x00\x00binary\x00\r\n",
    "a name that is far longer than forty bytes.txt": b"shortened in the name line\n",
    "sub dir#2": {
        "inner %41.txt": b"inside a folder with awkward name\n",
        "deeper": {"x.txt": b"two levels down\n", ".hidden": b"also sent\n"},
        "empty folder": {},
    },
    ".git": {"never.txt": b"a dot-folder is never entered\n"},
}


def test_awkward_tree_arrives_byte_identical(sendrix, nginx, tmp_path):
    nginx.clear()
    make_tree(tmp_path / "outbox", AWKWARD_TREE)
    walk, total, count = expected_walk(tmp_path / "outbox", subdir=True)

    result = sendrix.run("outbox", nginx.url("/up/"), "/subdir", cwd=tmp_path)

    assert (result.returncode, result.stderr) == (0, b"")
    assert result.stdout == (http_summary(nginx.port) + NO_FILE_SPECIFIED + walk
                             + closing_summary(total, count, 0))
    sent = {k: v for k, v in files_under(tmp_path / "outbox").items() if not k.startswith(".git")}
    assert files_under(nginx.root / "up") == sent

    # method, encoded target, status, request length, connection, authorization
    log = [line.split(" ") for line in nginx.log_lines()]
    assert sorted(entry[1] for entry in log) == sorted("/up/" + encoded(name) for name in sent)
    assert {(entry[0], entry[2], entry[5]) for entry in log} == {("PUT", "201", "-")}
    assert len({entry[4] for entry in log}) == 1, "every request of the run on one connection"


def test_subfolders_go_under_the_base_path(sendrix, recording_server, tmp_path):
    recording_server.clear()
    make_tree(tmp_path / "outbox", {"a.txt": b"a", "s": {"b.txt": b"b", "t": {"c.txt": b"c"}}})

    result = sendrix.run("outbox", recording_server.url("/base"), "/subdir", cwd=tmp_path)

    assert result.returncode == 0, result.stderr
    targets = sorted(r["target"] for r in recording_server.requests())
    assert targets == ["/base/a.txt", "/base/s/b.txt", "/base/s/t/c.txt"]


SHAPE_FILES = {"one.txt": b"one", "empty.txt": b"", "two.bin": random.Random(3).randbytes(9000)}


def basic(login, password):
    return "Basic " + base64.b64encode(f"{login}:{password}".encode()).decode()


@pytest.mark.parametrize(
    "args, methods, authorization",
    [
        # arguments after the URL, methods each file receives, Authorization header (None: absent)
        ([], ["PUT"], None),
        (["/post"], ["POST"], None),
        (["user", "pass word"], ["PUT"], basic("user", "pass word")),
        (["us\u00e9r", "p:w%s", "/post"], ["POST"], basic("us\u00e9r", "p:w%s")),
        (["user", "pw", "/delete"], ["DELETE", "PUT"], basic("user", "pw")),
        (["/delete"], ["DELETE", "PUT"], None),
    ],
    ids=["put", "post", "login", "post-utf8-login", "delete-with-login", "delete-no-login"],
)
def test_requests_as_the_server_receives_them(sendrix, recording_server, tmp_path, args, methods,
                                              authorization):
    recording_server.clear()
    make_tree(tmp_path / "outbox", SHAPE_FILES)

    result = sendrix.run("outbox", recording_server.url("/in/"), *args, cwd=tmp_path)

    assert (result.returncode, result.stderr) == (0, b""), args
    requests = recording_server.requests()
    for name, content in SHAPE_FILES.items():
        mine = [r for r in requests if r["target"] == "/in/" + name]
        assert [r["method"] for r in mine] == methods, (args, name)
        upload = mine[-1]
        assert upload["headers"].get("content-length") == str(len(content)), (args, name)
        assert (upload["body_length"], upload["sha256"]) == (
            len(content), hashlib.sha256(content).hexdigest()), (args, name)
        assert "expect" not in upload["headers"], (args, name)
        # The raw file is the body (its SHA-256 above), under no type and no name.
        assert "content-type" not in upload["headers"], (args, name)
        assert "content-disposition" not in upload["headers"], (args, name)
        for request in mine:
            sent = [v for k, v in request["header_list"] if k.lower() == "authorization"]
            assert sent == ([authorization] if authorization else []), (args, request["method"])
    assert len(requests) == len(SHAPE_FILES) * len(methods), args
    assert len({r["connection"] for r in requests}) == 1, f"{args}: one connection for the run"


@pytest.mark.parametrize(
    "name, url_path, args, target",
    [
        # local file name, URL path, extra arguments, target the server receives
        ("a.txt", "/in/", [], "/in/a.txt"),
        ("a.txt", "/in", [], "/in/a.txt"),
        ("a.txt", "", [], "/a.txt"),
        ("a.txt", "/in/up.php", [], "/in/up.php"),
        ("a.txt", "/in/up.php?x=1", [], "/in/up.php?x=1"),
        ("a.txt", "/in/", ["/noappend"], "/in/"),
        ("a.txt", "/v1.0/in/", [], "/v1.0/in/a.txt"),
        ("a b#1%.txt", "/in/", [], "/in/a%20b%231%25.txt"),
        ("gr\u00fc\u00dfe?.txt", "/in/", [], "/in/gr%C3%BC%C3%9Fe%3F.txt"),
    ],
    ids=["folder", "no-trailing-slash", "empty-path", "script", "script-query", "noappend",
         "dotted-folder", "escaped-name", "utf8-name"],
)
def test_remote_names(sendrix, recording_server, tmp_path, name, url_path, args, target):
    recording_server.clear()
    (tmp_path / name).write_bytes(b"content")

    result = sendrix.run(name, recording_server.url(url_path), *args, cwd=tmp_path)

    assert (result.returncode, result.stderr) == (0, b""), (name, url_path, args)
    assert [r["target"] for r in recording_server.requests()] == [target], (name, url_path, args)


def write_sparse(path, size):
    """A file of `size` bytes that holds a marker at each end and a hole between."""
    with open(path, "wb") as f:
        f.write(b"first")
        f.truncate(size - 1)
        f.seek(size - 1)
        f.write(b"!")
    return path


@pytest.mark.parametrize(
    "size, level",
    [
        # file size in bytes, display level
        (0, "normal"),
        (4096, "normal"),
        (4097, "normal"),
        (TEN_MB, "normal"),
        (50_000_000, "progress"),
    ],
    ids=["empty", "one-block", "one-block-and-a-byte", "ten-mb", "50-mb-exact-percentages"],
)
def test_progress_lines(sendrix, recording_server, tmp_path, size, level):
    name = "progress file.bin"
    if size:
        write_sparse(tmp_path / name, size)
    else:
        (tmp_path / name).write_bytes(b"")

    result = sendrix.run(name, recording_server.url("/in/"), f"/display:{level}", cwd=tmp_path)

    assert (result.returncode, result.stderr) == (0, b""), size
    if level == "normal":
        expected = (http_summary(recording_server.port) + file_text(name, size)
                    + closing_summary(size, 1, 0))
    else:
        expected = progress_text(name, size, 201)
    assert result.stdout == expected, size


def test_file_over_4_gib_goes_whole(sendrix, recording_server, tmp_path):
    recording_server.clear()
    size = 4 * 1024 ** 3 + 1
    path = write_sparse(tmp_path / "huge.bin", size)
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        while chunk := f.read(1 << 20):
            digest.update(chunk)

    result = sendrix.run("huge.bin", recording_server.url("/in/"), "/display:silent",
                         cwd=tmp_path, timeout=120)

    assert (result.returncode, result.stdout, result.stderr) == (0, b"", b"")
    [request] = recording_server.requests()
    assert request["headers"]["content-length"] == str(size)
    assert (request["body_length"], request["sha256"]) == (size, digest.hexdigest())


# /tls asks for what https:// already gives, so it changes nothing.
@pytest.mark.parametrize("switches", [[], ["/tls"]], ids=["plain", "tls-switch"])
def test_https_with_a_trusted_certificate(sendrix, nginx, tmp_path, switches):
    nginx.clear()
    content = b"over TLS\n"
    (tmp_path / "secure.txt").write_bytes(content)

    result = sendrix.run("secure.txt", nginx.https_url("/tls/"), *switches, cwd=tmp_path,
                         env={"SSL_CERT_FILE": str(nginx.ca_file)})

    assert (result.returncode, result.stderr) == (0, b""), switches
    assert result.stdout == (http_summary(nginx.tls_port, host="localhost", secure=True)
                             + file_text("secure.txt", len(content))
                             + closing_summary(len(content), 1, 0))
    assert (nginx.root / "tls" / "secure.txt").read_bytes() == content


@pytest.mark.parametrize("use_proxy", [True, False], ids=["proxy-switch", "direct"])
def test_proxy_switch_decides_whether_http_proxy_is_used(sendrix, recording_server, tinyproxy,
                                                         tmp_path, use_proxy):
    recording_server.clear()
    (tmp_path / "p.txt").write_bytes(b"through the proxy?")
    before = tinyproxy.log_text()
    args = ["/proxy"] if use_proxy else []

    result = sendrix.run("p.txt", recording_server.url("/in/"), *args, cwd=tmp_path,
                         env={"http_proxy": f"http://127.0.0.1:{tinyproxy.port}"})

    assert (result.returncode, result.stderr) == (0, b""), args
    [request] = recording_server.requests()
    assert request["target"] == "/in/p.txt"
    proxied = recording_server.url("/in/p.txt") in tinyproxy.log_text()[len(before):]
    assert proxied == use_proxy, tinyproxy.log_text()[len(before):]
    assert ("via" in request["headers"]) == use_proxy, request["headers"]

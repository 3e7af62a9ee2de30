"""/limit end to end: a capped run prints the same bytes and stores the same files as one
without the cap, over HTTP and FTP, with one worker and several. How close it keeps to the cap
is measured by bench/limit_bench.py, not here."""
import pytest

from conftest import FTP_PASSWORD, FTP_USER
from recording_server import make_tree
from recording_server import recording_server  # noqa: F401  (the fixture)

# Just over the tenth of a second's worth that may go at once, so the cap has to act.
SIZE = 150 * 1024
TREE = {"a.bin": bytes(range(256)) * (SIZE // 256), "b.bin": b"x" * 5000, "c.bin": b""}


@pytest.mark.parametrize("parallel", [[], ["/parallel:3"]], ids=["one", "three"])
def test_http_output_and_requests_are_those_of_a_run_without_it(sendrix, recording_server,
                                                                  tmp_path, parallel):
    make_tree(tmp_path / "outbox", TREE)

    def run(*limit):
        recording_server.clear()
        result = sendrix.run("outbox", recording_server.url("/in/"), *parallel, *limit,
                             cwd=tmp_path)
        bodies = sorted((r["target"], r["body_length"], r["sha256"])
                        for r in recording_server.requests())
        # Several workers write each file's lines whole, in the order the files end.
        stdout = sorted(result.stdout.split(b"\n")) if parallel else result.stdout
        return result.returncode, stdout, result.stderr, bodies

    plain = run()
    assert plain[0] == 0 and len(plain[3]) == 3
    assert run("/limit:1M") == plain
    assert run("--limit=1000K") == plain


def test_ftp_stores_the_same_bytes_with_the_same_output(sendrix, ftp_server, tmp_path):
    make_tree(tmp_path / "outbox", TREE)

    def run(*limit):
        ftp_server.clear()
        result = sendrix.run("outbox", ftp_server.url("/up/"), FTP_USER, FTP_PASSWORD,
                             "/validate", *limit, cwd=tmp_path)
        stored = {name: ftp_server.local(f"/home/tester/up/{name}").read_bytes()
                  for name in TREE}
        return result.returncode, result.stdout, result.stderr, stored

    plain = run()
    assert plain[0] == 0 and plain[3] == TREE
    assert run("/limit:1M") == plain

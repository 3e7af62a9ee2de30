"""A file of 4 GiB and more over FTP: sent whole, with its true length, progress lines past
4 GiB and a 64-bit total. The file is sparse and the server keeps it sparse, so the test moves
4 GiB over loopback without writing them to disk."""
import hashlib
import random

from conftest import ftp_completion, ftp_progress, ftp_run_header
from recording_server import closing_summary, shorten_name

SIZE = 4 * 1024 ** 3 + 1
# The tail holds data, and reaches back across the 4 GiB mark.
TAIL = random.Random(7).randbytes(1024 * 1024 + 1)


def test_sparse_file_over_4_gib_arrives_whole(sendrix, ftp_server, tmp_path):
    ftp_server.clear()
    name = "sparse-huge.bin"
    with open(tmp_path / name, "wb") as f:
        f.truncate(SIZE)
        f.seek(SIZE - len(TAIL))
        f.write(TAIL)

    result = sendrix.run(name, ftp_server.url("/"), cwd=tmp_path, timeout=300)

    assert (result.returncode, result.stderr) == (0, b"")
    header = ftp_run_header(ftp_server.port) + shorten_name(name) + b": "
    assert result.stdout.startswith(header + ftp_progress(name, SIZE, [4096, 8192]))
    # The last lines: at the 4 GiB mark, at the end, the completion line and the summary.
    assert result.stdout.endswith(ftp_progress(name, SIZE, [4 * 1024 ** 3, SIZE])
                                  + ftp_completion(name, SIZE) + closing_summary(SIZE, 1, 0))
    steps = (SIZE + 4095) // 4096
    assert result.stdout.count(b"\r" + shorten_name(name) + b": ") == steps + 1

    stored = ftp_server.local(ftp_server.login_folder + "/" + name)
    try:
        assert stored.stat().st_size == SIZE
        with open(stored, "rb") as f:
            f.seek(SIZE - len(TAIL))
            assert hashlib.sha256(f.read()).hexdigest() == hashlib.sha256(TAIL).hexdigest()
    finally:
        stored.unlink()

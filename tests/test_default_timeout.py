"""Time-outs without /timeout: a server that goes silent ends the run after 60 s, whether it
never greets (FTP) or never answers a request (HTTP), while /timeout:0 still waits for ever.
The three runs go side by side, so the module lasts about a minute."""
import re
import time

from recording_server import recording_server  # noqa: F401  (the fixture)

DEFAULT_SECONDS = 60


def test_a_silent_server_ends_the_run_after_the_default_time_out(sendrix, silent_server,
                                                                 recording_server, tmp_path):
    recording_server.clear()
    (tmp_path / "wait.txt").write_bytes(b"ten bytes!")
    started = time.monotonic()
    ftp = sendrix.start("wait.txt", f"ftp://127.0.0.1:{silent_server.port}/in/", cwd=tmp_path)
    http = sendrix.start("wait.txt", recording_server.url("/hang/in/"), "/move", cwd=tmp_path)
    unbounded = sendrix.start("wait.txt", recording_server.url("/hang/in/"), "/timeout:0",
                              cwd=tmp_path)

    ftp_out, ftp_err = ftp.communicate(timeout=DEFAULT_SECONDS + 20)
    http_out, http_err = http.communicate(timeout=DEFAULT_SECONDS + 20)
    elapsed = time.monotonic() - started
    time.sleep(2)
    still_waiting = unbounded.poll() is None
    unbounded.kill()
    unbounded.communicate()

    assert DEFAULT_SECONDS - 1 <= elapsed < DEFAULT_SECONDS + 15, elapsed
    assert ftp.returncode == 5
    assert re.fullmatch(rb"\nConnection failed: [^\n]+\n\n", ftp_err), ftp_err
    assert http.returncode == 8
    assert http_err.startswith(b"\nUpload failure: "), http_err
    assert (tmp_path / "wait.txt").exists()
    assert still_waiting, "/timeout:0 means no time-out"

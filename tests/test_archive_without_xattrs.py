"""/archive where files cannot be marked: a file system without user extended attributes (ramfs,
mounted in a private mount namespace of its own). Every run sends every file again, says so once
on stderr, and keeps the uploads' own outcome."""
import subprocess

import pytest

from recording_server import NO_FILE_SPECIFIED, closing_summary, file_text, http_summary
from recording_server import recording_server  # noqa: F401  (the fixture)

CONTENT = {"a.txt": b"ten bytes!", "b.txt": b"another file", "c.txt": b""}
NOT_MARKED = (b"\nUnable to clear the archive flag, so files will be sent again by the next run: "
              b"Operation not supported\n\n")
RUNS = 2

# Mounts ramfs on $1, copies the files of $2 onto it, notes their entry order, then runs
# sendrix ($4) with the URL ($5) RUNS times, keeping each run's output in $3. Status 97: no mount.
SCRIPT = """
mount -t ramfs ramfs "$1" || exit 97
cp "$2"/* "$1"/ || exit 98
ls -f "$1" > "$3/order"
for run in $(seq 1 {runs}); do
    "$4" "$1" "$5" /archive > "$3/$run.out" 2> "$3/$run.err"
    echo $? > "$3/$run.status"
done
""".format(runs=RUNS)

# As root a mount namespace is enough; otherwise a user namespace maps the caller to root in it.
NAMESPACES = [["unshare", "--mount", "--propagation", "private"],
              ["unshare", "--user", "--map-root-user", "--mount"]]


def run_on_ramfs(sendrix, url, tmp_path):
    """Runs the script in the first namespace that can mount ramfs; skips when none can."""
    staging, mount_point, output = tmp_path / "staging", tmp_path / "ramfs", tmp_path / "output"
    for folder in (staging, mount_point, output):
        folder.mkdir()
    for name, content in CONTENT.items():
        (staging / name).write_bytes(content)
    failures = []
    for namespace in NAMESPACES:
        command = [*namespace, "sh", "-c", SCRIPT, "sh", str(mount_point), str(staging),
                   str(output), str(sendrix.binary), url]
        try:
            done = subprocess.run(command, capture_output=True, timeout=60)
        except FileNotFoundError as error:
            pytest.skip(f"unshare is not available: {error}")
        if done.returncode == 0:
            return output
        failures.append(f"{' '.join(namespace)}: status {done.returncode}, "
                        f"{done.stderr.decode(errors='replace').strip()}")
    pytest.skip("no file system without extended attributes can be mounted here (ramfs in a "
                "private mount namespace): " + "; ".join(failures))


def test_every_run_sends_all_files_and_says_once_why(sendrix, recording_server, tmp_path):
    recording_server.clear()
    output = run_on_ramfs(sendrix, recording_server.url("/in/"), tmp_path)

    order = [name for name in (output / "order").read_text().split() if name not in (".", "..")]
    assert sorted(order) == sorted(CONTENT)
    total = sum(len(content) for content in CONTENT.values())
    expected = (http_summary(recording_server.port) + NO_FILE_SPECIFIED
                + b"".join(file_text(name, len(CONTENT[name])) for name in order)
                + closing_summary(total, len(CONTENT), 0))
    for run in range(1, RUNS + 1):
        assert (output / f"{run}.status").read_text().strip() == "0", run
        assert (output / f"{run}.out").read_bytes() == expected, run
        assert (output / f"{run}.err").read_bytes() == NOT_MARKED, run
    requests = recording_server.requests()
    assert [(r["target"], r["body_length"]) for r in requests] == [
        (f"/in/{name}", len(CONTENT[name])) for name in order] * RUNS

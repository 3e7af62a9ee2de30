"""`make demo` end to end: scripts/demo.sh starts its own servers (nginx, the FTP server, sshd),
uploads the sample folder to each and lists what arrived; over SFTP the unknown host key is
refused before the key login stores the folder."""
import re
import subprocess

from conftest import REPO

SAMPLE_FILES = "./demo/hello.txt\n./demo/reports/archive.bin\n./demo/reports/q1.txt\n" \
               "./demo/sales.csv\n"


def test_demo_uploads_the_sample_folder_by_http_ftp_and_sftp(sendrix):
    result = subprocess.run(["bash", str(REPO / "scripts" / "demo.sh"), str(sendrix.binary)],
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                            timeout=120)
    assert result.returncode == 0, result.stdout
    out = result.stdout
    for server in ("HTTP", "FTP", "SFTP"):
        assert f"== What arrived on the {server} server\n{SAMPLE_FILES}\n" in out, (server, out)
    # One refusal, the unknown key's, and every other upload a success.
    assert re.findall(r"\(exit status (\d+)\)", out) == ["0", "0", "5", "0"], out
    refused = out.split("refused before any login\n", 1)[1].split("(exit status 5)", 1)[0]
    shown = re.search(r"\(ssh-ed25519 (SHA256:[^)]+)\) is not known", refused)
    assert shown, refused
    # Refused before the walk: no file was sent.
    assert "No file specified" not in refused and "uploaded." not in refused, refused
    # The key recorded is the very key the refusal named.
    recorded = out.split("own key file\n", 1)[1].split("\n", 1)[0]
    assert recorded.split()[1] == shown.group(1), (recorded, shown.group(1))

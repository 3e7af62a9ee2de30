"""/retry over SFTP: a broken SSH connection is made anew (a new session, the host key checked
again) and the store continues from the server's size; through a proxy that cuts connections."""
import hashlib
import os

from conftest import free_port, wait_until
from fault_servers import FaultProxy
from sshd_server import client_home, sshd  # noqa: F401  (a fixture)
from test_retry_http import make_files, retry_lines
from test_sftp_upload import key_login, logins

FILE_SIZE = 512 * 1024


def test_every_file_arrives_through_cut_ssh_connections(sendrix, sshd, tmp_path_factory,
                                                        tmp_path):
    port = free_port()
    # Each SSH connection is cut a little way into a file: the first one in its first file,
    # each later one after it has carried about one more file.
    proxy = FaultProxy(tmp_path_factory.mktemp("proxy_ssh"),
                       [(port, f"127.0.0.1:{sshd.port}",
                         f"stream:{FILE_SIZE}:{FILE_SIZE // 10}:{FILE_SIZE * 9 // 10}")])
    try:
        target = sshd.make_folder("cut")
        contents = make_files(tmp_path / "out", 6, FILE_SIZE)
        known = f"[127.0.0.1]:{port} {sshd.host_key()}\n"
        before = logins(sshd)
        url = f"sftp://{sshd.user}@127.0.0.1:{port}{target}/"
        result = sendrix.run(str(tmp_path / "out"), url, key_login(sshd), "/retry:10", "/move", "/verify", "/atomic",
                             cwd=tmp_path, env=client_home(tmp_path / "home", sshd, known))
        assert result.returncode == 0, result.stderr
        stored = {p.name: p.read_bytes() for p in target.iterdir()}
        assert {n: hashlib.sha256(c).hexdigest() for n, c in stored.items()} == {
            n: hashlib.sha256(c).hexdigest() for n, c in contents.items()}
        assert list((tmp_path / "out").iterdir()) == []
        retried = retry_lines(result.stdout)
        assert len(retried) >= 2
        # One new SSH session for each cut.
        assert logins(sshd) - before == 1 + len(retried)
        assert len(proxy.events("cut")) == len(retried)
    finally:
        proxy.stop()


def test_a_login_refused_on_reconnect_is_final(sendrix, sshd, tmp_path_factory, tmp_path):
    port = free_port()
    # The first connection is cut half way through the file; by then the key no longer opens
    # the account.
    proxy = FaultProxy(tmp_path_factory.mktemp("proxy_ssh_login"),
                       [(port, f"127.0.0.1:{sshd.port}",
                         f"alternate:{FILE_SIZE // 2}:{FILE_SIZE // 2}")])
    authorized = sshd.folder / "authorized_keys"
    keys = authorized.read_text()
    try:
        target = sshd.make_folder("relogin")
        (tmp_path / "a.bin").write_bytes(os.urandom(FILE_SIZE))
        known = f"[127.0.0.1]:{port} {sshd.host_key()}\n"
        before = logins(sshd)
        run = sendrix.start("a.bin", f"sftp://{sshd.user}@127.0.0.1:{port}{target}/",
                            key_login(sshd), "/retry:3", "/move", cwd=tmp_path,
                            env=client_home(tmp_path / "home", sshd, known))
        wait_until(lambda: logins(sshd) != before, "the first login", run)
        authorized.write_text("")
        stdout, stderr = run.communicate(timeout=60)
        assert run.returncode == 8, stderr
        # The last report: the second login, refused. What else the server offers varies.
        last_report = stderr.rsplit(b"\nUpload failure: ", 1)[1]
        assert last_report.startswith(b"The server refused the login of " + sshd.user.encode()
                                      + b" by the key file: Access denied for 'publickey'."), stderr
        assert len(retry_lines(stdout)) == 1
        assert (tmp_path / "a.bin").exists()
    finally:
        authorized.write_text(keys)
        proxy.stop()

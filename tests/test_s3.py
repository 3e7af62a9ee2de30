"""s3:// against a real object store: Ceph's RADOS Gateway on a one-node cluster of the test's
own (servers/ceph_cluster.py), started once for the module. Every object is read back with
boto3 (an independent signer) and compared by SHA-256; pending multipart uploads are listed
where an upload must leave none."""
import hashlib
import os
import signal
import sys

import pytest

from conftest import wait_until
from fault_servers import FaultProxy, free_port

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "servers"))
import ceph_cluster  # noqa: E402

KEY_ENV = {"AWS_ACCESS_KEY_ID": ceph_cluster.ACCESS_KEY,
           "AWS_SECRET_ACCESS_KEY": ceph_cluster.SECRET_KEY}
MIB = 1 << 20


@pytest.fixture(scope="module")
def ceph(tmp_path_factory, test_certificates):
    try:
        cluster = ceph_cluster.CephCluster(tmp_path_factory.mktemp("ceph"),
                                           tls=test_certificates.loopback).start()
    except ceph_cluster.CephError as error:
        pytest.fail(str(error))
    yield cluster
    cluster.stop()


@pytest.fixture(scope="module")
def s3(ceph):
    try:
        import boto3
    except ImportError:
        pytest.fail(f"boto3 is not importable by {sys.executable}: apt-get install python3-boto3")
    return boto3.client("s3", endpoint_url=ceph.endpoint, region_name="us-east-1",
                        aws_access_key_id=ceph_cluster.ACCESS_KEY,
                        aws_secret_access_key=ceph_cluster.SECRET_KEY)


@pytest.fixture
def bucket(s3, request):
    """A new empty bucket for the test, named after it."""
    name = "t-" + request.node.name.lower().replace("_", "-")[:40].strip("-[]")
    name = "".join(c if c.isalnum() or c == "-" else "-" for c in name)
    s3.create_bucket(Bucket=name)
    return name


def sha256(data):
    return hashlib.sha256(data).hexdigest()


def stored(s3, bucket):
    """Every object of the bucket: key -> SHA-256 of its bytes as GET returns them."""
    keys = [item["Key"] for page in s3.get_paginator("list_objects_v2").paginate(Bucket=bucket)
            for item in page.get("Contents", [])]
    return {key: sha256(s3.get_object(Bucket=bucket, Key=key)["Body"].read()) for key in keys}


def pending_uploads(s3, bucket):
    return s3.list_multipart_uploads(Bucket=bucket).get("Uploads", [])


def make_files(root, files):
    for name, data in files.items():
        path = root / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(data)


# Names that an encoding slip would change: blanks, '%', '+', '~', '#', UTF-8, and dots.
AWKWARD_NAMES = ["a b.txt", "100%.txt", "1+1=2.txt", "~tilde~.txt", "hash#1.txt",
                 "caf\u00e9 \u65e5\u672c.txt", "sub dir/n\u00e4sted %20.txt", "dots/x..y./..z.txt",
                 "empty.txt"]


def test_awkward_tree_arrives_byte_exact(sendrix, s3, ceph, bucket, tmp_path):
    files = {name: name.encode() * 3 for name in AWKWARD_NAMES}
    files["empty.txt"] = b""
    files["big/multipart.bin"] = os.urandom(100 * MIB)
    make_files(tmp_path / "outbox", files)

    result = sendrix.run("outbox", f"s3://{bucket}/in/", "/subdir", "/verify",
                         f"/endpoint:{ceph.endpoint}", cwd=tmp_path, env=KEY_ENV, timeout=300)

    assert result.returncode == 0, result.stderr
    assert result.stderr == b""
    assert result.stdout.count(b" uploaded [200]          \n") == len(files)
    assert b"Protocol: S3\nServer: 127.0.0.1\nPort: %d\nBucket: %s\nRegion: us-east-1\n\n" % (
        ceph.port, bucket.encode()) in result.stdout
    assert stored(s3, bucket) == {"in/" + name: sha256(data) for name, data in files.items()}
    head = s3.head_object(Bucket=bucket, Key="in/big/multipart.bin")
    assert head["ETag"].endswith('-7"'), head["ETag"]  # seven parts of 16 MiB
    assert pending_uploads(s3, bucket) == []


def test_named_key_and_parts_of_the_size_asked(sendrix, s3, ceph, bucket, tmp_path):
    data = os.urandom(12 * MIB + 5)
    (tmp_path / "f.bin").write_bytes(data)

    result = sendrix.run("f.bin", f"s3://{bucket}/exact/name.dat", "/partsize:5M", "/verify",
                         "/delete", f"--endpoint={ceph.endpoint}", cwd=tmp_path, env=KEY_ENV)

    assert result.returncode == 0, result.stderr
    assert stored(s3, bucket) == {"exact/name.dat": sha256(data)}
    assert s3.head_object(Bucket=bucket, Key="exact/name.dat")["ETag"].endswith('-3"')


def test_wrong_secret_fails_the_connection(sendrix, ceph, tmp_path):
    (tmp_path / "a.txt").write_bytes(b"a")

    result = sendrix.run("a.txt", "s3://any-bucket/", ceph_cluster.ACCESS_KEY, "wrong-secret",
                         f"/endpoint:{ceph.endpoint}", cwd=tmp_path)

    assert result.returncode == 5
    assert result.stderr == (b"\nConnection failed: \nHTTP/1.1 403 Forbidden\n"
                             b"SignatureDoesNotMatch\n\n")
    assert b"wrong-secret" not in result.stdout + result.stderr


def test_missing_bucket(sendrix, s3, ceph, tmp_path):
    make_files(tmp_path / "outbox", {"a.txt": b"a", "b.txt": b"b"})
    args = ("outbox", "s3://not-made-yet/in/", f"/endpoint:{ceph.endpoint}")

    # Each file is refused, as an FTP store into a missing folder is.
    missing = sendrix.run(*args, cwd=tmp_path, env=KEY_ENV)
    assert missing.returncode == 8
    assert missing.stderr == b"\nUpload failure: \nHTTP/1.1 404 Not Found\nNoSuchBucket\n\n" * 2

    # /validate makes it in the region.
    made = sendrix.run(*args, "/validate", cwd=tmp_path, env=KEY_ENV)
    assert made.returncode == 0, made.stderr
    assert stored(s3, "not-made-yet") == {"in/a.txt": sha256(b"a"), "in/b.txt": sha256(b"b")}


def test_refused_part_leaves_no_pending_upload(sendrix, s3, ceph, bucket, tmp_path):
    # The proxy flips one byte of the second part on its way: the server's check of the signed
    # SHA-256 refuses that part, and the upload is aborted.
    data = os.urandom(16 * MIB)
    (tmp_path / "f.bin").write_bytes(data)
    port = free_port()
    proxy = FaultProxy(tmp_path, [(port, f"127.0.0.1:{ceph.port}",
                                   "corrupt:100000:partNumber=2&")])
    try:
        result = sendrix.run("f.bin", f"s3://{bucket}/", "/partsize:5M", "/retry:2",
                             f"/endpoint:http://127.0.0.1:{port}", cwd=tmp_path, env=KEY_ENV)
    finally:
        proxy.stop()

    assert len(proxy.events("corrupt")) == 1
    assert result.returncode == 8
    assert (b"\nUpload failure: \nHTTP/1.1 400 Bad Request\nXAmzContentSHA256Mismatch"
            in result.stderr), result.stderr
    assert stored(s3, bucket) == {}
    assert pending_uploads(s3, bucket) == []


def test_stopped_multipart_upload_is_aborted(sendrix, s3, ceph, bucket, tmp_path):
    (tmp_path / "f.bin").write_bytes(os.urandom(64 * MIB))
    port = free_port()
    # A proxy that relays nothing after 8 MiB keeps the upload under way until the signal.
    proxy = FaultProxy(tmp_path, [(port, f"127.0.0.1:{ceph.port}", "stall:8388608")])
    try:
        # One line per file: progress lines would fill the unread pipe.
        run = sendrix.start("f.bin", f"s3://{bucket}/", "/partsize:5M", "/parallel:1",
                            "/display:log", f"/endpoint:http://127.0.0.1:{port}", cwd=tmp_path,
                            env=KEY_ENV)
        wait_until(lambda: proxy.events("stall") and pending_uploads(s3, bucket),
                   "the multipart upload under way", run)
        os.kill(run.pid, signal.SIGINT)
        stdout, stderr = run.communicate(timeout=30)
    finally:
        proxy.stop()

    assert run.returncode == 8, stderr
    assert b"Stopped by SIGINT" in stderr
    assert pending_uploads(s3, bucket) == []


def test_retried_multipart_upload_sends_only_unacknowledged_parts(sendrix, s3, ceph, bucket,
                                                                  tmp_path):
    data = os.urandom(20 * MIB)
    (tmp_path / "f.bin").write_bytes(data)
    port = free_port()
    # The first connection is cut in the third 5 MiB part; the one after it is never cut.
    proxy = FaultProxy(tmp_path, [(port, f"127.0.0.1:{ceph.port}",
                                   f"stream:{200 * MIB}:{12 * MIB}:{12 * MIB + 65536}")], seed=3)
    try:
        result = sendrix.run("f.bin", f"s3://{bucket}/", "/partsize:5M", "/parallel:1",
                             "/retry:2", "/display:log", f"/endpoint:http://127.0.0.1:{port}",
                             cwd=tmp_path, env=KEY_ENV)
        # The proxy logs a connection's bytes once it has seen its end.
        wait_until(lambda: len(proxy.events("accept")) ==
                   len(proxy.events("cut")) + len(proxy.events("close")),
                   "the proxy's count of every connection")
    finally:
        proxy.stop()

    assert result.returncode == 0, result.stderr
    assert len(proxy.events("cut")) == 1
    assert stored(s3, bucket) == {"f.bin": sha256(data)}
    # Parts 1 and 2 went once: after the cut only parts 3 and 4 (and the requests' heads).
    relayed = sum(int(event[2]) for event in proxy.events("cut") + proxy.events("close"))
    assert 22 * MIB <= relayed < 23 * MIB, relayed
    assert pending_uploads(s3, bucket) == []


def test_cutting_proxy_under_retry_delivers_every_file(sendrix, s3, ceph, bucket, tmp_path):
    files = {f"f{n:03}.bin": os.urandom(20000 + n * 97) for n in range(100)}
    make_files(tmp_path / "outbox", files)
    port = free_port()
    proxy = FaultProxy(tmp_path, [(port, f"127.0.0.1:{ceph.port}", "stream:0:60000:250000")],
                       seed=19)
    try:
        result = sendrix.run("outbox", f"s3://{bucket}/", "/retry:10", "/parallel:4",
                             "/display:log", f"/endpoint:http://127.0.0.1:{port}", cwd=tmp_path,
                             env=KEY_ENV, timeout=300)
    finally:
        proxy.stop()

    assert len(proxy.events("cut")) >= 5
    assert result.returncode == 0, result.stderr
    assert stored(s3, bucket) == {name: sha256(data) for name, data in files.items()}


def test_certificate_is_verified(sendrix, s3, ceph, bucket, test_certificates, tmp_path):
    (tmp_path / "a.txt").write_bytes(b"over TLS")
    args = ("a.txt", f"s3://{bucket}/", f"/endpoint:{ceph.tls_endpoint}")

    trusted = sendrix.run(*args, cwd=tmp_path, env={**KEY_ENV, **test_certificates.trusted()})
    assert trusted.returncode == 0, trusted.stderr
    assert b"Secure connection enabled.\n" in trusted.stdout
    assert stored(s3, bucket) == {"a.txt": sha256(b"over TLS")}

    # Signed by an authority the run does not trust: refused before any request is sent.
    distrust = {"SSL_CERT_FILE": str(test_certificates.untrusted_ca_file), "SSL_CERT_DIR": ""}
    untrusted = sendrix.run(*args, cwd=tmp_path, env={**KEY_ENV, **distrust})
    assert untrusted.returncode == 5
    assert untrusted.stderr.startswith(b"\nConnection failed: SSL certificate problem"), \
        untrusted.stderr


REFUSED_RUNS = [
    # id, URL, switches, environment, the refusal
    ("bucket-name", "s3://Bad_Bucket/", [], KEY_ENV,
     b"The bucket name \"Bad_Bucket\" is not one S3 accepts: a bucket name holds only "
     b"lower-case letters, digits, '.' and '-'.\n"),
    ("short-bucket", "s3://ab/", [], KEY_ENV,
     b"The bucket name \"ab\" is not one S3 accepts: a bucket name has 3 to 63 characters.\n"),
    ("endpoint", "s3://bkt/", ["/endpoint:ftp://127.0.0.1:9"], KEY_ENV,
     b"The S3 endpoint must be an http:// or https:// URL of a host: ftp://127.0.0.1:9.\n"),
    ("no-key", "s3://bkt/", ["/endpoint:http://127.0.0.1:9"], {"AWS_PROFILE": "nobody"},
     b"No S3 access key was found; looked at the login and password arguments, /credentials, "
     b"AWS_ACCESS_KEY_ID and AWS_SECRET_ACCESS_KEY, the profile \"nobody\" of HOME/.aws/"
     b"credentials.\n"),
]


@pytest.mark.parametrize("url, switches, environment, refusal",
                         [case[1:] for case in REFUSED_RUNS], ids=[c[0] for c in REFUSED_RUNS])
def test_refused_before_connecting(sendrix, tmp_path, url, switches, environment, refusal):
    (tmp_path / "a.txt").write_bytes(b"a")
    home = tmp_path / "home"
    home.mkdir()
    env = {"HOME": str(home), "AWS_ACCESS_KEY_ID": "", "AWS_SECRET_ACCESS_KEY": "",
           **environment}

    result = sendrix.run("a.txt", url, *switches, cwd=tmp_path, env=env)

    assert result.returncode == 1
    assert result.stderr == refusal.replace(b"HOME", str(home).encode())
    assert result.stdout.endswith(b"Free software under the MIT License.\n\n")


def test_update_asks_head_and_keeptime_sets_the_mtime_metadata(sendrix, s3, ceph, bucket,
                                                               tmp_path):
    files = {"a.txt": b"alpha", "b.txt": b"bravo", "big.bin": os.urandom(6 * MIB)}
    make_files(tmp_path / "outbox", files)
    times = {name: 1_600_000_000 + 60 * n for n, name in enumerate(files)}
    for name, moment in times.items():
        os.utime(tmp_path / "outbox" / name, (moment, moment))

    def run():
        result = sendrix.run("outbox", f"s3://{bucket}/in/", "/update", "/keeptime",
                             "/partsize:5M", f"/endpoint:{ceph.endpoint}", cwd=tmp_path,
                             env=KEY_ENV, timeout=120)
        assert (result.returncode, result.stderr) == (0, b"")
        return result.stdout

    assert run().count(b" uploaded [200]          \n") == 3
    # The time rclone reads too, on one PUT and on a multipart upload alike.
    assert {name: s3.head_object(Bucket=bucket, Key="in/" + name)["Metadata"].get("mtime")
            for name in files} == {name: str(moment) for name, moment in times.items()}

    second = run()
    assert second.count(b": skipped, the server's copy is current\n") == 3
    assert second.endswith(b"\n0Bytes in 0 file(s) uploaded, 3 skipped. 0 error(s).\nDone.\n")

    # Another size on the server, and a key the server lost: both go again.
    s3.put_object(Bucket=bucket, Key="in/a.txt", Body=b"changed on the server")
    s3.delete_object(Bucket=bucket, Key="in/b.txt")
    third = run()
    assert third.count(b": skipped, the server's copy is current\n") == 1
    assert b"big.bin: skipped" in third
    assert stored(s3, bucket) == {"in/" + name: sha256(data) for name, data in files.items()}

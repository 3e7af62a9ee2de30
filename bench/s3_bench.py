"""S3 benchmark: sendrix next to curl, rclone, s3cmd and the aws CLI, against the same one-node
Ceph cluster (radosgw over bluestore on a sparse file, tests/servers/ceph_cluster.py) in the same
run: 1 GiB in one file, and 2,000 files of 4 KiB. Each row is the median of the rounds, with the
tool's CPU time and peak RSS and the server's CPU time beside it (a one-node cluster may be the
limit), and the ratios of sendrix to its peers. Every run is checked: the bucket must hold every
object with its size.

Usage: bench/s3_bench.py SENDRIX_BINARY [ROUNDS]"""
import hashlib
import os
import pathlib
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

from bench_core import BIG, BIG_SIZE, MANY, SMALL_COUNT, command_line, make_data, measure

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "tests" / "servers"))
import ceph_cluster  # noqa: E402

BUCKET = "bench"
KEY, SECRET = ceph_cluster.ACCESS_KEY, ceph_cluster.SECRET_KEY
PEERS = {"rclone": "rclone", "s3cmd": "s3cmd", "/usr/bin/aws": "awscli", "curl": "curl"}


def digest_cpu_per_gib():
    """CPU seconds per GiB of the digests every store computes (libcrypto's, as Python's hashlib
    uses it): SHA-256 always, MD5 with /verify."""
    block = os.urandom(1 << 20)
    figures = {}
    for name in ("sha256", "md5"):
        digest = hashlib.new(name)
        start = time.process_time()
        for _ in range(1024):
            digest.update(block)
        figures[name] = time.process_time() - start
    return figures


class Commands:
    """The command line of each tool for each workload, against the cluster's endpoint."""

    def __init__(self, sendrix, cluster, data, folder):
        self.sendrix, self.endpoint, self.data = sendrix, cluster.endpoint, data
        self.host = self.endpoint.removeprefix("http://")
        self.s3cmd_config = folder / "s3cmd.cfg"
        self.s3cmd_config.write_text(
            f"[default]\naccess_key = {KEY}\nsecret_key = {SECRET}\nhost_base = {self.host}\n"
            f"host_bucket = {self.host}\nuse_https = False\nsignature_v2 = False\n")
        self.curl_tree = folder / "curl-tree.cfg"
        with open(self.curl_tree, "w") as f:
            for path in sorted(data.tree.rglob("*.dat")):
                relative = path.relative_to(data.tree)
                url = f"{self.endpoint}/{BUCKET}/many/{relative}"
                f.write(f'upload-file = "{path}"\nurl = "{url}"\n')

    def environment(self):
        env = {k: v for k, v in os.environ.items() if not k.lower().endswith("_proxy")}
        env.update(AWS_ACCESS_KEY_ID=KEY, AWS_SECRET_ACCESS_KEY=SECRET,
                   AWS_DEFAULT_REGION="us-east-1", RCLONE_CONFIG_CEPH_TYPE="s3",
                   RCLONE_CONFIG_CEPH_PROVIDER="Ceph", RCLONE_CONFIG_CEPH_ACCESS_KEY_ID=KEY,
                   RCLONE_CONFIG_CEPH_SECRET_ACCESS_KEY=SECRET,
                   RCLONE_CONFIG_CEPH_ENDPOINT=self.endpoint)
        # rclone fails here with the CA bundle variable set.
        env.pop("AWS_CA_BUNDLE", None)
        return env

    def curl(self, *args):
        return ["curl", "-sSf", "--aws-sigv4", "aws:amz:us-east-1:s3", "--user", f"{KEY}:{SECRET}",
                # libcurl 7.88 signs the hash of an empty body for a file upload unless told.
                "-H", "x-amz-content-sha256: UNSIGNED-PAYLOAD", "-o", "/dev/null", *args]

    def big(self):
        big, url = str(self.data.big), f"s3://{BUCKET}/big/"
        return {
            "sendrix": [self.sendrix, big, url, f"/endpoint:{self.endpoint}"],
            "sendrix /par:8": [self.sendrix, big, url, f"/endpoint:{self.endpoint}", "/parallel:8"],
            # Parts are read again from the file as they go: the RSS does not grow with their size.
            "sendrix /par:8 64M": [self.sendrix, big, url, f"/endpoint:{self.endpoint}",
                                   "/parallel:8", "/partsize:64M"],
            "sendrix /verify": [self.sendrix, big, url, f"/endpoint:{self.endpoint}", "/verify"],
            "curl PUT": self.curl("-T", big, f"{self.endpoint}/{BUCKET}/big/big.bin"),
            "rclone": ["rclone", "copy", big, f"ceph:{BUCKET}/big/"],
            "rclone -t8": ["rclone", "copy", "--transfers", "8", big, f"ceph:{BUCKET}/big/"],
            "s3cmd": ["s3cmd", "-c", str(self.s3cmd_config), "--no-progress", "put", big, url],
            "aws": ["/usr/bin/aws", "--endpoint-url", self.endpoint, "s3", "cp",
                    "--only-show-errors", big, url],
        }

    def many(self):
        tree, url = str(self.data.tree), f"s3://{BUCKET}/many/"
        return {
            "sendrix /par:8": [self.sendrix, tree, url, f"/endpoint:{self.endpoint}", "/subdir",
                               "/parallel:8"],
            "curl -Z 8": self.curl("-Z", "--parallel-max", "8", "-K", str(self.curl_tree)),
            "rclone -t8": ["rclone", "copy", "--transfers", "8", tree, f"ceph:{BUCKET}/many/"],
            "s3cmd": ["s3cmd", "-c", str(self.s3cmd_config), "--no-progress", "put", "--recursive",
                      tree + "/", url],
            "aws": ["/usr/bin/aws", "--endpoint-url", self.endpoint, "s3", "cp", "--recursive",
                    "--only-show-errors", tree, url],
        }


def bucket_contents(s3):
    """Key -> size of every object of the bucket."""
    return {item["Key"]: item["Size"]
            for page in s3.get_paginator("list_objects_v2").paginate(Bucket=BUCKET)
            for item in page.get("Contents", [])}


def empty_bucket(s3, cluster):
    keys = list(bucket_contents(s3))
    for start in range(0, len(keys), 1000):
        batch = [{"Key": key} for key in keys[start:start + 1000]]
        s3.delete_objects(Bucket=BUCKET, Delete={"Objects": batch})
    for upload in s3.list_multipart_uploads(Bucket=BUCKET).get("Uploads", []):
        s3.abort_multipart_upload(Bucket=BUCKET, Key=upload["Key"], UploadId=upload["UploadId"])
    # Deleted objects are freed only by the garbage collector: the sparse file would fill.
    cluster.collect_garbage()


def check(s3, workload, tool):
    held = bucket_contents(s3)
    if workload == BIG:
        ok = list(held.values()) == [BIG_SIZE]
    else:
        ok = len(held) == SMALL_COUNT and set(held.values()) == {4096}
    if not ok:
        sys.exit(f"{tool} ({workload}): the bucket holds {len(held)} objects, "
                 f"{sum(held.values())} bytes")


def main():
    sendrix, rounds = command_line(__doc__, 3)
    missing = [package for program, package in PEERS.items() if not shutil.which(program)]
    missing += ceph_cluster.missing_programs()
    if missing:
        sys.exit("not installed: apt-get install --no-install-recommends " + " ".join(missing))
    import boto3

    # Bluestore needs O_DIRECT, which tmpfs lacks: the cluster lives beside the build.
    base = pathlib.Path(sys.argv[1]).resolve().parent
    with tempfile.TemporaryDirectory(dir=base, prefix="s3-bench-") as scratch:
        folder = pathlib.Path(scratch)
        data = make_data(folder)
        cluster = ceph_cluster.CephCluster(folder / "ceph", store="bluestore").start()
        try:
            s3 = boto3.client("s3", endpoint_url=cluster.endpoint, region_name="us-east-1",
                              aws_access_key_id=KEY, aws_secret_access_key=SECRET)
            s3.create_bucket(Bucket=BUCKET)
            commands = Commands(sendrix, cluster, data, folder)
            runs = [(BIG, tool, command) for tool, command in commands.big().items()]
            runs += [(MANY, tool, command) for tool, command in commands.many().items()]
            figures = {(w, t): [] for w, t, _ in runs}
            for round_number in range(rounds):
                print(f"round {round_number + 1} of {rounds}", file=sys.stderr, flush=True)
                start = round_number % len(runs)
                for workload, tool, command in runs[start:] + runs[:start]:
                    empty_bucket(s3, cluster)
                    server_before = cluster.cpu_seconds()
                    wall, cpu, rss = measure(command, subprocess.DEVNULL, folder / "usage.txt",
                                             env=commands.environment())
                    server = cluster.cpu_seconds() - server_before
                    check(s3, workload, tool)
                    figures[workload, tool].append((wall, cpu, rss, server))
        finally:
            cluster.stop()
    report(figures, rounds)


def report(figures, rounds):
    medians = {key: tuple(statistics.median(values) for values in zip(*rows))
               for key, rows in figures.items()}
    print(f"S3 against Ceph radosgw 16.2 on loopback, bluestore (median of {rounds} rounds)\n")
    print(f"{'workload':<14} {'tool':<16} {'wall s':>8} {'rate':>14} {'CPU s':>7} "
          f"{'peak RSS':>10} {'server CPU s':>13}")
    for (workload, tool), (wall, cpu, rss, server) in medians.items():
        rate = (f"{BIG_SIZE / 2 ** 20 / wall:8.0f} MB/s" if workload == BIG
                else f"{SMALL_COUNT / wall:6.0f} files/s")
        print(f"{workload:<14} {tool:<16} {wall:8.3f} {rate:>14} {cpu:7.3f} "
              f"{rss / 1024:7.1f} MB {server:13.2f}")
    print()
    targets = [(BIG, "sendrix", "rclone", 2.0), (BIG, "sendrix", "curl PUT", 1.2),
               (MANY, "sendrix /par:8", "rclone -t8", 1.5),
               (MANY, "sendrix /par:8", "curl -Z 8", 1.0)]
    for workload, ours, peer, target in targets:
        ratio = medians[workload, peer][0] / medians[workload, ours][0]
        verdict = "met" if ratio >= target else "NOT met"
        print(f"{workload}: {ours} is {ratio:.2f}x {peer} (target {target}x: {verdict})")
    for tool in ("sendrix /par:8", "sendrix /par:8 64M"):
        rss = medians[BIG, tool][2] / 1024
        print(f"{BIG}: {tool} peak RSS {rss:.1f} MB with 8 parts in flight (target below 64 MB: "
              f"{'met' if rss < 64 else 'NOT met'})")
    digests = digest_cpu_per_gib()
    print(f"Digests, CPU s per GiB (libcrypto): SHA-256 {digests['sha256']:.2f} (every store), "
          f"MD5 {digests['md5']:.2f} (/verify)")


if __name__ == "__main__":
    main()

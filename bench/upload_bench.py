"""Upload speed of sendrix next to other clients, against real servers on loopback.

Two workloads, made once for every part: one 1 GiB file, and 2,000 files of 4 KiB in 20
folders. The HTTP part runs against nginx, the FTP part against vsftpd, the FTPS part against
vsftpd with TLS, the SFTP part against sshd. Each upload is repeated on an emptied server, checked byte for byte afterwards, and the
fastest run is shown with its CPU seconds, peak RSS and the number of requests the server logged.
Naming parts (http, ftp, ftps, sftp) runs only those.

Usage: upload_bench.py SENDRIX_BINARY [REPEATS [PART...]]
"""
import pathlib
import sys
import tempfile

import bench_core
import ftp_bench
import ftps_bench
import http_bench
import sftp_bench

PARTS = [(http_bench, http_bench.Nginx), (ftp_bench, ftp_bench.Vsftpd),
         (ftps_bench, ftps_bench.VsftpdTls), (sftp_bench, sftp_bench.Sshd)]


def main():
    sendrix, repeats = bench_core.command_line(__doc__, 3)
    chosen = sys.argv[3:] or [part.__name__.removesuffix("_bench") for part, _ in PARTS]
    tables = []
    with tempfile.TemporaryDirectory(prefix="sendrix-bench-") as temp:
        folder = pathlib.Path(temp)
        data = bench_core.make_data(folder)
        for part, server_type in PARTS:
            if part.__name__.removesuffix("_bench") not in chosen:
                continue
            server = server_type(folder / part.__name__)
            try:
                runs = part.runs(sendrix, data, server, folder)
                tables.append((part.TITLE, bench_core.fastest(runs, server, repeats, folder)))
            finally:
                server.stop()
    for title, results in tables:
        bench_core.print_table(title, results, repeats)


if __name__ == "__main__":
    main()

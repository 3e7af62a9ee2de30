#!/usr/bin/env bash
# Upload benchmark: sendrix next to curl (HTTP, FTP) and lftp (FTP) against nginx and vsftpd on
# loopback. Usage: bench/run.sh BINARY [REPEATS [PART...]]
set -euo pipefail
if [ $# -lt 1 ]; then
    echo "usage: $0 SENDRIX_BINARY [REPEATS [PART...]]" >&2
    exit 2
fi
# Debian's Python is the one the test servers' helpers are written for.
exec /usr/bin/python3 "$(dirname "$0")/upload_bench.py" "$@"

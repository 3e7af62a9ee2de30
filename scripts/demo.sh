#!/usr/bin/env bash
# Shows sendrix at work: starts a throwaway nginx (HTTP), FTP server and OpenSSH sshd (SFTP) on
# loopback, uploads a small sample folder to each, shows what sendrix printed and lists what
# arrived. Over SFTP it first shows the host-key check refusing the server it does not know yet,
# then records the server's key in a known_hosts file of the demo's own and logs in by key. The
# servers are stopped and the temporary folder removed on exit.
# Usage: scripts/demo.sh BINARY
set -euo pipefail

binary=${1:?usage: scripts/demo.sh BINARY}
[ -x "$binary" ] || { echo "demo: $binary is not an executable; build it with make" >&2; exit 1; }
binary=$(realpath "$binary")
servers=$(cd "$(dirname "$0")/../tests/servers" && pwd)
python=/usr/bin/python3   # Debian's interpreter, the one that sees python3-pyftpdlib
nginx=$(command -v nginx || echo /usr/sbin/nginx)
[ -x "$nginx" ] || { echo "demo: nginx not installed: apt-get install nginx-light" >&2; exit 1; }
[ -x /usr/sbin/sshd ] || { echo "demo: sshd not installed: apt-get install openssh-server" >&2; exit 1; }
command -v ssh-keygen >/dev/null ||
    { echo "demo: ssh-keygen not installed: apt-get install openssh-client" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/sendrix-demo.XXXXXX")
pids=()
cleanup() {
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT

# Waits until a started server accepts connections on its port; gives up when it has exited.
wait_for_port() {
    local name=$1 port=$2 pid=$3 output=$4
    for _ in $(seq 150); do
        if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then return 0; fi
        if ! kill -0 "$pid" 2>/dev/null; then
            echo "demo: $name did not start:" >&2
            cat "$output" >&2
            exit 1
        fi
        sleep 0.1
    done
    echo "demo: $name does not accept connections on port $port" >&2
    exit 1
}

read -r http_port tls_port sftp_port ftp_port passive_ports < <(
    "$python" "$servers/ports.py" 9 | awk '{ p = $5; for (i = 6; i <= NF; i++) p = p "," $i;
                                             print $1, $2, $3, $4, p }')

mkdir -p "$work/ftp" "$work/nginx"
"$python" "$servers/nginx_config.py" "$work/nginx" "$http_port" "$tls_port" >/dev/null
"$nginx" -e "$work/nginx/error.log" -c "$work/nginx/nginx.conf" >"$work/nginx.out" 2>&1 &
pids+=($!)
wait_for_port nginx "$http_port" "$!" "$work/nginx.out"

"$python" "$servers/ftp_server.py" --port "$ftp_port" --root "$work/ftp" \
    --log "$work/ftp-commands.log" --passive-ports "$passive_ports" >"$work/ftp.out" 2>&1 &
pids+=($!)
wait_for_port "FTP server" "$ftp_port" "$!" "$work/ftp.out"

# sshd logs in the user who runs the demo (root by key only), with a client key made here; the
# folder stays open to that user, who reads the authorized keys from it.
user=$(id -un)
mkdir -p "$work/sshd" "$work/sftp" "$work/client"
chmod 755 "$work" "$work/sshd"
chmod 700 "$work/client"
ssh-keygen -q -t ed25519 -N "" -C "sendrix demo" -f "$work/client/id_ed25519"
mapfile -t sshd_command < <("$python" "$servers/sshd_config.py" "$work/sshd" "$sftp_port" "$user" \
                                      "$work/client/id_ed25519")
"${sshd_command[@]}" >"$work/sshd.out" 2>&1 &
pids+=($!)
wait_for_port sshd "$sftp_port" "$!" "$work/sshd.out"
known_hosts="$work/client/known_hosts"
: >"$known_hosts"
# The login is by the demo's key alone, not by keys an agent of the user's holds.
unset SSH_AUTH_SOCK

sample="$work/sample"
mkdir -p "$sample/reports"
printf 'Hello from sendrix.\n' >"$sample/hello.txt"
printf 'month,units\njan,42\nfeb,57\n' >"$sample/sales.csv"
head -c 300000 /dev/urandom >"$sample/reports/archive.bin"
printf 'Quarterly report\n' >"$sample/reports/q1.txt"

run() {
    echo "\$ sendrix $*"
    local status=0
    "$binary" "$@" || status=$?
    echo "(exit status $status)"
    echo
}

# Lists the files under a folder, or says that there are none.
list_files() {
    local files
    files=$(cd "$1" && find . -type f | sort)
    echo "${files:-(no files)}"
    echo
}

cd "$work"
echo "== Sample folder"
list_files sample
echo "== HTTP upload with subfolders to nginx on port $http_port"
run sample "http://127.0.0.1:$http_port/demo/" /subdir
echo "== FTP upload with subfolders as tester on port $ftp_port (passive, creating folders)"
run sample "ftp://127.0.0.1:$ftp_port/demo/" tester secret /passive /validate /subdir

sftp_url="sftp://$user@127.0.0.1:$sftp_port$work/sftp/demo/"
echo "== SFTP to a server whose host key is not in the known hosts file yet: refused before any login"
run sample "$sftp_url" "/key:$work/client/id_ed25519" "/knownhosts:$known_hosts" /subdir
echo "== Recording the server's host key, taken from the server's own key file"
host_key="$work/sshd/host_ed25519.pub"
ssh-keygen -l -E sha256 -f "$host_key"
echo "[127.0.0.1]:$sftp_port $(cat "$host_key")" >>"$known_hosts"
echo
echo "== SFTP upload with subfolders as $user, logging in with a key (creating folders)"
run sample "$sftp_url" "/key:$work/client/id_ed25519" "/knownhosts:$known_hosts" /validate /subdir

echo "== What arrived on the HTTP server"
list_files "$work/nginx/root"
echo "== What arrived on the FTP server"
list_files "$work/ftp"
echo "== What arrived on the SFTP server"
list_files "$work/sftp"
echo "== Commands the FTP server received"
cat "$work/ftp-commands.log"

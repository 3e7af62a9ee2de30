#!/usr/bin/env bash
# Installs the Debian packages that building and testing sendrix need, and only those missing.
# Does nothing when everything is present; runs apt-get update only when it must install.
# Package names given as arguments are needed too (make fuzz asks for clang this way).
set -euo pipefail

packages=(g++ cmake make pkg-config libcurl4-openssl-dev libssl-dev libgtest-dev libgmock-dev
          python3-pytest python3-pyftpdlib python3-openssl nginx-light openssl tinyproxy vsftpd lftp ncftp iperf3
          groff-base man-db dpkg-dev libssh-dev openssh-server openssh-client lighttpd
          lighttpd-mod-webdav apache2-bin ceph-mon ceph-osd radosgw ceph-common
          python3-boto3 rclone s3cmd awscli python3-paramiko "$@")

missing=()
for p in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
    [ "$status" = "install ok installed" ] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
        as_root=(sudo -n)
    else
        echo "sendrix setup: these Debian packages are missing: ${missing[*]}" >&2
        echo "Install them as root:  apt-get install ${missing[*]}" >&2
        exit 1
    fi
else
    as_root=()
fi

echo "sendrix setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -q
"${as_root[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"

"""A throwaway nginx for the tests and the demo: its certificates and its configuration.

HTTP and HTTPS on loopback, WebDAV PUT and DELETE into one root folder, and an access log with
one line per request: "$request_method $request_uri $status $request_length $connection
$http_authorization". The HTTPS certificate names "localhost" and "127.0.0.1" and is signed by a
certificate authority made here; a second authority that signs nothing serves as an untrusted one.

Usage: nginx_config.py FOLDER HTTP_PORT TLS_PORT
       (writes FOLDER/nginx.conf with its root at FOLDER/root and prints the config's path;
       start it with: nginx -e FOLDER/error.log -c FOLDER/nginx.conf)
"""
import grp
import os
import pathlib
import pwd
import shutil
import sys

from certificates import make_certificates  # noqa: F401 (the tests make them here)

# A path that answers 204 and is not logged: a request to it, answered, shows that the single
# worker has finished logging every earlier request.
SYNC_PATH = "/__sync"

LOG_FORMAT = ("$request_method $request_uri $status $request_length $connection "
              "$http_authorization")

CONFIG = """\
worker_processes 1;
daemon off;
pid {folder}/nginx.pid;
error_log {folder}/error.log warn;
{user}
events {{
    worker_connections 64;
}}
http {{
    log_format sendrix '{log_format}';
    client_body_temp_path {folder}/temp/body;
    proxy_temp_path {folder}/temp/proxy;
    fastcgi_temp_path {folder}/temp/fastcgi;
    uwsgi_temp_path {folder}/temp/uwsgi;
    scgi_temp_path {folder}/temp/scgi;
    server {{
        listen 127.0.0.1:{port};
        listen 127.0.0.1:{tls_port} ssl;
        server_name localhost;
        ssl_certificate {folder}/server.pem;
        ssl_certificate_key {folder}/server.key;
        root {root};
        access_log {folder}/access.log sendrix;
        location / {{
            dav_methods PUT DELETE MOVE;
            create_full_put_path on;
            client_max_body_size 0;
{body_buffer}            dav_access user:rw group:rw all:r;
        }}
        location = {sync_path} {{
            access_log off;
            return 204;
        }}
    }}
}}
"""

def _user_line():
    # Run as root, nginx's workers would switch to "nobody" and could not write a private
    # temporary folder; keep them as the current user instead.
    if os.getuid() != 0:
        return ""
    return f"user {pwd.getpwuid(os.getuid()).pw_name} {grp.getgrgid(os.getgid()).gr_name};"


def write_config(folder, port, tls_port, root, body_buffer=None):
    """Writes folder/nginx.conf for the given ports and root (certificates already made).
    body_buffer ("1m") sets how much of a request body nginx reads at once (16 KiB unless
    told)."""
    folder = pathlib.Path(folder)
    for name in ("body", "proxy", "fastcgi", "uwsgi", "scgi"):
        (folder / "temp" / name).mkdir(parents=True, exist_ok=True)
    pathlib.Path(root).mkdir(parents=True, exist_ok=True)
    config = folder / "nginx.conf"
    config.write_text(CONFIG.format(folder=folder, user=_user_line(), log_format=LOG_FORMAT,
                                    port=port, tls_port=tls_port, root=root,
                                    sync_path=SYNC_PATH,
                                    body_buffer=(f"            client_body_buffer_size {body_buffer};\n"
                                                 if body_buffer else "")))
    return config


def find_nginx():
    """nginx's path, or None; it lives in /usr/sbin, which a user's PATH may lack."""
    return shutil.which("nginx") or shutil.which("nginx", path="/usr/sbin:/usr/local/sbin")


def nginx_command(folder):
    """The command line that runs the configured nginx in the foreground."""
    folder = pathlib.Path(folder)
    return [find_nginx() or "nginx", "-e", str(folder / "error.log"),
            "-c", str(folder / "nginx.conf")]


if __name__ == "__main__":
    out = pathlib.Path(sys.argv[1]).resolve()
    make_certificates(out)
    print(write_config(out, int(sys.argv[2]), int(sys.argv[3]), out / "root"))

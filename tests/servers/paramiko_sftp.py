"""An SFTP server for the tests, built on paramiko, that offers keyboard-interactive logins only:
what an sshd with `AuthenticationMethods keyboard-interactive` and PAM offers, without touching
the system's users or PAM settings.

    paramiko_sftp.py --port P --host-key FILE --root FOLDER --user U --password PW --log FILE
                     [--prompt TEXT] [--login-delay SECONDS]

The one keyboard-interactive question is --prompt (hidden), answered rightly by --password.
--login-delay holds the answer to the "none" login request (the first one) that long. Paths are
served below --root, "/" being --root itself. The log gets one line per login event:
"none U" (the client asks which methods there are), "question U", "answer right" or
"answer wrong".
"""
import argparse
import os
import socket
import threading
import time

import paramiko


def arguments():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--host-key", required=True)
    parser.add_argument("--root", required=True)
    parser.add_argument("--user", required=True)
    parser.add_argument("--password", required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--prompt", default="Password: ")
    parser.add_argument("--login-delay", type=float, default=0)
    return parser.parse_args()


OPTIONS = arguments()
LOG_LOCK = threading.Lock()


def log(line):
    with LOG_LOCK, open(OPTIONS.log, "a") as out:
        out.write(line + "\n")


class Server(paramiko.ServerInterface):
    def get_allowed_auths(self, username):
        return "keyboard-interactive"

    def check_auth_none(self, username):
        log(f"none {username}")
        time.sleep(OPTIONS.login_delay)
        return paramiko.AUTH_FAILED

    def check_auth_interactive(self, username, submethods):
        self.username = username
        log(f"question {username}")
        return paramiko.InteractiveQuery("", "", (OPTIONS.prompt, False))

    def check_auth_interactive_response(self, responses):
        right = (self.username == OPTIONS.user and list(responses) == [OPTIONS.password])
        log("answer right" if right else "answer wrong")
        return paramiko.AUTH_SUCCESSFUL if right else paramiko.AUTH_FAILED

    def check_channel_request(self, kind, chanid):
        if kind == "session":
            return paramiko.OPEN_SUCCEEDED
        return paramiko.OPEN_FAILED_ADMINISTRATIVELY_PROHIBITED


def local(path):
    """The local path of a served path."""
    return os.path.join(OPTIONS.root, os.path.normpath("/" + path).lstrip("/"))


def status_of(error):
    return paramiko.SFTPServer.convert_errno(error.errno)


class Files(paramiko.SFTPServerInterface):
    def canonicalize(self, path):
        return os.path.normpath("/" + path)

    def stat(self, path):
        try:
            return paramiko.SFTPAttributes.from_stat(os.stat(local(path)))
        except OSError as error:
            return status_of(error)

    lstat = stat

    def open(self, path, flags, attr):
        try:
            descriptor = os.open(local(path), flags, 0o644)
            handle = paramiko.SFTPHandle(flags)
            handle.filename = local(path)
            mode = "wb" if flags & os.O_WRONLY else "r+b" if flags & os.O_RDWR else "rb"
            handle.writefile = handle.readfile = os.fdopen(descriptor, mode)
            return handle
        except OSError as error:
            return status_of(error)

    def remove(self, path):
        try:
            os.remove(local(path))
            return paramiko.SFTP_OK
        except OSError as error:
            return status_of(error)

    def rename(self, old, new):
        try:
            if os.path.exists(local(new)):
                return paramiko.SFTP_FAILURE
            os.rename(local(old), local(new))
            return paramiko.SFTP_OK
        except OSError as error:
            return status_of(error)

    def mkdir(self, path, attr):
        try:
            os.mkdir(local(path))
            return paramiko.SFTP_OK
        except OSError as error:
            return status_of(error)


def serve(connection):
    transport = paramiko.Transport(connection)
    transport.add_server_key(paramiko.Ed25519Key.from_private_key_file(OPTIONS.host_key))
    transport.set_subsystem_handler("sftp", paramiko.SFTPServer, Files)
    try:
        transport.start_server(server=Server())
        while transport.is_active():
            time.sleep(0.05)
    except (paramiko.SSHException, EOFError, OSError):
        pass
    finally:
        transport.close()


def main():
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", OPTIONS.port))
    listener.listen(16)
    while True:
        connection, _ = listener.accept()
        threading.Thread(target=serve, args=(connection,), daemon=True).start()


main()

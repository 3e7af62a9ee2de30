"""A loopback FTP server for the tests and the demo (pyftpdlib).

User "tester" / "secret" has full rights on the root folder; anonymous logins may read and write.
User "norename" / "secret" may do all but rename (RNFR is refused), as in drop folders where
files may be replaced but not moved.
Every command line the server receives is appended to the command log, one per line, before the
server answers it, so a client that has seen a reply finds its command in the log.

Options:
  --login-folder PATH   every login starts in PATH (a folder under the root, made if missing),
                        so PWD answers PATH instead of "/"
  --read-only PATH      PATH and everything under it may be listed and read but not changed
  --no-pwd              PWD is refused with "550 PWD not allowed here."
  --tls CERT KEY        explicit TLS with that certificate and key: AUTH TLS is required before
                        the login and PROT P before any transfer

Failures chosen by name, for the tests that need a misbehaving server:
  STOR of a file whose name starts with "reject552-": the data is taken in whole, then the store
      is answered "552 Storage quota exceeded." instead of 226
  STOR of a file whose name starts with "drop-": the data connection is closed once DROP_AFTER
      bytes have arrived, and the store is answered with 426
  CWD into a folder whose name starts with "nocwd-": refused with 550 even though it exists
  STOR of a file whose name starts with "slow-": the data is taken at about SLOW_RATE bytes per
      second, so a test can change the local file while it is being sent
  STOR of a file whose name starts with "once421-" or "once451-": the first STOR of that path is
      answered "421 Too many users, try later." (and the control connection closed) or
      "451 Local error, try again.", later ones are served
  STOR of a file whose name starts with "truncate-": the file is stored, then cut to half its
      size, and the store is still answered 226
  STOR of a file whose name starts with "sparse-": runs of zero bytes are skipped rather than
      written, so a large sparse upload stays sparse (and quick) on the server's disk
  RNTO onto an existing file whose name starts with "keep-": refused with "550 Cannot create a
      file when that file already exists.", as servers on systems whose rename does not replace

More options:
  --host ADDRESS        listen there instead of 127.0.0.1
  --masquerade ADDRESS  announce ADDRESS in passive replies (a proxy in front serves the ports)
  --no-rest-stream      FEAT does not list "REST STREAM" and REST is refused, as on servers that
                        cannot continue a store
  --slow VERB           every VERB command (SIZE, DELE, ...) is answered only after SLOW_REPLY
                        seconds, as by a server stuck on it; it is logged when it arrives
  --ignore-rest         REST is answered 350 and then forgotten: the next STOR writes from byte
                        0, as on servers that acknowledge REST and do not honour it
  --without COMMAND     the server knows no COMMAND (MDTM, MFMT, ...): FEAT leaves it out and it
                        is answered "500 Command not understood"; may be given several times
  --hash ALGORITHM      FEAT lists "HASH SHA-256;SHA-1;MD5" with ALGORITHM (one of them) marked
                        current; "OPTS HASH NAME" selects another for the connection, and
                        "HASH path" answers "213 NAME 0-SIZE HEXDIGEST path"

Hash failures chosen by name (with --hash):
  HASH of a file whose name starts with "badhash-": the digest of other bytes
  HASH of a file whose name starts with "nohash-": refused with "550 Cannot hash this file."

Usage: ftp_server.py --port N --root DIR --log FILE [--passive-ports P1,P2,...]
                     [--login-folder PATH] [--read-only PATH] [--no-pwd] [--tls CERT KEY]
"""
import argparse
import hashlib
import io
import logging
import os
import time
import warnings

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.filesystems import AbstractedFS
from pyftpdlib.handlers import ActiveDTP, DTPHandler, FTPHandler, TLS_DTPHandler, TLS_FTPHandler
from pyftpdlib.servers import FTPServer

USER = "tester"
PASSWORD = "secret"
NO_RENAME_USER = "norename"
FULL_RIGHTS = "elradfmwMT"
READ_RIGHTS = "elr"

REJECT_PREFIX = "reject552-"
DROP_PREFIX = "drop-"
NO_CWD_PREFIX = "nocwd-"
SLOW_PREFIX = "slow-"
ONCE_PREFIXES = {"once421-": "421 Too many users, try later.",
                 "once451-": "451 Local error, try again."}
TRUNCATE_PREFIX = "truncate-"
SPARSE_PREFIX = "sparse-"
KEEP_PREFIX = "keep-"
EXISTS_REPLY = "550 Cannot create a file when that file already exists."
SLOW_REPLY = 60
DROP_AFTER = 64 * 1024
SLOW_RATE = 1024 * 1024

BAD_HASH_PREFIX = "badhash-"
NO_HASH_PREFIX = "nohash-"
HASH_ALGORITHMS = {"SHA-256": hashlib.sha256, "SHA-1": hashlib.sha1, "MD5": hashlib.md5}
NO_HASH_REPLY = "550 Cannot hash this file."

REJECT_REPLY = "552 Storage quota exceeded."
DROP_REPLY = "426 Connection closed; transfer aborted."
NO_CWD_REPLY = "550 Not allowed to enter this folder."
RESET_REPLY = "426 Data connection reset; transfer aborted."


def _named(path, prefix):
    """Whether the file's name starts with prefix; a leading "." (a temporary ".NAME.part" of
    an upload that renames its file into place) does not count."""
    return os.path.basename(path).lstrip(".").startswith(prefix)


class ScriptedDTPHandler(DTPHandler):
    """The data connection, with the store failures chosen by the file's name."""

    def __init__(self, sock, cmd_channel):
        super().__init__(sock, cmd_channel)
        if not self.connected and cmd_channel._in_dtp_queue is not None:
            # A data connection reset before the I/O loop came to accept it has no peer any
            # more, and pyftpdlib drops it without a word: the store waiting for it would never
            # be answered, and the client would sit out its whole time-out. A server that reads
            # the reset answers the store at once, as vsftpd does.
            cmd_channel._in_dtp_queue[0].close()
            cmd_channel._in_dtp_queue = None
            cmd_channel.respond(RESET_REPLY)

    def _storing(self, prefix):
        return (self.receive and not self._closed and self.file_obj is not None
                and _named(self.file_obj.name, prefix))

    def handle_read(self):
        before = self.tot_bytes_received
        super().handle_read()
        if self._storing(SLOW_PREFIX):
            time.sleep((self.tot_bytes_received - before) / SLOW_RATE)
        if self._storing(DROP_PREFIX) and self.tot_bytes_received >= DROP_AFTER:
            self._resp = (DROP_REPLY, logging.info)
            self.close()

    # DTPHandler binds its own handle_read to the name the I/O loop calls.
    handle_read_event = handle_read

    def handle_close(self):
        if self._storing(TRUNCATE_PREFIX):
            self.file_obj.flush()
            self.file_obj.truncate(self.file_obj.tell() // 2)
        if self._storing(REJECT_PREFIX):
            self.transfer_finished = True
            self._resp = (REJECT_REPLY, logging.info)
            self.close()
        else:
            super().handle_close()


class TlsDTPHandler(TLS_DTPHandler, ScriptedDTPHandler):
    """A TLS data connection with the same failures: TLS comes first and hands the bytes and
    the end of the data to the scripted handler. As pyftpdlib's own, it takes bytes that come
    before the transfer command (a client's early TLS hello) for a hang-up."""


class HandOverActiveDTP(ActiveDTP):
    """The connector of an active-mode data connection, which lets go of the connection once
    it has handed it to the data handler. pyftpdlib keeps the connector until the session's
    next PORT or EPRT and closes it then, and the close takes its descriptor's number out of
    the I/O loop: by that time the data connection has been closed and its number may belong
    to a connection that came in since, most often another session's control connection,
    which the server would then never read again."""

    def handle_connect(self):
        super().handle_connect()
        self._fileno = None
        self.socket = None


class SparseFile(io.FileIO):
    """A stored file that seeks over each chunk of zero bytes instead of writing it."""

    def write(self, data):
        if data.count(0) == len(data):
            self.seek(len(data), os.SEEK_CUR)
            return len(data)
        return super().write(data)

    def close(self):
        if not self.closed:
            self.truncate()  # zeros at the end still count in the size
        super().close()


class ScriptedFilesystem(AbstractedFS):
    def open(self, filename, mode):
        if _named(filename, SPARSE_PREFIX) and mode == "wb":
            return SparseFile(filename, "w")
        return super().open(filename, mode)


class CommandLog:
    """The command log, the login folder and the refused CWD, for a plain or a TLS handler."""

    command_log = None
    login_folder = "/"
    abstracted_fs = ScriptedFilesystem
    active_dtp = HandOverActiveDTP

    slow_verb = None

    def pre_process_command(self, line, cmd, arg):
        with open(self.command_log, "a", encoding="utf-8", errors="backslashreplace") as log:
            log.write(line + "\n")
        if cmd == self.slow_verb:
            self.ioloop.call_later(SLOW_REPLY, super().pre_process_command, line, cmd, arg)
            return
        super().pre_process_command(line, cmd, arg)

    def on_login(self, username):
        self.fs.cwd = self.login_folder

    failed_once = set()  # paths whose one scripted failure has been answered

    def ftp_STOR(self, file, mode="w"):
        for prefix, reply in ONCE_PREFIXES.items():
            if _named(file, prefix) and file not in self.failed_once:
                self.failed_once.add(file)
                self.respond(reply)
                if reply.startswith("421"):
                    self.close_when_done()
                return None
        return super().ftp_STOR(file, mode)

    def ftp_RNTO(self, path):
        if _named(path, KEEP_PREFIX) and os.path.lexists(path):
            self.respond(EXISTS_REPLY)
            self._rnfr = None
            return None
        return super().ftp_RNTO(path)

    def ftp_CWD(self, path):
        if _named(path, NO_CWD_PREFIX):
            self.respond(NO_CWD_REPLY)
            return None
        return super().ftp_CWD(path)


class LoggingHandler(CommandLog, FTPHandler):
    dtp_handler = ScriptedDTPHandler


class TlsLoggingHandler(CommandLog, TLS_FTPHandler):
    dtp_handler = TlsDTPHandler
    tls_control_required = True
    tls_data_required = True


class NoRestStreamHandler(LoggingHandler):
    """Cannot continue a store: no "REST STREAM" in FEAT, and REST is refused."""

    def ftp_FEAT(self, line):
        features = ["UTF8", "SIZE", "MDTM", "TVFS"]
        self.push("211-Features supported:\r\n" + "".join(f" {f}\r\n" for f in features)
                  + "211 End FEAT.\r\n")

    def ftp_REST(self, line):
        self.respond("502 REST not implemented.")


class IgnoreRestHandler(LoggingHandler):
    """Says yes to REST, then stores from the start all the same."""

    def ftp_REST(self, line):
        super().ftp_REST(line)
        self._restart_position = 0


class HashCommands:
    """FEAT's HASH line, OPTS HASH and HASH, for a plain or a TLS handler (mixed in first)."""

    hash_algorithm = "SHA-256"  # the current algorithm of a new connection

    def ftp_FEAT(self, line):
        listed = ";".join(name + ("*" if name == self.hash_algorithm else "")
                          for name in HASH_ALGORITHMS)
        self._extra_feats = [feature for feature in self._extra_feats
                             if not feature.startswith("HASH ")] + ["HASH " + listed]
        super().ftp_FEAT(line)

    def ftp_OPTS(self, line):
        command, _, name = line.partition(" ")
        if command.upper() != "HASH":
            return super().ftp_OPTS(line)
        if name.upper() not in HASH_ALGORITHMS:
            self.respond("501 Unknown algorithm.")
        else:
            self.hash_algorithm = name.upper()
            self.respond("200 " + self.hash_algorithm)
        return None

    def ftp_HASH(self, path):
        shown = self.fs.fs2ftp(path)
        if _named(path, NO_HASH_PREFIX) or not self.fs.isfile(self.fs.realpath(path)):
            self.respond(NO_HASH_REPLY)
            return
        with open(path, "rb") as stored:
            content = stored.read()
        if _named(path, BAD_HASH_PREFIX):
            content += b"?"
        digest = HASH_ALGORITHMS[self.hash_algorithm](content).hexdigest()
        self.respond(f"213 {self.hash_algorithm} 0-{len(content)} {digest} {shown}")


def with_hash_commands(handler, algorithm):
    """handler with HashCommands, ALGORITHM current at each login."""
    commands = dict(handler.proto_cmds, HASH=dict(
        perm="r", auth=True, arg=True, help="Syntax: HASH <SP> file-name (get file hash)."))
    return type("Hashing" + handler.__name__, (HashCommands, handler),
                {"proto_cmds": commands, "hash_algorithm": algorithm})


class NoPwdHandler(LoggingHandler):
    """Refuses to tell the current folder, as some restricted servers do."""

    def ftp_PWD(self, line):
        self.respond("550 PWD not allowed here.")


def _local(root, path):
    """The local folder of the server path `path` under root, made if missing."""
    folder = os.path.join(root, path.lstrip("/"))
    os.makedirs(folder, exist_ok=True)
    return folder


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--root", required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--passive-ports", default="")
    parser.add_argument("--login-folder", default="/")
    parser.add_argument("--read-only")
    parser.add_argument("--no-pwd", action="store_true")
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--masquerade")
    parser.add_argument("--no-rest-stream", action="store_true")
    parser.add_argument("--ignore-rest", action="store_true")
    parser.add_argument("--hash", choices=list(HASH_ALGORITHMS))
    parser.add_argument("--slow")
    parser.add_argument("--tls", nargs=2, metavar=("CERT", "KEY"))
    parser.add_argument("--without", action="append", default=[], metavar="COMMAND")
    args = parser.parse_args()

    logging.basicConfig(level=logging.WARNING)
    warnings.simplefilter("ignore")  # pyftpdlib warns about anonymous write rights
    root = os.path.realpath(args.root)
    authorizer = DummyAuthorizer()
    authorizer.add_user(USER, PASSWORD, root, perm=FULL_RIGHTS)
    authorizer.add_user(NO_RENAME_USER, PASSWORD, root, perm=FULL_RIGHTS.replace("f", ""))
    authorizer.add_anonymous(root, perm=FULL_RIGHTS)
    if args.read_only:
        locked = _local(root, args.read_only)
        for user in (USER, "anonymous"):
            authorizer.override_perm(user, locked, READ_RIGHTS, recursive=True)

    handler = NoPwdHandler if args.no_pwd else LoggingHandler
    if args.no_rest_stream:
        handler = NoRestStreamHandler
    if args.ignore_rest:
        handler = IgnoreRestHandler
    if args.tls:
        handler = TlsLoggingHandler
        handler.certfile, handler.keyfile = args.tls
    if args.hash:
        handler = with_hash_commands(handler, args.hash)
    handler.slow_verb = args.slow
    if args.without:
        commands = {name: value for name, value in handler.proto_cmds.items()
                    if name not in args.without}
        handler = type("Without" + handler.__name__, (handler,), {"proto_cmds": commands})
    handler.masquerade_address = args.masquerade
    handler.command_log = args.log
    handler.authorizer = authorizer
    handler.permit_foreign_addresses = False
    _local(root, args.login_folder)
    handler.login_folder = "/" + args.login_folder.strip("/")
    if args.passive_ports:
        handler.passive_ports = [int(p) for p in args.passive_ports.split(",")]
    open(args.log, "w").close()

    server = FTPServer((args.host, args.port), handler)
    server.serve_forever()


if __name__ == "__main__":
    main()

"""A loopback FTP server for the tests and the demo (pyftpdlib).

User "tester" / "secret" has full rights on the root folder; anonymous logins may read and write.
Every command line the server receives is appended to the command log, one per line, before the
server answers it, so a client that has seen a reply finds its command in the log.

Usage: ftp_server.py --port N --root DIR --log FILE [--passive-ports P1,P2,...] [--no-pwd]
"""
import argparse
import logging
import warnings

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer

USER = "tester"
PASSWORD = "secret"
FULL_RIGHTS = "elradfmwMT"


class LoggingHandler(FTPHandler):
    command_log = None

    def pre_process_command(self, line, cmd, arg):
        with open(self.command_log, "a", encoding="utf-8", errors="backslashreplace") as log:
            log.write(line + "\n")
        super().pre_process_command(line, cmd, arg)


class NoPwdHandler(LoggingHandler):
    """Refuses to tell the current folder, as some restricted servers do."""

    def ftp_PWD(self, line):
        self.respond("550 PWD not allowed here.")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--root", required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--passive-ports", default="")
    parser.add_argument("--no-pwd", action="store_true")
    args = parser.parse_args()

    logging.basicConfig(level=logging.WARNING)
    warnings.simplefilter("ignore")  # pyftpdlib warns about anonymous write rights
    authorizer = DummyAuthorizer()
    authorizer.add_user(USER, PASSWORD, args.root, perm=FULL_RIGHTS)
    authorizer.add_anonymous(args.root, perm=FULL_RIGHTS)

    handler = NoPwdHandler if args.no_pwd else LoggingHandler
    handler.command_log = args.log
    handler.authorizer = authorizer
    handler.permit_foreign_addresses = False
    if args.passive_ports:
        handler.passive_ports = [int(p) for p in args.passive_ports.split(",")]
    open(args.log, "w").close()

    server = FTPServer(("127.0.0.1", args.port), handler)
    server.serve_forever()


if __name__ == "__main__":
    main()

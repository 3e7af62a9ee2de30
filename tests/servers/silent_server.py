"""A TCP listener that accepts connections and never sends a byte (for time-out tests).

Usage: silent_server.py PORT
"""
import socket
import sys


def main():
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", int(sys.argv[1])))
    listener.listen(16)
    held = []  # accepted connections stay open and unanswered
    while True:
        connection, _ = listener.accept()
        held.append(connection)


if __name__ == "__main__":
    main()

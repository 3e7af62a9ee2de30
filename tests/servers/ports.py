"""Free TCP ports on the loopback interface, for servers started by the tests and the demo.

Ports are taken below Linux's ephemeral range (32768 and up), so that no client's own port can
take a server's port between the check and the server's start, and below the passive ranges of
vsftpd_config.free_port_range. Test modules run side by side, so each port handed out is also
reserved for the life of the process that asked for it: a file named after the port, holding
that process's id, in a shared folder. A reservation whose process has ended is taken over."""
import os
import random
import socket
import sys
import tempfile
import time

FIRST, LAST = 10000, 19999
# One folder per user: another user's stale reservations could not be taken over.
RESERVATIONS = os.path.join(tempfile.gettempdir(), f"sendrix-test-ports-{os.getuid()}")


def _alive(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    except PermissionError:
        return True
    return True


def _reserve(port):
    """True when this process now holds the reservation of port."""
    path = os.path.join(RESERVATIONS, str(port))
    for _ in range(2):
        try:
            fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o644)
        except FileExistsError:
            try:
                with open(path) as held:
                    holder = int(held.read() or 0)
            except (OSError, ValueError):
                holder = 0
            if holder == os.getpid():
                return False
            if holder and _alive(holder):
                return False
            try:
                os.unlink(path)
            except FileNotFoundError:
                pass
            continue
        with os.fdopen(fd, "w") as held:
            held.write(str(os.getpid()))
        return True
    return False


def _bindable(port):
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        try:
            s.bind(("127.0.0.1", port))
        except OSError:
            return False
    return True


def reserve_all(ports):
    """Reserves every port of ports for this process, or none of them: False then."""
    os.makedirs(RESERVATIONS, exist_ok=True)
    taken = []
    for port in ports:
        if not _reserve(port):
            for held in taken:
                os.unlink(os.path.join(RESERVATIONS, str(held)))
            return False
        taken.append(port)
    return True


def free_ports(count):
    """`count` distinct ports that nothing listens on right now, reserved for this process."""
    os.makedirs(RESERVATIONS, exist_ok=True)
    ports = []
    candidates = list(range(FIRST, LAST + 1))
    random.shuffle(candidates)
    for port in candidates:
        if _bindable(port) and _reserve(port):
            ports.append(port)
            if len(ports) == count:
                return ports
    raise RuntimeError(f"no {count} free loopback ports between {FIRST} and {LAST}")


def free_port():
    return free_ports(1)[0]


if __name__ == "__main__":
    print(" ".join(str(p) for p in free_ports(int(sys.argv[1]) if len(sys.argv) > 1 else 1)))


def wait_until_accepting(host, port, deadline, running):
    """True once host:port accepts a connection; False when time.monotonic() passes deadline
    first or running() turns false (the server has exited)."""
    while running():
        try:
            socket.create_connection((host, port), timeout=1).close()
            return True
        except OSError:
            if time.monotonic() > deadline:
                return False
            time.sleep(0.05)
    return False

"""A scriptable TCP proxy that makes real network faults between sendrix and a real server.

Each --map LISTEN_PORT:TARGET_HOST:TARGET_PORT:RULE listens on 127.0.0.1:LISTEN_PORT and relays
every connection to TARGET_HOST:TARGET_PORT, applying RULE to the connections it accepts, counted
from 1 on that listener. A cut resets both sides (SO_LINGER 0), so neither the client nor the
server can take a broken connection for a finished one. The resets wait until the server has
read every byte relayed to it: a reset throws away what the receiver has not read yet, so a
server slowed down by a loaded machine would otherwise keep less than the cut let through, by
as much as its receive buffer holds. (The wait ends too once the server has read nothing for
DRAIN_IDLE_SECONDS, or its end of the connection is gone.)

Rules:
  pass                 relay faithfully
  refuse:M             reset the first M connections at once, relay the rest
  alternate:LO:HI      cut the odd-numbered connections after a random number of bytes from the
                       client, from LO to HI; relay the even-numbered ones whole
  stream:SKIP:LO:HI    cut every connection after a random LO to HI bytes from the client, a
                       connection that follows a cut only after SKIP more (the resent file)
  stall:K              after K bytes from the client relay nothing more in either direction
  stor:alternate       FTP control: on every odd-numbered STOR, cut the connection as soon as
                       the server's preliminary reply to it (125 or 150) has passed
  corrupt:K:MARKER     flip the bits of the byte K bytes after the first MARKER the client
                       sends (on any connection), once; relay everything else faithfully

Listeners with the same rule text share one count, so the passive data ports of an FTP server
alternate as one.
Every event is appended to the --log file as one line: "ready" once every listener is bound,
then "accept N", "cut N AT", "stall N AT", "close N UP", with UP the bytes relayed from the
client on connection N.

Usage: fault_proxy.py --log FILE --map L:H:T:RULE [--map ...] [--seed N]
"""
import argparse
import random
import socket
import struct
import threading
import time

CHUNK = 65536
RESET = struct.pack("ii", 1, 0)
DRAIN_IDLE_SECONDS = 10
# The states of /proc/net/tcp in which the server's end may still read: established, and
# FIN-WAIT-1 and -2 (the server has closed only its sending side).
READING_STATES = {"01", "04", "05"}


class Log:
    def __init__(self, path):
        self.path = path
        self.lock = threading.Lock()
        open(path, "w").close()

    def write(self, line):
        with self.lock, open(self.path, "a") as log:
            log.write(line + "\n")


def _proc_address(address):
    """An IPv4 (host, port) as /proc/net/tcp writes it: "0100007F:0050" for 127.0.0.1:80."""
    host, port = address[:2]
    return "%08X:%04X" % (struct.unpack("=I", socket.inet_aton(host))[0], port)


def _unread(sock):
    """Bytes written to sock that its peer on this machine has not read yet: those sock has not
    had acknowledged, and those waiting in the peer's receive queue. None once the peer's end
    can no longer read (or sock is not IPv4, which /proc/net/tcp lists)."""
    if sock.family != socket.AF_INET:
        return None
    try:
        ours = (_proc_address(sock.getsockname()), _proc_address(sock.getpeername()))
    except OSError:
        return None
    queued = peer = None
    with open("/proc/net/tcp") as table:
        for line in table:
            fields = line.split()
            pair = (fields[1], fields[2])
            if pair == ours:
                queued = int(fields[4].split(":")[0], 16)
            elif pair == ours[::-1] and fields[3] in READING_STATES:
                peer = int(fields[4].split(":")[1], 16)
    if queued is None or peer is None:
        return None
    return queued + peer


def _wait_until_read(sock):
    """Waits until the peer of sock has read every byte written to it (see the module's text)."""
    left, progress = _unread(sock), time.monotonic()
    while left:
        time.sleep(0.001)
        now = _unread(sock)
        if now is None:
            return
        if now < left:
            progress = time.monotonic()
        elif time.monotonic() - progress > DRAIN_IDLE_SECONDS:
            return
        left = now


def _reset(*sockets):
    for sock in sockets:
        try:
            sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, RESET)
            sock.close()
        except OSError:
            pass


class Counts:
    """What the listeners of one rule count together."""

    def __init__(self):
        self.lock = threading.Lock()
        self.count = 0
        self.stores = 0
        self.after_cut = False
        self.corrupted = False


class Listener:
    def __init__(self, port, host, target_port, rule, log, rng, counts):
        self.target = (host, target_port)
        self.rule = rule.split(":", 2) if rule.startswith("corrupt:") else rule.split(":")
        self.log = log
        self.rng = rng
        self.counts = counts
        self.server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.server.bind(("127.0.0.1", port))
        self.server.listen(128)

    def serve(self):
        while True:
            client, _ = self.server.accept()
            with self.counts.lock:
                self.counts.count += 1
                number = self.counts.count
            threading.Thread(target=self._relay, args=(client, number), daemon=True).start()

    def _budget(self, number):
        """Bytes from the client after which connection `number` is cut; None: never."""
        kind = self.rule[0]
        if kind == "alternate" and number % 2 == 1:
            return self.rng.randint(int(self.rule[1]), int(self.rule[2]))
        if kind == "stream":
            with self.counts.lock:
                skip = int(self.rule[1]) if self.counts.after_cut else 0
                self.counts.after_cut = True
            return skip + self.rng.randint(int(self.rule[2]), int(self.rule[3]))
        if kind == "stall":
            return int(self.rule[1])
        return None

    def _relay(self, client, number):
        self.log.write(f"accept {number}")
        if self.rule[0] == "refuse" and number <= int(self.rule[1]):
            self.log.write(f"cut {number} 0")
            _reset(client)
            return
        try:
            upstream = socket.create_connection(self.target)
        except OSError:
            _reset(client)
            return
        state = {"up": 0, "cut": False, "cut_store": False}
        down = threading.Thread(target=self._down, args=(upstream, client, number, state),
                                daemon=True)
        down.start()
        self._up(client, upstream, number, state)
        down.join()
        # Only now, with neither direction still inside a recv on them, do the sockets really
        # close: a socket closed while another thread waits in recv on it stays open, and its
        # peer would never see the reset.
        if state["cut"]:
            _wait_until_read(upstream)
            _reset(client, upstream)
        else:
            self.log.write(f"close {number} {state['up']}")
            client.close()
            upstream.close()

    def _cut(self, client, upstream, number, state):
        """Marks the connection cut and wakes the other direction; _relay then resets both."""
        state["cut"] = True
        self.log.write(f"cut {number} {state['up']}")
        for sock in (client, upstream):
            try:
                sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, RESET)
                sock.shutdown(socket.SHUT_RD)
            except OSError:
                pass

    def _corrupt(self, data, state):
        """The corrupt rule: data with the chosen byte flipped, once it passes."""
        if self.counts.corrupted:
            return data
        marker = self.rule[2].encode()
        seen = state.setdefault("seen", b"")
        if "flip_at" not in state:
            window = seen[-len(marker):] + data
            found = window.find(marker)
            state["seen"] = window[-len(marker):]
            if found < 0:
                return data
            # Where the marker ends, counted in this connection's bytes from the client.
            start = state["up"] - (len(window) - len(data))
            state["flip_at"] = start + found + len(marker) + int(self.rule[1])
        at = state["flip_at"] - state["up"]
        if 0 <= at < len(data):
            with self.counts.lock:
                self.counts.corrupted = True
            self.log.write(f"corrupt {state['flip_at']}")
            data = data[:at] + bytes([data[at] ^ 0xFF]) + data[at + 1:]
        return data

    def _up(self, client, upstream, number, state):
        budget = self._budget(number)
        try:
            while not state["cut"]:
                data = client.recv(CHUNK)
                if not data or state["cut"]:
                    break
                if self.rule[0] == "corrupt":
                    data = self._corrupt(data, state)
                if budget is not None and state["up"] + len(data) >= budget:
                    upstream.sendall(data[:budget - state["up"]])
                    state["up"] = budget
                    if self.rule[0] == "stall":
                        self.log.write(f"stall {number} {budget}")
                        threading.Event().wait()
                    self._cut(client, upstream, number, state)
                    return
                if self.rule[0] == "stor" and b"STOR " in data:
                    with self.counts.lock:
                        self.counts.stores += 1
                        state["cut_store"] = self.counts.stores % 2 == 1
                upstream.sendall(data)
                state["up"] += len(data)
        except OSError:
            pass
        if not state["cut"]:
            try:
                upstream.shutdown(socket.SHUT_WR)
            except OSError:
                pass

    def _down(self, upstream, client, number, state):
        try:
            while not state["cut"]:
                data = upstream.recv(CHUNK)
                if not data or state["cut"]:
                    break
                client.sendall(data)
                if state["cut_store"] and data[:3] in (b"125", b"150"):
                    state["cut_store"] = False
                    self._cut(client, upstream, number, state)
                    return
        except OSError:
            pass
        if not state["cut"]:
            try:
                client.shutdown(socket.SHUT_WR)
            except OSError:
                pass


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--log", required=True)
    parser.add_argument("--map", action="append", required=True)
    parser.add_argument("--seed", type=int)
    args = parser.parse_args()
    log = Log(args.log)
    rng = random.Random(args.seed)
    listeners = []
    counts = {}
    for mapping in args.map:
        port, host, target_port, rule = mapping.split(":", 3)
        listeners.append(Listener(int(port), host, int(target_port), rule, log, rng,
                                  counts.setdefault(rule, Counts())))
    log.write("ready")
    for listener in listeners[1:]:
        threading.Thread(target=listener.serve, daemon=True).start()
    listeners[0].serve()


if __name__ == "__main__":
    main()

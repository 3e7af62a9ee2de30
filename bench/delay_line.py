"""A user-space delay line: a TCP proxy that holds every chunk for a fixed one-way delay in each
direction, and limits nothing else. This machine's kernel has no netem, so the latency of a real
link comes from here.

Each mapping listens on LISTEN_HOST:PORT and connects, once a client has connected, to
TARGET_HOST:PORT (a range of ports maps port for port, as an FTP server's passive ports need).
A chunk read from either side is written to the other one delay after it arrived, in order; an
end of stream follows the last chunk as late. The connection to the target is made when the
client's arrives, so the target's own listening socket may come and go (a passive port).

Usage: delay_line.py --delay-ms 25 --map 127.0.0.1:8081=127.0.0.1:8080
                     --map 127.0.0.1:30000-30099=127.0.0.2:30000-30099
Runs until it is sent SIGTERM; prints "ready" on stdout once every port listens.
"""
import argparse
import asyncio
import signal
import socket
import sys

CHUNK = 256 * 1024


async def carry(reader, writer, delay):
    """Copies reader to writer, each chunk delay seconds after it was read."""
    loop = asyncio.get_running_loop()
    queue = asyncio.Queue()

    async def read():
        try:
            while True:
                data = await reader.read(CHUNK)
                queue.put_nowait((loop.time() + delay, data))
                if not data:
                    return
        except (ConnectionError, OSError):
            queue.put_nowait((loop.time() + delay, b""))

    async def write():
        while True:
            due, data = await queue.get()
            wait = due - loop.time()
            if wait > 0:
                await asyncio.sleep(wait)
            try:
                if not data:
                    if writer.can_write_eof():
                        writer.write_eof()
                    return
                writer.write(data)
                await writer.drain()
            except (ConnectionError, OSError):
                return

    await asyncio.gather(read(), write())


def no_delay(writer):
    sock = writer.get_extra_info("socket")
    if sock is not None:
        sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)


# The connections being carried. asyncio keeps only weak references to the tasks it starts for
# them, and a task whose streams wait with nothing else referring to them would be collected.
carried = set()


async def serve(target_host, target_port, delay, client_reader, client_writer):
    task = asyncio.current_task()
    carried.add(task)
    try:
        await carry_connection(target_host, target_port, delay, client_reader, client_writer)
    finally:
        carried.discard(task)


async def carry_connection(target_host, target_port, delay, client_reader, client_writer):
    no_delay(client_writer)
    try:
        server_reader, server_writer = await asyncio.open_connection(target_host, target_port)
    except OSError:
        client_writer.close()
        return
    no_delay(server_writer)
    try:
        await asyncio.gather(carry(client_reader, server_writer, delay),
                             carry(server_reader, client_writer, delay))
    finally:
        for writer in (client_writer, server_writer):
            writer.close()


def parse_ports(text):
    first, _, last = text.partition("-")
    return list(range(int(first), int(last or first) + 1))


def parse_map(text):
    """[(listen host, listen port, target host, target port)] of one --map value."""
    listen, target = text.split("=")
    listen_host, listen_ports = listen.rsplit(":", 1)
    target_host, target_ports = target.rsplit(":", 1)
    listen_ports, target_ports = parse_ports(listen_ports), parse_ports(target_ports)
    if len(listen_ports) != len(target_ports):
        sys.exit(f"--map {text}: the two port ranges differ in length")
    return [(listen_host, lp, target_host, tp) for lp, tp in zip(listen_ports, target_ports)]


async def main(options):
    delay = options.delay_ms / 1000
    servers = []
    for mapping in options.map:
        for listen_host, listen_port, target_host, target_port in parse_map(mapping):
            def handler(r, w, host=target_host, port=target_port):
                return serve(host, port, delay, r, w)
            servers.append(await asyncio.start_server(handler, listen_host, listen_port,
                                                      reuse_address=True, backlog=512))
    print("ready", flush=True)
    stop = asyncio.Event()
    asyncio.get_running_loop().add_signal_handler(signal.SIGTERM, stop.set)
    await stop.wait()
    for server in servers:
        server.close()


if __name__ == "__main__":
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--delay-ms", type=float, default=25.0)
    parser.add_argument("--map", action="append", required=True)
    asyncio.run(main(parser.parse_args()))

#!/usr/bin/env python3
"""Holds slow and idle connections open against the exporter for the benchmark:
    hostile-load.py HOST PORT SLOW IDLE SECONDS FIRST_SOURCE SOURCES
SLOW clients send a request head one byte every 0.5 s, IDLE ones send nothing;
both are spread over SOURCES addresses from FIRST_SOURCE up (127.0.0.x) and
opened again whenever the server closes them. Prints "ready" once all are open."""
import socket
import sys
import time

host, port = sys.argv[1], int(sys.argv[2])
slow_count, idle_count, seconds = int(sys.argv[3]), int(sys.argv[4]), float(sys.argv[5])
first, sources = int(sys.argv[6]), int(sys.argv[7])
HEAD = b"GET /metrics HTTP/1.1\r\nHost: x\r\nX-Slow: " + b"a" * 100000


def open_one(n):
    s = socket.socket()
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.bind(("127.0.0.%d" % (first + n % sources), 0))
    s.settimeout(2)
    s.connect((host, port))
    s.setblocking(False)
    return s


clients = []  # [socket, bytes sent, slow]
for n in range(slow_count + idle_count):
    clients.append([open_one(n), 0, n < slow_count])
print("ready", flush=True)
end = time.monotonic() + seconds
reopened = 0
while time.monotonic() < end:
    for n, client in enumerate(clients):
        s, sent, slow = client
        try:
            if slow:
                s.send(HEAD[sent:sent + 1])
                client[1] += 1
            elif s.recv(1) == b"":
                raise ConnectionResetError
        except BlockingIOError:
            pass
        except OSError:
            s.close()
            try:
                clients[n] = [open_one(n), 0, slow]
                reopened += 1
            except OSError:
                pass
    time.sleep(0.5)
print("reopened %d" % reopened, flush=True)

#!/usr/bin/env python3
"""Hostile clients of `orvlink serve`, for the tests in the private namespace:
    hostile-clients.py CASE HOST PORT SERVER_PID
Each case prints what it saw and exits 1 when the server did not hold.
Every client is bounded in count and time, and talks to HOST only."""
import os
import signal
import socket
import sys
import threading
import time

HOST, PORT, SERVER = sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
failures = []


def fail(why):
    print("FAIL: " + why)
    failures.append(why)


def connect(source=None):
    s = socket.create_connection((HOST, PORT), timeout=5, source_address=(source, 0) if source else None)
    return s


def read_answer(s, limit=5.0):
    """The status code and the whole answer (until the server closes or the head and body are in)."""
    s.settimeout(limit)
    data = b""
    try:
        while True:
            chunk = s.recv(65536)
            if not chunk:
                break
            data += chunk
            head, _, body = data.partition(b"\r\n\r\n")
            if _ and b"content-length:" in head.lower():
                length = int(head.lower().split(b"content-length:")[1].split(b"\r\n")[0])
                if len(body) >= length:
                    break
    except (socket.timeout, ConnectionResetError):
        pass
    status = int(data.split(b" ")[1]) if data.startswith(b"HTTP/1.") else 0
    return status, data


def scrape(path="/metrics", headers="", limit=5.0):
    """One GET on a fresh connection: (status, seconds, answer)."""
    start = time.monotonic()
    try:
        s = connect()
        s.sendall(("GET %s HTTP/1.1\r\nHost: x\r\nConnection: close\r\n%s\r\n" % (path, headers)).encode())
        status, data = read_answer(s, limit)
        s.close()
    except OSError as error:
        status, data = 0, str(error).encode()
    return status, time.monotonic() - start, data


def rss_kib():
    with open("/proc/%d/status" % SERVER) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def context_switches():
    """Wake-ups of every thread of the server so far."""
    total = 0
    for task in os.listdir("/proc/%d/task" % SERVER):
        with open("/proc/%d/task/%s/status" % (SERVER, task)) as f:
            for line in f:
                if "ctxt_switches:" in line:
                    total += int(line.split()[1])
    return total


def ended_within(seconds):
    """Stops the server (SIGTERM, or the signal ORVLINK_STOP names); True when it has ended within `seconds`
    (a zombie has ended)."""
    os.kill(SERVER, signal.Signals["SIG" + os.environ.get("ORVLINK_STOP", "TERM")])
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        try:
            with open("/proc/%d/stat" % SERVER) as f:
                if f.read().split(") ")[1].startswith("Z"):
                    return True
        except (FileNotFoundError, ProcessLookupError):  # reaped already
            return True
        time.sleep(0.02)
    return False


class Trickler(threading.Thread):
    """Sends a request head one byte at a time; notes when the server closes it."""

    def __init__(self, gap, source=None):
        super().__init__(daemon=True)
        self.gap = gap
        self.source = source
        self.opened = time.monotonic()
        self.closed_after = None

    def run(self):
        try:
            s = connect(self.source)
        except OSError:
            self.closed_after = 0
            return
        self.opened = time.monotonic()
        head = b"GET /metrics HTTP/1.1\r\nHost: x\r\n" + b"X-Slow: " + b"a" * 10000
        try:
            for byte in head:
                s.send(bytes([byte]))
                time.sleep(self.gap)
                if time.monotonic() - self.opened > 15:
                    return
        except OSError:
            pass
        self.closed_after = time.monotonic() - self.opened


def case_slow():
    # More slow clients than a thread-per-connection server has threads.
    clients = [Trickler(0.3) for _ in range(40)]
    for c in clients:
        c.start()
    time.sleep(1)
    status, seconds, data = scrape()
    if status != 200 or seconds > 3:
        fail("a scrape beside 40 slow clients: status %d after %.2f s" % (status, seconds))
    # The whole head within 10 s, however the bytes are spread.
    for c in clients:
        c.join(16)
    late = [c.closed_after for c in clients if c.closed_after is None or not 9 <= c.closed_after <= 13]
    if late:
        fail("slow clients not cut at the head deadline: %s" % late[:5])
    # Ending with slow clients connected.
    clients = [Trickler(0.3) for _ in range(40)]
    for c in clients:
        c.start()
    time.sleep(1)
    if not ended_within(1.0):
        fail("SIGTERM with 40 slow clients connected did not end the server within 1 s")


def case_idle():
    # From four addresses, within the limit of connections per address.
    idle = []
    for n in range(200):
        try:
            idle.append(connect("127.0.0.%d" % (2 + n % 4)))
        except OSError as error:
            fail("connection %d refused: %s" % (len(idle), error))
            break
    status, seconds, _ = scrape()
    if status != 200 or seconds > 3:
        fail("a scrape beside 200 idle connections: status %d after %.2f s" % (status, seconds))
    for s in idle:
        s.close()
    # A kept-alive connection between scrapes wakes nobody.
    s = connect()
    s.sendall(b"GET /metrics HTTP/1.1\r\nHost: x\r\n\r\n")
    status, _ = read_answer(s)
    if status != 200:
        fail("the keep-alive scrape answered %d" % status)
    if os.environ.get("ORV_SANITIZE") == "thread":
        # ThreadSanitizer's own thread in the server wakes ten times a second.
        print("not measured under ThreadSanitizer: the server's wake-ups while a connection idles")
    else:
        time.sleep(0.3)
        before = context_switches()
        time.sleep(2)
        woken = context_switches() - before
        if woken > 10:
            fail("the server woke %d times in 2 s while one connection idled" % woken)
    s.sendall(b"GET /metrics HTTP/1.1\r\nHost: x\r\n\r\n")
    status, _ = read_answer(s)
    if status != 200:
        fail("the second scrape on the kept-alive connection answered %d" % status)
    s.close()


def case_methods():
    # A 400 MiB body is never read: the refusal comes while it is being sent.
    s = connect()
    s.sendall(b"POST /metrics HTTP/1.1\r\nHost: x\r\nContent-Length: 419430400\r\n\r\n")
    s.setblocking(False)
    sent, answer, chunk = 0, b"", b"x" * 65536
    deadline = time.monotonic() + 5
    while time.monotonic() < deadline and sent < 32 * 1024 * 1024 and b"\r\n\r\n" not in answer:
        try:
            sent += s.send(chunk)
        except BlockingIOError:
            time.sleep(0.01)
        except OSError:
            break
        try:
            answer += s.recv(65536)
        except (BlockingIOError, OSError):
            pass
    s.setblocking(True)
    if b"\r\n\r\n" not in answer:
        status, more = read_answer(s, 2)
        answer += more
    s.close()
    if not answer.startswith(b"HTTP/1.1 405") or b"Allow: GET, HEAD" not in answer:
        fail("a 400 MiB POST (%d MiB sent) got %r" % (sent >> 20, answer[:60]))
    for method in ["POST", "PUT", "DELETE", "PATCH", "OPTIONS", "TRACE", "BREW"]:
        s = connect()
        s.sendall(("%s /metrics HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n" % method).encode())
        status, _ = read_answer(s)
        s.close()
        if status != 405:
            fail("%s answered %d, not 405" % (method, status))
    # A GET with a body is refused before the body is read.
    s = connect()
    s.sendall(b"GET /metrics HTTP/1.1\r\nHost: x\r\nContent-Length: 419430400\r\n\r\n")
    status, _ = read_answer(s)
    s.close()
    if status != 400:
        fail("a GET with a 400 MiB body answered %d, not 400" % status)
    s = connect()
    s.sendall(b"HEAD /metrics HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")
    status, data = read_answer(s)
    s.close()
    if status != 200 or data.split(b"\r\n\r\n", 1)[1] != b"":
        fail("HEAD answered %d with %r" % (status, data[-40:]))


def stream_until_answer(head, lines, line):
    """Sends `head`, then up to `lines` copies of `line` while watching for an answer."""
    s = connect()
    s.sendall(head)
    s.setblocking(False)
    answer, batch = b"", line * 1000
    for _ in range(lines // 1000):
        try:
            s.sendall(batch)
        except (BlockingIOError, OSError):
            time.sleep(0.01)
        try:
            answer += s.recv(65536)
        except BlockingIOError:
            pass
        except OSError:
            break
        if b"\r\n\r\n" in answer:
            break
    s.setblocking(True)
    try:
        s.sendall(b"\r\n")
    except OSError:
        pass
    if b"\r\n\r\n" not in answer:
        answer += read_answer(s, 3)[1]
    s.close()
    return int(answer.split(b" ")[1]) if answer.startswith(b"HTTP/1.") else 0


def case_big_heads():
    before = rss_kib()
    status = stream_until_answer(b"GET /metrics HTTP/1.1\r\nHost: x\r\n", 1000000, b"X-A: b\r\n")
    if status != 431:
        fail("a GET with a million headers answered %d, not 431" % status)
    status = stream_until_answer(b"GET /metrics?a=", 100000, b"a")
    if status != 414:
        fail("a GET with a 100 kB URI answered %d, not 414" % status)
    grown = rss_kib() - before
    if grown > 8 * 1024:
        fail("the server grew by %d KiB" % grown)
    status, _, _ = scrape()
    if status != 200:
        fail("a scrape after the big heads answered %d" % status)


def case_burst():
    # 20 scrapes that arrive at once are all answered (the listen queue's depth is checked apart;
    # their time is measured in bench/).
    results = [None] * 20
    barrier = threading.Barrier(20)

    def one(i):
        barrier.wait()
        results[i] = scrape()

    threads = [threading.Thread(target=one, args=(i,)) for i in range(20)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    slow = [(status, round(seconds, 2)) for status, seconds, _ in results if status != 200 or seconds > 5]
    if slow:
        fail("of 20 scrapes at once, these failed or took longer than 5 s: %s" % slow)


def case_per_address():
    # One address (127.0.0.2) holds at most 64 connections; another (127.0.0.1) is still served.
    held = []
    for _ in range(80):
        try:
            held.append(connect("127.0.0.2"))
        except OSError:
            break
    # The server closes the connections beyond its limit at once.
    time.sleep(0.5)
    refused = 0
    for s in held:
        s.setblocking(False)
        try:
            if s.recv(1) == b"":
                refused += 1
        except BlockingIOError:
            pass
        except OSError:
            refused += 1
    if refused < 16:
        fail("only %d of 80 connections from one address were closed" % refused)
    status, _, _ = scrape()
    if status != 200:
        fail("a scrape from another address beside them answered %d" % status)
    for s in held:
        s.close()


globals()["case_" + sys.argv[1].replace("-", "_")]()
sys.exit(1 if failures else 0)

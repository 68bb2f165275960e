#!/usr/bin/python3
"""An empty file system whose answers a test can hold back: a gate for a walk in progress.

Mounts an empty folder (FUSE, spoken directly on /dev/fuse, no library needed) on MOUNTPOINT
and serves it from this process. While the gate is closed every request of the kernel (a status
query, a lookup, a directory read) is held unanswered, so whoever walks into the mount waits in
the kernel until the gate opens: a scan or a deletion stays in progress, for as long as the test
needs, without any sleep.

  gate_fs.py --log PATH [--closed] MOUNTPOINT

Must run as root, in the test's own mount namespace. Prints "READY <pid>" on stdout once the
mount is in place. Appends to the log, one line each, flushed at once:
  CLOSED             the gate closed: from now on requests wait
  HELD <request>     a request arrived while the gate was closed and waits
  RELEASED <n>       the gate opened and n held requests were answered
Signals: SIGUSR1 closes the gate, SIGUSR2 opens it. SIGTERM (or the end of the mount namespace)
ends the file system: the kernel then fails whatever still waits, so nothing hangs for good.
"""

import argparse
import ctypes
import errno
import os
import select
import signal
import struct
import sys

IN_HEADER = struct.Struct("<IIQQIIIHH")  # len, opcode, unique, nodeid, uid, gid, pid, ...
OUT_HEADER = struct.Struct("<IiQ")  # len, error, unique
ATTR = struct.Struct("<QQQQQQIIIIIIIIII")
ATTR_OUT = struct.Struct("<QII")  # attr_valid, attr_valid_nsec, dummy; then ATTR
OPEN_OUT = struct.Struct("<QII")  # fh, open_flags, padding
INIT_IN = struct.Struct("<IIII")  # major, minor, max_readahead, flags
INIT_OUT = struct.Struct("<IIIIHHIIHHI7I")
STATFS_OUT = struct.Struct("<QQQQQIIII6I")

LOOKUP, FORGET, GETATTR, STATFS, INIT, OPENDIR, READDIR, RELEASEDIR = 1, 2, 3, 17, 26, 27, 28, 29
INTERRUPT, DESTROY, BATCH_FORGET = 36, 38, 42
NAMES = {LOOKUP: "LOOKUP", GETATTR: "GETATTR", STATFS: "STATFS", OPENDIR: "OPENDIR",
         READDIR: "READDIR", RELEASEDIR: "RELEASEDIR"}
NO_REPLY = {FORGET, BATCH_FORGET, INTERRUPT}
# Protocol 7.31 is old enough that the kernel asks GETATTR for statx too.
MAJOR, MINOR = 7, 31
MAX_WRITE = 1 << 17
MS_NOSUID, MS_NODEV = 2, 4
ROOT = 1


def root_attr():
    mode = 0o040755
    # ino, size, blocks, atime, mtime, ctime, their nsecs, mode, nlink, uid, gid, rdev,
    # blksize, flags: an empty folder that takes no blocks.
    return ATTR.pack(ROOT, 0, 0, 0, 0, 0, 0, 0, 0, mode, 2, 0, 0, 0, 4096, 0)


class Gate:
    def __init__(self, fd, log, closed):
        self.fd = fd
        self.log = log
        self.closed = closed
        self.held = []

    def note(self, line):
        with open(self.log, "a", encoding="utf-8") as f:
            f.write(line + "\n")
            f.flush()

    def reply(self, unique, error=0, payload=b""):
        data = OUT_HEADER.pack(OUT_HEADER.size + len(payload), -error, unique) + payload
        try:
            os.write(self.fd, data)
        except OSError as e:
            # The caller went away (an interrupted request): nothing is owed any more.
            if e.errno != errno.ENOENT:
                raise

    def answer(self, opcode, unique, nodeid, body):
        if opcode == INIT:
            _major, minor, readahead, flags = INIT_IN.unpack_from(body)
            self.reply(unique, 0, INIT_OUT.pack(MAJOR, min(minor, MINOR), readahead, 0, 16, 12,
                                                MAX_WRITE, 1, 0, 0, 0, *([0] * 7)))
        elif opcode == GETATTR and nodeid == ROOT:
            # Valid for no time at all, so that every status query comes here.
            self.reply(unique, 0, ATTR_OUT.pack(0, 0, 0) + root_attr())
        elif opcode == LOOKUP:
            self.reply(unique, errno.ENOENT)
        elif opcode == OPENDIR:
            self.reply(unique, 0, OPEN_OUT.pack(1, 0, 0))
        elif opcode in (READDIR, RELEASEDIR):
            self.reply(unique, 0)  # an empty folder, no "." or ".." either
        elif opcode == STATFS:
            self.reply(unique, 0, STATFS_OUT.pack(0, 0, 0, 0, 0, 4096, 255, 4096, 0, *([0] * 6)))
        elif opcode == DESTROY:
            self.reply(unique, 0)
        else:
            self.reply(unique, errno.ENOSYS)

    def handle(self, request):
        _len, opcode, unique, nodeid, *_ = IN_HEADER.unpack_from(request)
        body = request[IN_HEADER.size:]
        if opcode in NO_REPLY:
            return
        if self.closed and opcode not in (INIT, DESTROY):
            self.held.append((opcode, unique, nodeid, body))
            self.note(f"HELD {NAMES.get(opcode, opcode)}")
            return
        self.answer(opcode, unique, nodeid, body)

    def open(self):
        self.closed = False
        held, self.held = self.held, []
        for request in held:
            self.answer(*request)
        self.note(f"RELEASED {len(held)}")


def mount(fd, target):
    libc = ctypes.CDLL(None, use_errno=True)
    options = f"fd={fd},rootmode=40000,user_id=0,group_id=0".encode()
    if libc.mount(b"gate", target.encode(), b"fuse", MS_NOSUID | MS_NODEV, options) != 0:
        raise OSError(ctypes.get_errno(), f"mount {target}")


def main():
    parser = argparse.ArgumentParser(description="A FUSE folder whose answers can be held")
    parser.add_argument("--log", required=True)
    parser.add_argument("--closed", action="store_true", help="start with the gate closed")
    parser.add_argument("mountpoint")
    args = parser.parse_args()

    fd = os.open("/dev/fuse", os.O_RDWR | os.O_CLOEXEC)
    mount(fd, args.mountpoint)
    gate = Gate(fd, args.log, args.closed)

    # Signals only wake the loop; the gate changes between two requests, never inside one.
    wake_r, wake_w = os.pipe()
    os.set_blocking(wake_w, False)
    wanted = []

    def on_signal(signum, _frame):
        wanted.append(signum)
        try:
            os.write(wake_w, b"x")
        except BlockingIOError:
            pass

    signal.signal(signal.SIGUSR1, on_signal)
    signal.signal(signal.SIGUSR2, on_signal)
    signal.signal(signal.SIGTERM, on_signal)
    print(f"READY {os.getpid()}", flush=True)

    while True:
        ready, _, _ = select.select([fd, wake_r], [], [])
        if wake_r in ready:
            os.read(wake_r, 64)
            while wanted:
                signum = wanted.pop(0)
                if signum == signal.SIGTERM:
                    return 0
                if signum == signal.SIGUSR1:
                    gate.closed = True
                    gate.note("CLOSED")
                else:
                    gate.open()
        if fd in ready:
            try:
                request = os.read(fd, MAX_WRITE + 4096)
            except OSError as e:
                if e.errno in (errno.EINTR, errno.EAGAIN, errno.ENOENT):
                    continue
                if e.errno == errno.ENODEV:  # unmounted
                    return 0
                raise
            gate.handle(request)


if __name__ == "__main__":
    sys.exit(main())

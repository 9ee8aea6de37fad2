"""Times a terminal program in a pseudo-terminal of 80 x 25.

    pty_view.py STEP... -- COMMAND ARG...

Steps, run in order: "wait:TEXT" waits until TEXT (UTF-8) has been written
to the terminal since the previous step, "send:HEX" types bytes,
"mark:NAME" notes the time under NAME. Prints "NAME seconds" for every mark
(counted from the start of the command) and the program's peak resident
memory (VmHWM, read before it is ended).
A cursor-position question is answered as a terminal that draws ambiguous
characters one column wide.
"""

import fcntl
import os
import pty
import select
import signal
import struct
import sys
import termios
import time


def main():
    split = sys.argv.index("--")
    steps, command = sys.argv[1:split], sys.argv[split + 1:]
    pid, fd = pty.fork()
    if pid == 0:
        os.execvp(command[0], command)
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    start = time.monotonic()
    seen = b""
    marks = []

    def read_some(timeout):
        nonlocal seen
        r, _, _ = select.select([fd], [], [], timeout)
        if not r:
            return
        try:
            chunk = os.read(fd, 1 << 20)
        except OSError:
            return
        if b"\x1b[6n" in chunk:
            os.write(fd, b"\x1b[1;2R")
        seen += chunk

    for step in steps:
        kind, _, arg = step.partition(":")
        if kind == "wait":
            text = arg.encode()
            deadline = time.monotonic() + 120
            while text not in seen:
                if time.monotonic() > deadline:
                    sys.exit("timed out waiting for %r" % arg)
                read_some(0.01)
            seen = seen[seen.index(text) + len(text):]
        elif kind == "send":
            os.write(fd, bytes.fromhex(arg))
        elif kind == "mark":
            marks.append((arg, time.monotonic() - start))
    peak_kib = 0
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    peak_kib = int(line.split()[1])
    except OSError:
        pass
    os.kill(pid, signal.SIGTERM)
    end = time.monotonic() + 5
    while time.monotonic() < end:
        read_some(0.01)
        done, status, usage = os.wait4(pid, os.WNOHANG)
        if done:
            break
    else:
        os.kill(pid, signal.SIGKILL)
        done, status, usage = os.wait4(pid, 0)
    for name, t in marks:
        print("%s %.3f" % (name, t))
    print("peak_rss_mib %.1f" % (peak_kib / 1024))


if __name__ == "__main__":
    main()

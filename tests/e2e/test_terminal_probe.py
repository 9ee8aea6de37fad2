"""The program asks the terminal how wide it draws ambiguous characters.

These tests run the program in a pseudo-terminal of their own (not tmux) and
play the terminal: they answer the cursor-position question as a terminal
that draws ambiguous characters one or two columns wide would.
"""

import os
import pty
import re
import select
import signal
import struct
import fcntl
import termios
import time
import unittest

from kudel_e2e import KUDEL_BIN, KUDEL_DATA


def run_until(fd, predicate, timeout=10.0):
    data = b""
    deadline = time.time() + timeout
    while time.time() < deadline:
        r, _, _ = select.select([fd], [], [], 0.05)
        if r:
            try:
                chunk = os.read(fd, 65536)
            except OSError:
                break
            if not chunk:
                break
            data += chunk
            if predicate(data):
                return data
    return data


class ProbeTest(unittest.TestCase):
    def spawn(self, answer_column):
        pid, fd = pty.fork()
        if pid == 0:
            env = {"TERM": "xterm", "LANG": "C.UTF-8", "PATH": "/usr/bin:/bin"}
            if KUDEL_DATA:
                env["KUDEL_DATA_DIR"] = KUDEL_DATA
            os.chdir("/tmp")
            os.execve(KUDEL_BIN, [KUDEL_BIN], env)
        fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        self.addCleanup(self.reap, pid, fd)
        data = run_until(fd, lambda d: b"\x1b[6n" in d)
        self.assertIn(b"\x1b[6n", data, "the program did not ask for the cursor position")
        if answer_column:
            os.write(fd, b"\x1b[1;%dR" % answer_column)
        return pid, fd

    def reap(self, pid, fd):
        try:
            os.kill(pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
        try:
            os.waitpid(pid, 0)
        except ChildProcessError:
            pass
        os.close(fd)

    def main_screen(self, fd):
        # The main screen is drawn once the credits are over (about 2 s).
        return run_until(fd, lambda d: "読みゃーせ".encode() in d, timeout=15)

    def test_wide_terminal_gets_ambiguous_glyphs_placed_by_column(self):
        pid, fd = self.spawn(3)  # the probe glyph took two columns
        data = self.main_screen(fd)
        # The banner's "■" is drawn over two blanks from its left column and
        # followed by an explicit move, so it stands right in such a terminal.
        self.assertRegex(data, rb"  \x1b\[\d+;\d+H\xe2\x96\xa0\x1b\[\d+;\d+H")

    def test_narrow_terminal_gets_the_glyph_and_a_blank(self):
        pid, fd = self.spawn(2)
        data = self.main_screen(fd)
        self.assertIn("■ 　".encode(), data)

    def test_no_answer_is_taken_as_unknown_and_drawn_safely(self):
        pid, fd = self.spawn(None)
        data = self.main_screen(fd)
        self.assertRegex(data, rb"  \x1b\[\d+;\d+H\xe2\x96\xa0\x1b\[\d+;\d+H")


if __name__ == "__main__":
    unittest.main()

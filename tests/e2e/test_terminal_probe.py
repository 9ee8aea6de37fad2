"""The program asks the terminal how wide it draws ambiguous characters.

These tests run the program in a pseudo-terminal of their own (not tmux) and
play the terminal: they answer the cursor-position question as a terminal
that draws ambiguous characters one or two columns wide would.
"""

import os
import shutil
import signal
import tempfile
import time
import unittest

from kudel_e2e import end_pty_program, read_pty, spawn_in_pty


class ProbeTest(unittest.TestCase):
    def spawn(self, answer_column, env=None):
        pid, fd = spawn_in_pty((), "/tmp", env)
        self.addCleanup(end_pty_program, pid, fd)
        data = read_pty(fd, 10, b"\x1b[6n")
        self.assertIn(b"\x1b[6n", data, "the program did not ask for the cursor position")
        if answer_column:
            os.write(fd, b"\x1b[1;%dR" % answer_column)
        return pid, fd

    def main_screen(self, fd):
        # The main screen is drawn once the credits are over (about 2 s).
        return read_pty(fd, 15, "読みゃーせ".encode())

    def test_wide_terminal_gets_ambiguous_glyphs_placed_by_column(self):
        pid, fd = self.spawn(3)  # the probe glyph took two columns
        data = self.main_screen(fd)
        # The banner's "■" is drawn over two blanks from its left column and
        # followed by an explicit move, so it stands right in such a terminal.
        self.assertRegex(data, rb"  \x1b\[\d+;\d+H\xe2\x96\xa0\x1b\[\d+;\d+H")

    def test_a_wide_terminal_started_from_tmux_or_screen_is_asked_too(self):
        # xterm -cjk_width started from a shell in tmux inherits TMUX.
        for env in ({"TMUX": "/tmp/tmux-0/default,1,0"}, {"STY": "1.pts-0.host"}, {"TERM": "screen-256color"},
                    {"TERM": "tmux-256color"}):
            with self.subTest(env=env):
                pid, fd = self.spawn(3, env)
                data = self.main_screen(fd)
                self.assertRegex(data, rb"  \x1b\[\d+;\d+H\xe2\x96\xa0\x1b\[\d+;\d+H")

    def test_narrow_terminal_gets_the_glyph_and_a_blank(self):
        pid, fd = self.spawn(2)
        data = self.main_screen(fd)
        self.assertIn("■ 　".encode(), data)

    def test_no_answer_is_taken_as_unknown_and_drawn_safely(self):
        pid, fd = self.spawn(None)
        data = self.main_screen(fd)
        self.assertRegex(data, rb"  \x1b\[\d+;\d+H\xe2\x96\xa0\x1b\[\d+;\d+H")




class KeyboardModeTest(unittest.TestCase):
    """The program asks for the kitty keyboard protocol or modifyOtherKeys
    where the terminal answers that it has them, and gives the terminal its
    modes back at the end (the cursor too)."""

    MENU = "読みゃーせ".encode()
    GAME = "ＰＩＬＫＯＴＡ".encode()

    def start(self, answers):
        self.dir = tempfile.mkdtemp(prefix="kudel-modes-")
        self.addCleanup(shutil.rmtree, self.dir, True)
        with open(os.path.join(self.dir, "DOC.TXT"), "wb") as f:
            f.write("今日は".encode("cp932") + b"\r\n")
        pid, fd = spawn_in_pty((), self.dir)
        self.pid, self.fd = pid, fd
        asked = read_pty(fd, 10, b"\x1b[c")
        self.assertTrue(asked.startswith(b"\x1b[?25$p\x1b[?7$p\x1b[?1049h"), asked[:40])
        self.assertIn(b"\x1b[?u\x1b[?4m", asked)
        os.write(fd, answers)
        self.out = read_pty(fd, 15, self.MENU)
        self.assertIn(self.MENU, self.out)
        return pid, fd

    def send(self, *pieces, until=None, seconds=2.0):
        """Bytes in separate reads, 40 ms apart; returns what came back."""
        for i, piece in enumerate(pieces):
            if i:
                time.sleep(0.04)
            os.write(self.fd, piece)
        return read_pty(self.fd, seconds, until)

    def end(self):
        os.kill(self.pid, signal.SIGTERM)
        rest = read_pty(self.fd, 5)
        try:
            os.waitpid(self.pid, 0)
        except ChildProcessError:
            pass
        os.close(self.fd)
        return rest

    def test_kitty_protocol(self):
        self.start(b"\x1b[?25;1$y\x1b[?7;1$y\x1b[?0u\x1b[1;2R\x1b[?62;22c")
        self.assertIn(b"\x1b[>1u", self.out)
        self.assertNotIn(b"\x1b[>4;2m", self.out)
        # The ESC key as the protocol sends it: the boss key, and back.
        self.assertIn(self.GAME, self.send(b"\x1b[27u", until=self.GAME))
        self.assertIn(b"NAGOYA", self.send(b"\x1b[27u", until=b"NAGOYA"))
        # A key cut in two reads right after its ESC is one key (F3).
        self.assertIn(b"DOC.TXT", self.send(b"\x1b", b"[13~", until=b"DOC.TXT"))
        self.send(b"\x1b[27u", seconds=0.5)  # the selector gives up; the menu is back
        # Alt+x is x, not ESC (which would start the game); KP5 with NumLock
        # off sends nothing; KP0 (Insert) confirms the highlighted item, the
        # file selector.
        self.assertNotIn(self.GAME, self.send(b"\x1b[120;3u", b"\x1b[57427u", seconds=0.5))
        # The list of the first visit is still on screen, so only the
        # highlighted first entry is sent again.
        self.assertIn(b"..\\", self.send(b"\x1b[57425u", until=b"..\\"))
        rest = self.end()
        self.assertTrue(rest.endswith(b"\x18\x1b[0m\x1b[?7h\x1b[?25h\x1b[<u\x1b[?1049l"), rest[-60:])

    def test_modify_other_keys_and_a_hidden_cursor(self):
        self.start(b"\x1b[?25;2$y\x1b[?7;1$y\x1b[>4;1m\x1b[1;2R\x1b[?1;2c")
        self.assertIn(b"\x1b[>4;2m", self.out)
        self.assertNotIn(b"\x1b[>1u", self.out)
        # Ctrl+P (the boss key) in the form of modifyOtherKeys.
        self.assertIn(self.GAME, self.send(b"\x1b[27;5;112~", until=self.GAME))
        # Alt+x in xterm's usual form does not end the game; ESC does.
        self.assertNotIn(b"NAGOYA", self.send(b"\x1bx", seconds=0.5))
        self.assertIn(b"NAGOYA", self.send(b"\x1b", until=b"NAGOYA"))
        # A key cut in two reads after its ESC "[": one key (F3).
        self.assertIn(b"DOC.TXT", self.send(b"\x1b[1", b"3~", until=b"DOC.TXT"))
        rest = self.end()
        # The level it had, and the cursor hidden as it was.
        self.assertTrue(rest.endswith(b"\x18\x1b[0m\x1b[?7h\x1b[?25l\x1b[>4;1m\x1b[?1049l"), rest[-60:])

    def test_a_terminal_that_answers_nothing_but_its_attributes(self):
        self.start(b"\x1b[1;2R\x1b[?1;2c")
        self.assertNotIn(b"\x1b[>1u", self.out)
        self.assertNotIn(b"\x1b[>4;2m", self.out)
        rest = self.end()
        self.assertTrue(rest.endswith(b"\x18\x1b[0m\x1b[?7h\x1b[?25h\x1b[?1049l"), rest[-60:])

    def test_autowrap_off_before_stays_off(self):
        self.start(b"\x1b[?25;1$y\x1b[?7;2$y\x1b[1;2R\x1b[?1;2c")
        rest = self.end()
        self.assertTrue(rest.endswith(b"\x18\x1b[0m\x1b[?25h\x1b[?1049l"), rest[-60:])


if __name__ == "__main__":
    unittest.main()

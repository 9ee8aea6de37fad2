"""The program asks the terminal how wide it draws ambiguous characters.

These tests run the program in a pseudo-terminal of their own (not tmux) and
play the terminal: they answer the cursor-position question as a terminal
that draws ambiguous characters one or two columns wide would.
"""

import os
import unittest

from kudel_e2e import end_pty_program, read_pty, spawn_in_pty


class ProbeTest(unittest.TestCase):
    def spawn(self, answer_column):
        pid, fd = spawn_in_pty()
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

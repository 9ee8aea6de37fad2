"""Terminal sizes: 80 x 24 shows rows 2-25 of the screen and works fully; a
smaller terminal shows a notice that fits it, names its size and how to end
the program, and the game waits meanwhile."""

import re
import time
import unittest

from kudel_e2e import KudelTestCase, piece_top, width


def notice(rows):
    return " ".join(r.strip() for r in rows if r.strip())


class Size80x24Test(KudelTestCase):
    def test_the_program_works_in_80x24(self):
        doc = "今日はとても良い天気ですね。".encode("cp932") + b"\r\n"
        s = self.start(height=24, files={"DOC.TXT": doc})
        rows = s.wait_for("を読みゃーせ")
        self.assertEqual(len(rows), 24)
        # Rows 2-25: no title bar; the status line and the menu bar at the bottom.
        self.assertFalse(any("KUDELJr." in r for r in rows))
        self.assertIn("NAGOYA.DIC", rows[22])
        self.assertIn("ファイル", rows[23])
        self.assertIn("KUDEL   ver 1.41", rows[7])
        s.keys("F3")
        s.wait_for("DOC.TXT")
        s.keys("Right", "Enter")
        rows = s.wait_for("今日はとても")
        self.assertIn("DOC.TXT", rows[22])
        s.keys("F4")
        rows = s.wait_for("でら良い天気")
        self.assertIn("[EOF]", "".join(rows[:22]))
        s.keys("q", "Escape")
        s.wait_until(lambda r: "TIPO ESC PARA FIN." in "".join(r), what="the game")
        s.keys("Escape")
        s.wait_for("NAGOYA.DIC")
        self.assertEqual(s.quit(), 0)
        self.assertTerminalRestored(s)
        self.assertIn("でら".encode("cp932"), s.file("DOC.KDL"))


class SmallTerminalTest(KudelTestCase):
    def test_the_notice_fits_names_the_size_and_follows_every_resize(self):
        s = self.start()
        s.wait_for("を読みゃーせ")
        for w, h in ((50, 12), (79, 25), (30, 20), (80, 23)):
            with self.subTest(size=(w, h)):
                s.tmux("resize-window", "-x", str(w), "-y", str(h))
                rows = s.wait_until(lambda r: "this one is %d x %d." % (w, h) in notice(r), what="the notice")
                self.assertTrue(all(sum(width(c) for c in r.rstrip()) <= w for r in rows))
                text = notice(rows)
                self.assertIn("KUDEL needs a terminal of at least 80 x 24;", text)
                self.assertIn("press Ctrl+C to end KUDEL.", text)
                # Wrapped at spaces, never inside a word.
                for r in rows:
                    for word in r.split():
                        self.assertIn(word, text.split(), r)
        s.tmux("resize-window", "-x", "80", "-y", "25")
        s.wait_for("を読みゃーせ")
        self.assertEqual(s.quit(), 0)
        self.assertTerminalRestored(s)

    def test_ctrl_c_ends_the_program_while_the_terminal_is_too_small(self):
        s = self.start()
        s.wait_for("を読みゃーせ")
        s.tmux("resize-window", "-x", "40", "-y", "10")
        s.wait_until(lambda r: "40 x 10" in notice(r), what="the notice")
        s.keys("F3", "Escape")  # keys the user cannot see are not taken
        s.hex(0x03)
        self.assertEqual(s.exit_status(), 130)
        before, after = s.stty()
        size = re.compile(r"rows \d+; columns \d+;")
        self.assertEqual(size.sub("", before), size.sub("", after))

    def test_the_game_waits_while_the_terminal_is_too_small(self):
        s = self.start()
        s.wait_for("を読みゃーせ")
        s.keys("Escape")
        rows = s.wait_until(lambda r: piece_top(r) is not None, what="a falling piece")
        # Right after a gravity step, so that the next is about a second away.
        first = piece_top(rows)
        rows = s.wait_until(lambda r: piece_top(r) != first, what="a gravity step")
        before = piece_top(rows)
        s.tmux("resize-window", "-x", "40", "-y", "10")
        s.wait_until(lambda r: "40 x 10" in notice(r), what="the notice")
        time.sleep(3.0)  # three gravity steps if the game went on
        s.tmux("resize-window", "-x", "80", "-y", "25")
        rows = s.wait_until(lambda r: piece_top(r) is not None, what="the game drawn again")
        self.assertLessEqual(piece_top(rows) - before, 1, "the piece fell while the notice was shown")
        # And it goes on.
        s.wait_until(lambda r: piece_top(r) is not None and piece_top(r) > before + 1, what="the game going on")
        s.keys("Escape")
        s.wait_for("NAGOYA.DIC")
        self.assertEqual(s.quit(), 0)
        self.assertTerminalRestored(s)


if __name__ == "__main__":
    unittest.main()

"""The main screen, the menu and the ways out, in a real terminal."""

import os
import signal
import time
import unittest

from kudel_e2e import KudelTestCase


class MainScreenTest(KudelTestCase):
    def test_main_screen_menu_and_logout(self):
        s = self.start()
        rows = s.wait_for("を読みゃーせ")
        self.assertIn("KUDELJr.", rows[0])
        self.assertIn("ver 1.41", rows[0])
        # "★" is an ambiguous-width glyph: tmux draws it narrow, followed by
        # the blank of its second column.
        self.assertIn("KUDEL  KUDEL★ ジュニア", rows[7])
        # The status line: the start directory in DOS form, <NONAME>, and the
        # dictionary name at column 67.
        status = rows[23]
        self.assertTrue(status.startswith("  A:\\"), status)
        self.assertIn("<NONAME>", status)
        self.assertEqual(status[66:76], "NAGOYA.DIC")
        self.assertIn("まずは 解  説 を読みゃーせ！", rows[21])
        # The hint's middle part is reversed yellow.
        escapes = s.screen_escapes().split("\n")
        self.assertIn("\x1b[30m\x1b[103m 解  説 ", escapes[21])
        # F4 without a document: the red message in its box.
        s.keys("F4")
        rows = s.wait_for("まずファイルを選択しにゃあかんて。")
        self.assertIn("まずファイルを選択しにゃあかんて。", rows[11])
        # ^Q moves to the end item, Return ends through the log-out screen.
        s.hex(0x11)
        s.keys("Enter")
        rows = s.wait_for("A>CLS")
        self.assertIn("ご利用ありがとございました", rows[2])
        self.assertTrue(rows[4].startswith("LOG OUT   DATE "), rows[4])
        self.assertIn("ご利用時間は", rows[8])
        s.keys("Enter")
        self.assertEqual(s.exit_status(), 0)
        self.assertTerminalRestored(s)

    def test_f10_then_return_ends(self):
        s = self.start()
        s.wait_for("を読みゃーせ")
        s.keys("Right", "Left", "F10", "Enter")
        s.wait_for("A>CLS")
        s.type("abc")
        s.keys("Enter")
        self.assertEqual(s.exit_status(), 0)
        self.assertTerminalRestored(s)

    def test_sigterm_gives_the_terminal_back(self):
        s = self.start()
        s.wait_for("を読みゃーせ")
        pid = s.pid()
        self.assertIsNotNone(pid)
        os.kill(pid, signal.SIGTERM)
        status = s.exit_status()
        self.assertEqual(status, 128 + signal.SIGTERM)
        self.assertTerminalRestored(s)
        # The main screen of the shell is back (the alternate screen is gone).
        rows = s.settle()
        self.assertFalse(any("KUDELJr." in r for r in rows), "\n".join(rows))

    def test_sighup_ends_at_once(self):
        s = self.start()
        s.wait_for("を読みゃーせ")
        pid = s.pid()
        os.kill(pid, signal.SIGHUP)
        self.assertEqual(s.exit_status(), 128 + signal.SIGHUP)


class TerminalSizeTest(KudelTestCase):
    def test_larger_pane_draws_at_the_top_left(self):
        s = self.start(width=120, height=40)
        rows = s.wait_for("を読みゃーせ")
        self.assertEqual(rows[23][66:76], "NAGOYA.DIC")
        self.assertTrue(all(r.strip() == "" for r in rows[25:]), "rows below the screen are blank")

    def test_resize_while_the_menu_waits(self):
        s = self.start()
        s.wait_for("を読みゃーせ")
        s.tmux("resize-window", "-x", "40", "-y", "10")
        s.wait_for("needs a terminal of at least")
        # Keys typed while the notice is shown are not taken: they would act
        # on a screen the user cannot see (F3 would open the selector).
        s.keys("F3")
        s.tmux("resize-window", "-x", "80", "-y", "25")
        rows = s.wait_for("を読みゃーせ")
        self.assertEqual(rows[23][66:76], "NAGOYA.DIC")
        self.assertEqual(s.quit(), 0)


if __name__ == "__main__":
    unittest.main()


class MenuKeysTest(KudelTestCase):
    def test_keys_and_raw_bytes_in_the_menu(self):
        s = self.start()
        s.wait_for("を読みゃーせ")
        # ^C is an ordinary key here: break checking is off.
        s.hex(0x03)
        # Escape runs the boss key; the menu comes back at the boss-key item.
        s.keys("Escape")
        rows = s.settle()
        if any("ＰＩＬＫＯＴＡ" in r for r in rows):
            s.keys("Escape")
        s.wait_for("NAGOYA.DIC")
        escapes = s.screen_escapes().split("\n")
        self.assertIn("\x1b[30m\x1b[103mエラぇー", escapes[24])
        # ^Q by raw byte, Left back to the boss key, Right and Return: the end.
        s.hex(0x11)
        s.keys("Left")
        escapes = s.screen_escapes().split("\n")
        self.assertIn("\x1b[30m\x1b[103mエラぇー", escapes[24])
        s.keys("Right", "Enter")
        s.wait_for("A>CLS")
        s.keys("Enter")
        self.assertEqual(s.exit_status(), 0)
        self.assertTerminalRestored(s)

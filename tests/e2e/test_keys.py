"""Keys as terminals send them: Alt and a key is the key, not ESC; a key
sequence that arrives in two reads is one key."""

import time
import unittest

from kudel_e2e import KudelTestCase, in_game


class AltKeyTest(KudelTestCase):
    def test_alt_and_a_letter_is_not_the_escape_key(self):
        s = self.start()
        s.wait_for("を読みゃーせ")
        # In the menu ESC is the boss key; Alt+x, Alt+5 are not.
        s.keys("M-x", "M-5")
        rows = s.settle()
        self.assertFalse(in_game(rows), "Alt+x started the game")
        self.assertTrue(any("を読みゃーせ" in r for r in rows))
        s.keys("Escape")
        s.wait_until(in_game, what="the game")
        # In the game ESC ends it; Alt+q does not.
        s.keys("M-q")
        time.sleep(0.3)
        self.assertTrue(in_game(s.screen()), "Alt+q ended the game")
        s.keys("Escape")
        s.wait_for("NAGOYA.DIC")
        self.assertEqual(s.quit(), 0)
        self.assertTerminalRestored(s)

    def test_alt_and_a_letter_types_the_letter_in_a_dialog(self):
        s = self.start()
        s.wait_for("を読みゃーせ")
        s.keys("F5")
        s.wait_for("新しい辞書：")
        s.keys("M-m", "y", "Enter")
        # ESC would have given up the dialog.
        s.wait_for("新しい辞書：my.DIC")


class SplitSequenceTest(KudelTestCase):
    def test_a_key_in_two_reads_40_ms_apart_is_one_key(self):
        s = self.start(files={"DOC.TXT": b"text\r\n"})
        s.wait_for("を読みゃーせ")
        # F3 (ESC [ 1 3 ~) cut after "ESC [1": the file selector, not the
        # ESC key (which would start the game) and some text.
        s.tmux("send-keys", "-H", "1b", "5b", "31")
        time.sleep(0.04)
        s.tmux("send-keys", "-H", "33", "7e")
        rows = s.wait_for("DOC.TXT")
        self.assertFalse(in_game(rows))
        s.keys("Escape")
        self.assertEqual(s.quit(), 0)


if __name__ == "__main__":
    unittest.main()

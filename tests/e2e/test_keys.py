"""Keys as terminals send them: Alt and a key is the key, not ESC; a key
sequence that arrives in two reads is one key."""

import os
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


def cpu_seconds(pid):
    """User and system time the process has used so far."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


class RxvtKeysTest(KudelTestCase):
    """rxvt ends its Shift, Ctrl and Ctrl+Shift keys with "$", "^" and "@" and
    sends its modified arrows as ESC [ a-d and ESC O a-d: keys, never the
    ESC key (which gives up a dialog and ends the game)."""

    RXVT_KEYS = [
        ("Shift+Home", "1b5b3724"), ("Shift+End", "1b5b3824"), ("Ctrl+Home", "1b5b375e"),
        ("Ctrl+Shift+Home", "1b5b3740"), ("Shift+Up", "1b5b61"), ("Ctrl+Left", "1b4f64"),
    ]

    def send(self, s, hexbytes):
        s.tmux("send-keys", "-H", *[hexbytes[i:i + 2] for i in range(0, len(hexbytes), 2)])

    def test_modified_keys_leave_a_dialog_open(self):
        s = self.start()
        s.wait_for("を読みゃーせ")
        s.keys("F5")
        s.wait_for("新しい辞書：")
        for name, hexbytes in self.RXVT_KEYS:
            with self.subTest(key=name):
                self.send(s, hexbytes)
        # A sequence that never ends: dropped at its timeout, not the ESC key.
        self.send(s, "1b5b313b")
        time.sleep(1.0)
        s.type("my")
        s.keys("Enter")
        s.wait_for("新しい辞書：my.DIC")

    def test_the_game_goes_on_and_waits_asleep_for_an_unfinished_key(self):
        s = self.start()
        s.wait_for("を読みゃーせ")
        s.keys("Escape")
        s.wait_until(in_game, what="the game")
        for name, hexbytes in self.RXVT_KEYS:
            self.send(s, hexbytes)
        time.sleep(0.6)
        self.assertTrue(in_game(s.screen()), "an rxvt key ended the game")
        # Four sequences left unfinished, each waiting out the decoder's
        # timeout (400 ms): asleep, not spinning a core meanwhile.
        pid = s.pid()
        before = cpu_seconds(pid)
        for _ in range(4):
            self.send(s, "1b5b31")
            time.sleep(0.45)
        used = cpu_seconds(pid) - before
        self.assertLess(used, 0.8, "%.2f s of CPU for 1.8 s of waiting" % used)
        self.assertTrue(in_game(s.screen()), "an unfinished sequence ended the game")
        s.keys("Escape")
        s.wait_for("NAGOYA.DIC")
        self.assertEqual(s.quit(), 0)
        self.assertTerminalRestored(s)


if __name__ == "__main__":
    unittest.main()

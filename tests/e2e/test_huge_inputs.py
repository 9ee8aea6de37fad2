"""Inputs far too large, in a real terminal: a sparse dictionary of a
tebibyte is read by F4 until ESC gives the load up, with a message, and
nothing is written."""

import os
import time
import unittest

from kudel_e2e import ESC_PAUSE, KudelTestCase
from test_convert import SENTENCES, document
from test_files import choose_document, scratch_files


class HugeDictionaryTest(KudelTestCase):
    def test_escape_gives_up_the_load_of_a_sparse_dictionary(self):
        s = self.start(args=["HUGE.DIC"], files={"DOC.TXT": document(SENTENCES)}, as_nobody=True)
        with open(os.path.join(s.dir, "HUGE.DIC"), "wb") as f:
            f.truncate(1 << 40)
        if s.as_other:
            os.chown(os.path.join(s.dir, "HUGE.DIC"), s.uid, s.uid)
        # DOC.TXT, HUGE.DIC
        choose_document(s, "DOC.TXT", place=1)
        s.wait_for("今日は")
        s.keys("F4")
        s.wait_for("今辞書を読んどるとこだぎゃ。")
        time.sleep(0.5)
        s.keys("Escape")
        time.sleep(ESC_PAUSE)
        s.wait_for("辞書の読込みを途中でやめたがね。", timeout=20)
        s.keys("x")
        s.wait_until(lambda rows: not any("途中でやめた" in r for r in rows), what="the main screen")
        self.assertFalse(os.path.exists(os.path.join(s.dir, "DOC.KDL")))
        self.assertEqual(scratch_files(s.dir), [])
        self.assertEqual(s.quit(), 0)
        self.assertTerminalRestored(s)


if __name__ == "__main__":
    unittest.main()

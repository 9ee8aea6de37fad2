"""Inputs far too large, in a real terminal: a sparse file of a tebibyte
named as the dictionary is refused at once before the screen; one that
begins with an entry is read by F4 until ESC gives the load up, with a
message, and nothing is written."""

import os
import time
import unittest

from kudel_e2e import ESC_PAUSE, KudelTestCase
from test_convert import SENTENCES, document
from test_files import choose_document, scratch_files


class HugeDictionaryTest(KudelTestCase):
    def test_escape_gives_up_the_load_of_a_sparse_dictionary(self):
        # An entry, then a tebibyte of holes; the file is there before the
        # program looks at its command line.
        s = self.start(args=["HUGE.DIC"], files={"DOC.TXT": document(SENTENCES)}, as_nobody=True,
                       prefix="printf 'A;B\\r\\n' > HUGE.DIC && truncate -s 1T HUGE.DIC && chmod 644 HUGE.DIC;")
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


    def test_a_sparse_file_as_the_dictionary_is_refused_at_once(self):
        s = self.start(args=["SPARSE.DIC"], prefix="truncate -s 1T SPARSE.DIC && chmod 644 SPARSE.DIC;")
        self.assertEqual(s.exit_status(timeout=30), 2)
        rows = s.settle()
        self.assertIn("SPARSE.DIC: no line of it holds the separator", "".join(rows))
        self.assertTerminalRestored(s)


if __name__ == "__main__":
    unittest.main()

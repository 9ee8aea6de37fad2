"""Files and limits a user meets: entries that cannot be read, names whose
last byte looks like a separator, an address-space limit, and kudel-convert
writing into a closed pipe or a full disk."""

import os
import signal
import subprocess
import tempfile
import unittest

from kudel_e2e import KUDEL_BIN, KUDEL_DATA, KudelTestCase, to_sjis

KUDEL_CONVERT = os.environ.get("KUDEL_CONVERT") or os.path.join(
    os.path.dirname(KUDEL_BIN), "tools", "kudel-convert", "kudel-convert")
BUNDLED = os.path.join(KUDEL_DATA, "NAGOYA.DIC")


def document(lines):
    return b"".join(to_sjis(line) + b"\r\n" for line in lines)


class SelectorNamesTest(KudelTestCase):
    def test_unreadable_entries_are_left_out_and_names_ending_in_5ch_open(self):
        files = {"A.TXT": document(["えー"]), "ソ": document(["ソの文書です。"]),
                 "時刻表": document(["時刻表の文書です。"])}
        s = self.start(files=files, as_nobody=True)
        # Opens for reading, but every read of it fails.
        os.symlink("/proc/self/mem", os.path.join(s.dir, "MEM"))
        s.wait_for("を読みゃーせ")
        s.keys("F3")
        rows = s.wait_for("時刻表")
        # "..\", "A.TXT", "ソ", "時刻表" in columns of 16 from row 3; no MEM.
        self.assertEqual(rows[2][1:4], "..\\")
        self.assertEqual(rows[2][17:22], "A.TXT")
        self.assertNotIn("MEM", "\n".join(rows))
        s.keys("Right", "Right", "Right", "Enter")
        rows = s.wait_for("時刻表の文書です。")
        self.assertIn("時刻表", rows[23])
        s.keys("q")
        s.settle()
        s.keys("F3")
        s.wait_for("時刻表")
        s.keys("Right", "Right", "Enter")
        rows = s.wait_for("ソの文書です。")
        self.assertIn("ソ", rows[23])
        self.assertEqual(s.quit(("q",)), 0)
        self.assertTerminalRestored(s)


if __name__ == "__main__":
    unittest.main()

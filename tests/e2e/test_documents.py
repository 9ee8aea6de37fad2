"""Documents in a real terminal: the file selector, the viewer, the drive
and path dialog, and the help document."""

import os
import tempfile
import unittest

from kudel_e2e import KUDEL_DATA, KudelTestCase, document, to_sjis

# Japanese text without ambiguous-width characters, so that every row of the
# pane reads exactly as the line of the document.
SENTENCES = [
    "今日はとても良い天気ですね。",
    "駅まで自転車で行かなければなりません。",
    "赤い花がたくさん咲いていました。",
    "疲れたので、少し休んでください。",
    "明日は雨が降るでしょう。",
]


def numbered(n):
    return ["%03d %s" % (i, SENTENCES[i % len(SENTENCES)]) for i in range(1, n + 1)]


def page(rows):
    """Rows 2 to 23 of the pane, without trailing blanks."""
    return [r.rstrip() for r in rows[1:23]]


def expected_page(lines, start):
    rows = []
    for i in range(start, start + 22):
        if i < len(lines):
            rows.append(lines[i])
        elif i == len(lines):
            rows.append("[EOF]")
        else:
            rows.append("")
    return rows


class ViewerTest(KudelTestCase):
    def open_selector(self, s, entry):
        s.wait_for("を読みゃーせ")
        s.keys("F3")
        return s.wait_for(entry)

    def test_pick_a_japanese_document_and_page_through_it(self):
        lines = numbered(60)
        files = {"BUNSHO.TXT": document(lines), "AAA.TXT": document(["first"])}
        s = self.start(files=files)
        rows = self.open_selector(s, "BUNSHO.TXT")
        # "..\", "AAA.TXT", "BUNSHO.TXT" in five columns of 16 from row 3.
        self.assertEqual(rows[2][1:4], "..\\")
        self.assertEqual(rows[2][17:24], "AAA.TXT")
        self.assertEqual(rows[2][33:43], "BUNSHO.TXT")
        s.keys("Right", "Right", "Enter")
        rows = s.wait_for("001 ")
        self.assertEqual(page(rows), expected_page(lines, 0))
        self.assertIn("BUNSHO.TXT", rows[23])
        s.keys("Space")
        rows = s.wait_for("023 ")
        self.assertEqual(page(rows), expected_page(lines, 22))
        s.keys("PageDown")
        rows = s.wait_for("[EOF]")
        self.assertEqual(page(rows), expected_page(lines, 44))
        s.keys("PageUp")
        rows = s.wait_until(lambda r: r[1].startswith("023 "), what="the previous page")
        self.assertEqual(page(rows), expected_page(lines, 22))
        s.keys("Down")
        rows = s.wait_until(lambda r: r[1].startswith("024 "), what="one line down")
        self.assertEqual(page(rows), expected_page(lines, 23))
        s.keys("Tab")
        rows = s.wait_until(lambda r: r[1] == "[EOF]", what="the last page")
        self.assertEqual(page(rows), expected_page(lines, 60))
        s.keys("Home")
        rows = s.wait_until(lambda r: r[1].startswith("001 "), what="the first page")
        self.assertEqual(page(rows), expected_page(lines, 0))
        # q leaves the viewer; the menu waits at "次  頁"; F10 and Return end.
        self.assertEqual(s.quit(("q",)), 0)
        self.assertTerminalRestored(s)

    def test_walk_into_a_subdirectory_and_back(self):
        files = {"SUB/INNER.TXT": document(["中のファイルです。"]), "TOP.TXT": document(["上"])}
        s = self.start(files=files)
        rows = self.open_selector(s, "SUB\\")
        self.assertEqual(rows[2][17:21], "SUB\\")
        s.keys("Right", "Enter")
        rows = s.wait_for("INNER.TXT")
        self.assertIn("\\SUB\\", rows[23])
        self.assertNotIn("TOP.TXT", "\n".join(rows))
        s.keys("Enter")  # "..\"
        rows = s.wait_for("TOP.TXT")
        self.assertNotIn("\\SUB\\", rows[23])
        s.keys("Right", "Enter", "Right", "Enter")
        rows = s.wait_for("中のファイルです。")
        self.assertEqual(rows[2].rstrip(), "[EOF]")

    def test_hostile_bytes_never_reach_the_terminal(self):
        # Escape sequences that would clear the screen, set the title or
        # colour the text, a bell, backspaces, then a line feed that ends the
        # line; a FIFO (the search must not wait on it) and a binary file
        # beside it.
        hostile = b"before\x1b[2J\x1b]0;owned\x07\x1b[31mafter\x08\x08\x0aX"
        text = to_sjis("最初の行") + b"\r\n" + hostile + b"\r\n" + to_sjis("次の行") + b"\r\n"
        files = {"HOSTILE.TXT": text, "BINARY.DAT": bytes(range(256))}
        s = self.start(files=files)
        os.mkfifo(os.path.join(s.dir, "PIPE.TXT"))
        rows = self.open_selector(s, "HOSTILE.TXT")
        listing = "\n".join(rows[2:22])
        self.assertNotIn("PIPE.TXT", listing)
        self.assertNotIn("BINARY.DAT", listing)
        s.keys("Right", "Enter")
        rows = s.wait_for("次の行")
        self.assertIn("KUDELJr.", rows[0])
        self.assertEqual(rows[1].rstrip(), "最初の行")
        self.assertTrue(rows[2].startswith("before"), rows[2])
        self.assertIn("owned", rows[2])
        # The line feed ends the line, as in every text file of the host.
        self.assertEqual(len(rows[2].rstrip()), 32, "one column for every byte")
        self.assertEqual(rows[3].rstrip(), "X")
        self.assertEqual(rows[4].rstrip(), "次の行")
        self.assertEqual(rows[5].rstrip(), "[EOF]")
        # Escapes from the document would show as colours in the pane.
        self.assertNotIn("\x1b[31m", s.screen_escapes().split("\n")[2])


class DriveDialogTest(KudelTestCase):
    def test_drive_b_is_not_ready(self):
        s = self.start(files={"A.TXT": document(["a"])})
        s.wait_for("を読みゃーせ")
        s.keys("F7")
        rows = s.wait_for("新しいパス名：")
        self.assertIn("現在のパス名：A:\\", rows[11])
        s.type("B")
        s.keys("Enter")
        rows = s.wait_for("文書ファイルがあらせんに。")
        self.assertTrue(rows[23].startswith("  B:\\"), rows[23])

    def test_escape_keeps_the_directory_and_lists_it(self):
        s = self.start(files={"A.TXT": document(["a"])})
        s.wait_for("を読みゃーせ")
        status = s.screen()[23]
        s.keys("F7")
        s.wait_for("新しいパス名：")
        s.keys("Escape")
        rows = s.wait_for("A.TXT")
        self.assertEqual(rows[2][17:22], "A.TXT")
        # The same directory; the status line names the highlighted entry.
        directory = status.split("<NONAME>")[0]
        self.assertEqual(rows[23][:len(directory) + 3], directory + "..\\")


class HelpTest(KudelTestCase):
    def test_help_document_in_the_current_directory(self):
        with open(os.path.join(KUDEL_DATA, "KUDELJR.DOC"), "rb") as f:
            help_text = f.read()
        fifth = help_text.split(b"\r\n")[4].decode("cp932").rstrip()
        s = self.start(files={"KUDELJR.DOC": help_text})
        s.wait_for("を読みゃーせ")
        s.keys("F8")
        rows = s.wait_for("解説書")
        self.assertEqual(rows[5].rstrip(), fifth)
        s.keys("Space")
        s.wait_until(lambda r: r[5].rstrip() != fifth, what="the second page")
        s.keys("q", "?")
        rows = s.wait_until(lambda r: r[5].rstrip() == fifth, what="the help document again")

    def test_help_document_missing(self):
        # A data directory with a dictionary but without the help document.
        share = tempfile.TemporaryDirectory(prefix="kudel-e2e-share-")
        self.addCleanup(share.cleanup)
        with open(os.path.join(share.name, "NAGOYA.DIC"), "wb") as f:
            f.write(b"A;B\r\n")
        s = self.start(env={"KUDEL_DATA_DIR": share.name})
        s.wait_for("を読みゃーせ")
        s.keys("F8")
        rows = s.wait_for("文書ファイルがあらせんに。")
        self.assertIn("文書ファイルがあらせんに。", rows[11])
        # The menu comes back at the drive item, highlighted.
        self.assertIn("\x1b[103mドライブ", s.screen_escapes().split("\n")[24])

    def test_installed_help_document(self):
        s = self.start()
        s.wait_for("を読みゃーせ")
        s.keys("F8")
        s.wait_for("解説書")


if __name__ == "__main__":
    unittest.main()

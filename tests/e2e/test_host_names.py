"""The user's own files by their own names, in a real terminal: the
converted file named after the document's host name and never written
through another file's alias; the host name of the highlighted entry in the
file selector and of the shown file on the viewer's status line; more than
100 entries paged; directories deeper than a DOS path holds reached through
drive letters of their own; `kudel FILE` and `kudel --open FILE`."""

import os
import shutil
import tempfile
import unittest

from kudel_e2e import KudelTestCase, from_sjis, to_sjis
from test_convert import convert

DRAFT = "下書きです。とても良い天気ですね。\n".encode("utf-8")
FINAL = "最終版です。\n".encode("utf-8")
NOTES = b"MY NOTES - DO NOT LOSE\n"


def wait_file(s, name, timeout=60.0):
    path = os.path.join(s.dir, name)
    s.wait_until(lambda rows: os.path.exists(path), timeout=timeout, what=name)


def first_line(utf8):
    return utf8.decode("utf-8").split("\n")[0]


def viewer_ready(s, name):
    """The viewer shows a file whose name stands on the status line."""
    s.wait_until(lambda rows: name in "".join(rows[23:24]) and "只今" not in "".join(rows), what=name)


class ConvertedFileNameTest(KudelTestCase):
    def test_the_result_is_named_after_the_documents_host_name(self):
        s = self.start(files={"report-2024-draft.txt": DRAFT, "report-2024-final.txt": FINAL,
                              "report-2024-notes.kdl": NOTES, "sub/議事録 第1回.txt": DRAFT},
                       as_nobody=True)
        s.wait_for("を読みゃーせ")
        s.keys("F3")
        rows = s.wait_for("REPORT~2.TXT")
        self.assertIn("REPORT~1.KDL", rows[2])
        # ..\ REPORT~1.KDL REPORT~1.TXT REPORT~2.TXT SUB\
        s.keys("Right", "Right", "Enter")
        s.wait_for("下書きです")
        s.keys("F4")
        wait_file(s, "report-2024-draft.kdl")
        s.wait_for(first_line(convert(DRAFT)))
        self.assertEqual(s.file("report-2024-draft.kdl"), convert(DRAFT))
        self.assertEqual(s.file("report-2024-notes.kdl"), NOTES)
        # The second draft: no file named REPORT~2.KDL is made.
        s.keys("F3")
        s.wait_for("REPORT~2.TXT")
        s.keys("Right", "Right", "Right", "Enter")
        s.wait_for("最終版です")
        s.keys("F4")
        wait_file(s, "report-2024-final.kdl")
        s.wait_for(first_line(convert(FINAL)))
        # A document of another directory: its result in the current one.
        s.keys("F7")
        s.wait_for("新しいパス名")
        s.type("SUB")
        s.keys("Enter")
        s.wait_for("..\\")
        s.keys("Right", "Enter")
        s.wait_for("下書きです")
        s.keys("F4")
        wait_file(s, "議事録 第1回.kdl")
        s.wait_for(first_line(convert(DRAFT)))
        self.assertEqual(s.quit(("q",)), 0)
        self.assertEqual(s.file("report-2024-notes.kdl"), NOTES)
        self.assertEqual(s.file("report-2024-final.kdl"), convert(FINAL))
        self.assertEqual(s.file("議事録 第1回.kdl"), convert(DRAFT))
        self.assertEqual(sorted(os.listdir(s.dir)),
                         ["report-2024-draft.kdl", "report-2024-draft.txt", "report-2024-final.kdl",
                          "report-2024-final.txt", "report-2024-notes.kdl", "sub", "議事録 第1回.kdl"])
        self.assertEqual(os.stat(os.path.join(s.dir, "議事録 第1回.kdl")).st_uid, s.uid)
        self.assertTerminalRestored(s)


class RealNamesTest(KudelTestCase):
    def test_the_highlighted_entry_and_the_shown_file_go_by_their_host_names(self):
        s = self.start(files={"議事録 第1回.txt": "第一回の議事録です。\n".encode("utf-8"),
                              "議事録 第2回.txt": "第二回の議事録です。\n".encode("utf-8")}, as_nobody=True)
        s.wait_for("を読みゃーせ")
        s.keys("F3")
        rows = s.wait_for("議事録~2.TXT")
        self.assertIn("議事録~1.TXT", rows[2])
        s.keys("Right")
        s.wait_until(lambda rows: "議事録 第1回.txt" in rows[23], what="the first host name")
        s.keys("Right")
        s.wait_until(lambda rows: "議事録 第2回.txt" in rows[23], what="the second host name")
        s.keys("Enter")
        s.wait_for("第二回の議事録")
        self.assertIn("議事録 第2回.txt", s.row(24))
        s.keys("F4")
        wait_file(s, "議事録 第2回.kdl")
        s.wait_until(lambda rows: "議事録 第2回.kdl" in rows[23], what="the converted file's name")
        self.assertEqual(s.quit(("q",)), 0)
        self.assertEqual(sorted(os.listdir(s.dir)), ["議事録 第1回.txt", "議事録 第2回.kdl", "議事録 第2回.txt"])


class LongListingTest(KudelTestCase):
    def test_a_directory_of_150_files_is_paged(self):
        files = {"F%03d.TXT" % i: ("file %d\n" % i).encode() for i in range(150)}
        s = self.start(files=files)
        s.wait_for("を読みゃーせ")
        s.keys("F3")
        rows = s.wait_for("F098.TXT")
        self.assertIn("1-100/151", rows[23])
        self.assertNotIn("F099.TXT", "".join(rows))
        s.keys("NPage")
        rows = s.wait_for("101-151/151")
        self.assertIn("F149.TXT", rows[12])
        self.assertNotIn("F098.TXT", "".join(rows))
        # Down past the last row of the first page shows the next part too.
        s.keys("PPage")
        s.wait_for("1-100/151")
        for _ in range(20):
            s.keys("Down")
        s.wait_for("101-151/151")
        s.keys("Enter")
        s.wait_for("file 99")
        self.assertEqual(s.quit(("q",)), 0)


class DeepHomeTest(KudelTestCase):
    def test_f7_takes_the_home_directory_and_host_paths(self):
        base = tempfile.mkdtemp(prefix="kudel-e2e-home-")
        self.addCleanup(shutil.rmtree, base, True)
        home = os.path.join(base, "home", "山田太郎", "ドキュメント", "二〇二四年度の会議資料", "とても長い名前のフォルダ",
                            "第三四半期", "営業部の報告書", "最終版の置き場所")
        os.makedirs(os.path.join(home, "my notes"))
        with open(os.path.join(home, "会議の議事録.txt"), "wb") as f:
            f.write("会議の議事録です。\n".encode("utf-8"))
        with open(os.path.join(home, "my notes", "todo.txt"), "wb") as f:
            f.write(b"todo\n")
        for root, dirs, names in os.walk(base):
            os.chmod(root, 0o777)
        s = self.start(cwd=base, env={"HOME": home}, as_nobody=True)
        s.wait_for("を読みゃーせ")
        # "." is no drive: told in the box, typed again.
        s.keys("F7")
        s.wait_for("新しいパス名")
        s.type(".")
        s.keys("Enter")
        s.wait_for("ドライブ名は A から Z の一文字だがね。")
        s.type("~")
        s.keys("Enter")
        rows = s.wait_for("会議の~1.TXT")
        self.assertTrue(rows[23].startswith("  E:\\"), rows[23])
        s.keys("Right", "Right")
        s.wait_until(lambda rows: "E:\\会議の議事録.txt" in rows[23], what="the host name")
        s.keys("Enter")
        s.wait_for("会議の議事録です。")
        # A host path as typed, with its blank.
        s.keys("F7")
        s.wait_for("新しいパス名")
        s.type("~/my notes")
        s.keys("Enter")
        s.wait_for("TODO.TXT")
        self.assertTrue(s.row(24).startswith("  F:\\") or s.row(24).startswith("  E:\\MYNOTE~1"), s.row(24))
        s.keys("Escape")
        self.assertEqual(s.quit(), 0)
        self.assertTerminalRestored(s)


    def test_started_in_a_deep_directory_the_selector_goes_up_from_c(self):
        base = tempfile.mkdtemp(prefix="kudel-e2e-deep-")
        self.addCleanup(shutil.rmtree, base, True)
        parts = ["プロジェクト", "二〇二四年度の会議資料", "とても長い名前のフォルダ", "第三四半期",
                 "営業部の報告書", "最終版の置き場所"]
        deep = os.path.join(base, *parts)
        os.makedirs(deep)
        with open(os.path.join(deep, "memo.txt"), "wb") as f:
            f.write(b"memo\n")
        with open(os.path.join(os.path.dirname(deep), "above.txt"), "wb") as f:
            f.write(b"above\n")
        for root, dirs, names in os.walk(base):
            os.chmod(root, 0o777)
        s = self.start(cwd=deep, as_nobody=True)
        rows = s.wait_for("を読みゃーせ")
        self.assertTrue(rows[23].startswith("  C:\\"), rows[23])
        s.keys("F3")
        rows = s.wait_for("MEMO.TXT")
        self.assertTrue(rows[2].startswith(" ..\\"), rows[2])
        s.keys("Enter")
        rows = s.wait_for("ABOVE.TXT")
        self.assertFalse(rows[23].startswith("  C:\\"), rows[23])
        s.keys("Escape")
        self.assertEqual(s.quit(), 0)
        self.assertTerminalRestored(s)


    def test_a_dictionary_in_a_deep_directory_is_used(self):
        base = tempfile.mkdtemp(prefix="kudel-e2e-deepdic-")
        self.addCleanup(shutil.rmtree, base, True)
        # Deeper than a DOS path of 64 bytes holds, even with aliases.
        dics = os.path.join(base, "辞書の置き場所", "とても長い名前のフォルダ", "第三四半期の名古屋弁",
                            "営業部の報告書", "最終版の置き場所", "二〇二四年度", "今年の分")
        os.makedirs(dics)
        with open(os.path.join(dics, "mine.dic"), "wb") as f:
            f.write(to_sjis("天気;てんき\r\n"))
        work = os.path.join(base, "work")
        os.makedirs(work)
        with open(os.path.join(work, "memo.txt"), "wb") as f:
            f.write("良い天気です。\n".encode("utf-8"))
        for root, dirs, names in os.walk(base):
            os.chmod(root, 0o777)
        s = self.start(args=[os.path.join(dics, "mine.dic")], cwd=work, as_nobody=True)
        rows = s.wait_for("を読みゃーせ")
        self.assertIn("MINE.DIC", rows[23])
        s.keys("F3")
        s.wait_for("MEMO.TXT")
        s.keys("Right", "Enter")
        s.wait_for("良い天気です。")
        s.keys("F4")
        s.wait_for("良いてんきです。")
        self.assertEqual(s.file("memo.kdl"), "良いてんきです。\n".encode("utf-8"))
        self.assertEqual(s.quit(("q",)), 0)


LETTER = "拝啓\nお元気ですか。とても良い天気ですね。\n".encode("utf-8")


class OpenDocumentTest(KudelTestCase):
    def test_a_letter_named_as_the_dictionary_is_refused_before_the_screen(self):
        s = self.start(args=["letter.txt"], files={"letter.txt": LETTER, "LETTER.KDL": NOTES}, as_nobody=True)
        self.assertEqual(s.exit_status(), 2)
        rows = s.settle()
        self.assertIn("kudel: letter.txt: no line of it holds the separator ';', so it is no dictionary; "
                      "to read it as a document: kudel --open letter.txt", "".join(rows))
        self.assertFalse(any("KUDELJr." in r for r in rows), "the screen was taken")
        self.assertEqual(s.file("LETTER.KDL"), NOTES)
        self.assertTerminalRestored(s)

    def test_unknown_options_are_refused_with_a_hint(self):
        for args, message in [
            (["--bogus"], "kudel: unknown option '--bogus' (kudel --help lists the options)"),
            (["-x", "MY.DIC"], "kudel: unknown option '-x' (kudel --help lists the options)"),
            (["--open"], "kudel: option '--open' needs a file name (kudel --open FILE)"),
            (["--open", "missing.txt"], "kudel: missing.txt: no such file"),
        ]:
            with self.subTest(args=args):
                s = self.start(args=args)
                self.assertEqual(s.exit_status(), 2)
                rows = s.settle()
                self.assertIn(message, "\n".join(rows))
                self.assertFalse(any("KUDELJr." in r for r in rows), "the screen was taken")
                self.assertTerminalRestored(s)

    def test_open_shows_the_document_and_takes_its_directory(self):
        for option in (["--open"], ["-o"]):
            with self.subTest(option=option):
                s = self.start(args=option + ["letters/my letter.txt"],
                               files={"letters/my letter.txt": LETTER, "letters/other.txt": FINAL},
                               as_nobody=True)
                s.wait_for("お元気ですか")
                self.assertIn("LETTERS\\my letter.txt", s.row(24))
                # F4 converts it into the current directory.
                s.keys("F4")
                wait_file(s, "my letter.kdl")
                s.wait_for(first_line(convert(LETTER)))
                self.assertEqual(s.file("my letter.kdl"), convert(LETTER))
                # F3 lists its directory.
                s.keys("F3")
                rows = s.wait_for("OTHER.TXT")
                self.assertIn("MYLETT~1.TXT", rows[2])
                s.keys("Escape")
                self.assertEqual(s.quit(), 0)
                self.assertEqual(sorted(os.listdir(s.dir)), ["letters", "my letter.kdl"])
                self.assertTerminalRestored(s)


if __name__ == "__main__":
    unittest.main()

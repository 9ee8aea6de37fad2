"""The dictionary and path dialogs' input fields, the command line, the
conversion countdown and the selector's paths, in a real terminal."""

import os
import shutil
import subprocess
import tempfile
import time
import unittest

from kudel_e2e import KUDEL_BIN, KUDEL_CONVERT, KudelTestCase, document, to_sjis



def wait_file(s, name, timeout=120.0):
    """Waits until the conversion has put its result in place."""
    deadline = time.time() + timeout
    while time.time() < deadline:
        if os.path.exists(os.path.join(s.dir, name)) and not os.path.exists(os.path.join(s.dir, "KUDELJR.$$$")):
            return s.settle()
        time.sleep(0.05)
    raise AssertionError("%s never came; screen:\n%s" % (name, "\n".join(s.screen())))


def status(rows):
    """The status line's path (columns 3 to 66, as the pane shows them) and
    its dictionary field."""
    line = rows[23]
    return line[2:].rstrip(), line


class InputFieldTest(KudelTestCase):
    def test_backspace_takes_back_a_whole_two_byte_character(self):
        s = self.start()
        s.wait_main_menu()
        s.keys("F5")
        s.wait_for("新しい辞書：")
        s.type("辞書")
        s.keys("BSpace")
        s.type("X.DIC")
        rows = s.wait_for("辞X.DIC")
        self.assertIn("新しい辞書：辞X.DIC", rows[12])
        s.keys("Enter")
        rows = s.wait_until(lambda r: "辞X.DIC" in r[23], what="the new name on the status line")
        # What the dialog showed is what was stored: no stray byte joined the X.
        self.assertTrue(rows[23].rstrip().endswith("辞X.DIC"), rows[23])
        self.assertIn("新しい辞書：辞X.DIC", rows[12])
        self.assertEqual(s.quit(), 0)

    def test_a_full_path_field_waits_for_return(self):
        files = {"SUB/IN.TXT": document(["中です。"]), "TOP.TXT": document(["上です。"])}
        s = self.start(files=files)
        s.wait_main_menu()
        s.keys("F7")
        s.wait_for("新しいパス名：")
        # 32 bytes fill the field (blanks count, and are taken out
        # afterwards); the rest is refused and the dialog stays.
        path = "SUB" + " " * 29
        s.type(path + "MORE")
        rows = s.settle()
        self.assertIn("新しいパス名：" + path, rows[12])
        self.assertNotIn("MORE", rows[12])
        self.assertFalse(any("IN.TXT" in r for r in rows), "the dialog ended by itself")
        # BS takes one back, and Return is the field's own: the selector
        # lists SUB, not its parent.
        s.keys("BSpace", "Enter")
        rows = s.wait_for("IN.TXT")
        self.assertFalse(any("TOP.TXT" in r for r in rows), "\n".join(rows))
        s.keys("Escape")
        self.assertEqual(s.quit(), 0)

    def test_a_full_dictionary_field_waits_and_nothing_spills_over(self):
        s = self.start()
        s.wait_main_menu()
        s.keys("F5")
        s.wait_for("新しい辞書：")
        s.type("ABCDEFGHIJKLMNOPQ")
        rows = s.settle()
        self.assertIn("新しい辞書：ABCDEFGHIJKLM", rows[12])
        self.assertNotIn("ABCDEFGHIJKLMN", rows[12])
        s.keys("Enter")
        rows = s.wait_until(lambda r: "ABCDEFGHIJKLM" in r[23], what="the new name")
        # One dialog, ended by the one Return: the menu waits, nothing was
        # typed into a next screen.
        time.sleep(0.3)
        rows = s.settle()
        self.assertIn("ABCDEFGHIJKLM", rows[23])
        s.keys("F5")
        rows = s.wait_for("現在の辞書：ABCDEFGHIJKLM")
        s.keys("Escape")
        self.assertEqual(s.quit(), 0)


class CommandLineTest(KudelTestCase):
    def test_options_alone_keep_the_default_dictionary(self):
        s = self.start(args=["/S=30"], files={"MEMO.TXT": document(["とても良い天気です。"])})
        rows = s.wait_main_menu()
        self.assertIn("NAGOYA.DIC", rows[23])
        s.keys("F3")
        s.wait_for("MEMO.TXT")
        s.keys("Right", "Enter")
        s.wait_for("とても良い天気です。")
        s.keys("F4")
        wait_file(s, "MEMO.KDL")
        self.assertNotIn(b"#ERROR8", s.file("MEMO.KDL"))
        self.assertNotEqual(s.file("MEMO.KDL"), s.file("MEMO.TXT"))
        self.assertEqual(s.quit(("q",)), 0)

    def test_a_dictionary_given_as_a_host_path(self):
        base = tempfile.mkdtemp(prefix="kudel-e2e-dics-")
        try:
            os.chmod(base, 0o755)
            os.makedirs(os.path.join(base, "dics"))
            os.makedirs(os.path.join(base, "work"))
            with open(os.path.join(base, "dics", "mine.dic"), "wb") as f:
                f.write(to_sjis("天気;てんき\r\n"))
            with open(os.path.join(base, "work", "MEMO.TXT"), "wb") as f:
                f.write(document(["良い天気です。"]))
            os.chmod(os.path.join(base, "work"), 0o777)
            s = self.start(args=["../dics/mine.dic"], cwd=os.path.join(base, "work"))
            rows = s.wait_main_menu()
            self.assertIn("MINE.DIC", rows[23])
            s.keys("F3")
            s.wait_for("MEMO.TXT")
            s.keys("Right", "Enter")
            s.wait_for("良い天気です。")
            s.keys("F4")
            s.wait_for("良いてんきです。")
            self.assertEqual(s.file("MEMO.KDL"), document(["良いてんきです。"]))
            self.assertEqual(s.quit(("q",)), 0)
        finally:
            shutil.rmtree(base, ignore_errors=True)

    def test_a_dictionary_that_cannot_be_held_is_refused_before_the_screen(self):
        cases = [
            (["/nonexistent/dics/MINE.DIC"], "/nonexistent/dics/MINE.DIC: no such dictionary file"),
            (["AVERYLONGNAME"], "AVERYLONGNAME: no such file, and as a DOS name it is longer than 13 bytes"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                s = self.start(args=args)
                self.assertEqual(s.exit_status(), 2)
                rows = s.settle()
                self.assertIn("kudel: " + message, "\n".join(rows))
                self.assertFalse(any("KUDELJr." in r for r in rows), "the screen was taken")
                self.assertTerminalRestored(s)

    def test_control_characters_of_an_argument_are_shown_not_sent(self):
        # A name with the CSI in its UTF-8 form (C2 9B), ESC and DEL: the
        # message shows them as kudel-convert shows names, in caret notation.
        name = b"/nonexistent/x\xc2\x9b31mred\x1b]0;title\x07\x7f.dic"
        for program, args in ((KUDEL_BIN, [name]), (KUDEL_CONVERT, ["-d", name, "-"])):
            with self.subTest(program=os.path.basename(program)):
                run = subprocess.run([program.encode()] + [a if isinstance(a, bytes) else a.encode() for a in args],
                                     capture_output=True, stdin=subprocess.DEVNULL)
                self.assertNotEqual(run.returncode, 0)
                self.assertIn(b"/nonexistent/x^[[31mred^[]0;title^G^?.dic", run.stderr)
                for raw in (b"\xc2\x9b", b"\x1b", b"\x07", b"\x7f"):
                    self.assertNotIn(raw, run.stderr)

    def test_short_options_and_versions(self):
        for program, args, expected in [
            (KUDEL_BIN, ["-h"], "usage: kudel [DICTIONARY] [/S=N]"),
            (KUDEL_BIN, ["-V"], "kudel 1.41"),
            (KUDEL_CONVERT, ["--version"], "kudel-convert 1.41"),
            (KUDEL_CONVERT, ["-V"], "kudel-convert 1.41"),
        ]:
            with self.subTest(args=args):
                run = subprocess.run([program] + args, capture_output=True, text=True, stdin=subprocess.DEVNULL)
                self.assertEqual(run.returncode, 0)
                self.assertTrue(run.stdout.startswith(expected), run.stdout)
        help_text = subprocess.run([KUDEL_BIN, "--help"], capture_output=True, text=True).stdout
        self.assertIn("0 to 75 (the default is 70)", help_text)
        self.assertIn("76 doubles", help_text)


class CountdownTest(KudelTestCase):
    def test_the_countdown_of_a_large_document_after_the_help_document(self):
        # The help document, viewed last, has far fewer lines than the
        # document: the countdown counts the document's own.
        lines = 1840000
        data = to_sjis("今日はとても良い天気ですね。") + b"\r\n"
        s = self.start(files={"BIG.TXT": data * lines})
        s.wait_main_menu()
        s.keys("F3")
        s.wait_for("BIG.TXT")
        s.keys("Right", "Enter")
        s.wait_for("今日はとても良い天気ですね。", timeout=60)
        s.keys("F8")
        s.wait_until(lambda r: "今日はとても良い天気ですね。" not in r[1], what="the help document")
        s.settle()
        s.keys("q")
        s.settle()
        s.keys("F4")
        seen = []
        deadline = time.time() + 120
        while time.time() < deadline:
            rows = s.screen()
            row = rows[11] if len(rows) > 11 else ""
            if "只今変換作業中" in row:
                seen.append(row)
            elif seen or os.path.exists(os.path.join(s.dir, "BIG.KDL")):
                break
            time.sleep(0.02)
        self.assertTrue(seen, "the countdown was never seen")
        for row in seen:
            text = row.split("ちょー。", 1)[1]
            # A blank, a field of 7 columns, " 行" and the box's border.
            self.assertRegex(text, r"^ [ 0-9]{7} 行( |$)")
            number = int(text.split("行")[0])
            self.assertGreaterEqual(number, 0)
            self.assertLessEqual(number, lines)
        wait_file(s, "BIG.KDL")
        self.assertEqual(s.file("BIG.KDL").count(b"\r\n"), lines)
        self.assertEqual(s.quit(("q",)), 0)


class SelectorPathTest(KudelTestCase):
    def test_a_directory_too_deep_gets_a_drive_of_its_own(self):
        files = {"EARLIER.TXT": document(["前の文書です。"])}
        deep = "D"
        s = self.start(files=files, as_nobody=True)
        # The DOS path of the pane's directory, then directories until the
        # next one no longer fits in 64 bytes.
        s.wait_main_menu()
        start_dir = status(s.screen())[0].split("<NONAME>")[0]
        levels = []
        dos = start_dir + "D\\"
        os.makedirs(os.path.join(s.dir, "D"))
        while len(dos) + 9 <= 64:
            deep += "/DDDDDDDD"
            dos += "DDDDDDDD\\"
            levels.append(deep)
            os.makedirs(os.path.join(s.dir, deep))
        os.makedirs(os.path.join(s.dir, deep, "DEEPNAME"))
        with open(os.path.join(s.dir, deep, "DEEPNAME", "INSIDE.TXT"), "wb") as f:
            f.write(document(["奥の文書です。"]))
        if s.as_other:
            for root, dirs, names in os.walk(s.dir):
                for n in dirs + names:
                    os.chown(os.path.join(root, n), 65534, 65534)
        s.keys("F3")
        s.wait_for("EARLIER.TXT")
        s.keys("Right", "Enter")  # D\
        for level in range(len(levels) + 1):
            s.wait_until(lambda r: r[2].startswith(" ..\\             D") and "EARLIER" not in r[2],
                         what="level %d" % level)
            s.keys("Right", "Enter")
        # DEEPNAME would pass 64 bytes: it is the root of drive E:.
        rows = s.wait_for("INSIDE.TXT")
        self.assertTrue(status(rows)[0].startswith("E:\\"), status(rows)[0])
        self.assertNotIn("パス名が64バイト", "".join(rows))
        s.keys("Right", "Enter")
        s.wait_for("奥の文書です。")
        self.assertTrue(status(s.screen())[0].startswith("E:\\INSIDE.TXT"))
        s.keys("F4")
        wait_file(s, "INSIDE.KDL")
        s.keys("q")
        # The next F3 lists the deep directory again, not the start directory.
        s.keys("F3")
        rows = s.wait_for("INSIDE.TXT")
        self.assertTrue(status(rows)[0].startswith("E:\\"))
        # ..\ at its root leads back up.
        s.keys("Enter")
        rows = s.wait_for("DEEPNAME\\")
        self.assertFalse(status(rows)[0].startswith("E:\\"))
        s.keys("Escape")
        self.assertEqual(s.quit(), 0)
        self.assertEqual(sorted(os.listdir(s.dir)), ["D", "EARLIER.TXT", "INSIDE.KDL"])

    def test_a_failed_open_leaves_nothing_of_a_longer_name(self):
        s = self.start(files={"A.TXT": document(["すぐ消える。"])})
        rows = s.wait_main_menu()
        start_dir = status(rows)[0].split("<NONAME>")[0]
        s.keys("F3")
        s.wait_for("A.TXT")
        os.remove(os.path.join(s.dir, "A.TXT"))
        s.keys("Right", "Enter")
        rows = s.wait_for("文書ファイルがあらせんに。")
        path, line = status(rows)
        self.assertEqual(path.split("NAGOYA")[0].rstrip(), start_dir + "A.TXT")
        self.assertNotIn("ME>", line)
        self.assertEqual(s.quit(), 0)

    def test_a_path_typed_with_slashes_goes_up_by_its_parts(self):
        files = {"SUB/INNER/IN.TXT": document(["奥です。"]), "SUB/S.TXT": document(["中です。"]),
                 "TOP.TXT": document(["上です。"])}
        s = self.start(files=files)
        s.wait_main_menu()
        s.keys("F7")
        s.wait_for("新しいパス名：")
        s.type("SUB/INNER")
        s.keys("Enter")
        rows = s.wait_for("IN.TXT")
        self.assertIn("SUB\\INNER\\", rows[23])
        s.keys("Enter")  # "..\"
        rows = s.wait_for("S.TXT")
        self.assertIn("INNER\\", rows[2])
        self.assertFalse(any("TOP.TXT" in r for r in rows), "went to the start directory")
        s.keys("Escape")
        self.assertEqual(s.quit(), 0)


if __name__ == "__main__":
    unittest.main()

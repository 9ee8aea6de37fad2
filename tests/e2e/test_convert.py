"""The conversion in a real terminal: choose a document, F4, the converted
file and the viewer on it; ESC during a long conversion; a missing
dictionary; and the batch converter kudel-convert in pipes."""

import os
import subprocess
import unittest

from kudel_e2e import BUNDLED, KUDEL_CONVERT, KUDEL_DATA, KudelTestCase, TempDirTest, document, from_sjis, to_sjis


# Japanese text without ambiguous-width characters, so that the pane's rows
# read exactly as the lines of the converted file.
SENTENCES = [
    "今日はとても良い天気ですね。",
    "駅まで自転車で行かなければならない。",
    "疲れたので、少し休んでください。",
    "明日は雨が降るでしょう。",
    "そんなことは分からない。",
]


def convert(data, dictionary=BUNDLED, *args):
    run = subprocess.run([KUDEL_CONVERT, "-d", dictionary, *args], input=data, capture_output=True, check=True)
    return run.stdout


def convert_on_one_thread(data, dictionary=BUNDLED):
    run = subprocess.run([KUDEL_CONVERT, "-d", dictionary], input=data, capture_output=True, check=True,
                         env=dict(os.environ, KUDEL_THREADS="1"))
    return run.stdout


def show_closing_lines(s, timeout=10.0):
    """Once the stopped conversion is in the viewer: its last page and one
    line up, where its closing line stands (the text before it is one long
    line, shown whole)."""
    s.wait_until(lambda rows: os.path.exists(os.path.join(s.dir, "LONG.KDL")), timeout=timeout, what="LONG.KDL")
    s.keys("Tab", "8")
    s.wait_for("#ERROR9:変換処理中止", timeout=timeout)


class ConvertInTheProgramTest(KudelTestCase):
    def choose(self, s, name):
        s.wait_for("を読みゃーせ")
        s.keys("F3")
        s.wait_for(name)
        s.keys("Right", "Enter")  # "..\" comes first

    def test_f4_converts_the_chosen_document_with_the_bundled_dictionary(self):
        data = document(SENTENCES * 6)
        s = self.start(files={"BUNSHO.TXT": data})
        self.choose(s, "BUNSHO.TXT")
        s.wait_for("今日は")
        s.keys("F4")
        expected = convert(data)
        first = from_sjis(expected).split("\r\n")[0]
        self.assertNotEqual(first, SENTENCES[0])
        rows = s.wait_for(first)
        self.assertEqual(s.file("BUNSHO.KDL"), expected)
        self.assertFalse(os.path.exists(os.path.join(s.dir, "KUDELJR.$$$")))
        lines = from_sjis(expected).split("\r\n")
        self.assertEqual([r.rstrip() for r in rows[1:23]], lines[:22])
        self.assertEqual(s.quit(("q",)), 0)
        self.assertTerminalRestored(s)

    def test_escape_stops_a_long_conversion(self):
        # Every position walks 250 bytes down the one long key before it
        # fails, so the conversion takes a while.
        key = b"A" * 250 + b"B"
        data = b"A" * (4 << 20)
        s = self.start(files={"NAGOYA.DIC": key + b";x\r\n", "LONG.TXT": data})
        self.choose(s, "LONG.TXT")
        s.wait_for("AAAA")
        s.keys("F4")
        s.wait_for("只今変換作業中だでちょっと待っとってちょー。")
        s.keys("Escape")
        show_closing_lines(s)
        out = s.file("LONG.KDL")
        self.assertTrue(out.endswith(b" \r\n" + to_sjis("#ERROR9:変換処理中止") + b"\r\n"))
        self.assertLess(len(out), len(data))
        self.assertEqual(out[:-len(b" \r\n" + to_sjis("#ERROR9:変換処理中止") + b"\r\n")].strip(b"A"), b"")

    def test_a_large_document_is_converted_in_pieces(self):
        # 6 MB: cut into pieces on several threads; the file holds the bytes
        # of a conversion on one thread.
        data = document(SENTENCES * 40000)
        s = self.start(files={"BIG.TXT": data})
        self.choose(s, "BIG.TXT")
        s.wait_for("今日は", timeout=30)
        s.keys("F4")
        expected = convert_on_one_thread(data)
        s.wait_for(from_sjis(expected).split("\r\n")[0], timeout=60)
        self.assertEqual(s.file("BIG.KDL"), expected)
        self.assertFalse(os.path.exists(os.path.join(s.dir, "KUDELJR.$$$")))
        self.assertEqual(s.quit(("q",)), 0)

    def test_escape_stops_a_conversion_in_pieces(self):
        # Each run of A ends in a blank, where the text may be cut, and each
        # position walks down the long key to the blank: a conversion in
        # pieces that takes a while. ESC stops it where a piece begins.
        key = b"A" * 250 + b"B"
        data = (b"A" * 249 + b" ") * ((16 << 20) // 250)
        s = self.start(files={"NAGOYA.DIC": key + b";x\r\n", "LONG.TXT": data})
        self.choose(s, "LONG.TXT")
        s.wait_for("AAAA", timeout=30)
        s.keys("F4")
        s.wait_for("只今変換作業中だでちょっと待っとってちょー。")
        s.keys("Escape")
        show_closing_lines(s, timeout=60)
        out = s.file("LONG.KDL")
        closing = b" \r\n" + to_sjis("#ERROR9:変換処理中止") + b"\r\n"
        self.assertTrue(out.endswith(closing))
        written = out[:-len(closing)]
        self.assertLess(len(written), len(data))
        self.assertEqual(written, data[:len(written)])  # nothing matches: the text as it was
        self.assertTrue(written == b"" or written.endswith(b" "), "stopped inside a piece")
        self.assertEqual(s.quit(("q",)), 0)

    def test_missing_dictionary(self):
        data = document(SENTENCES)
        s = self.start(args=["NONE"], files={"BUNSHO.TXT": data})
        self.choose(s, "BUNSHO.TXT")
        s.wait_for("今日は")
        s.keys("F4")
        s.wait_for("辞書ファイルがあらせんに。")
        s.keys("Enter")
        s.wait_for("#ERROR8:")
        self.assertEqual(s.file("BUNSHO.KDL"), to_sjis(" #ERROR8:辞書ファイルが見つかりません。[NONE.DIC]"))


class KudelConvertTest(TempDirTest):
    tmp_prefix = "kudel-convert-"

    def setUp(self):
        if not os.path.exists(KUDEL_CONVERT):
            self.fail("no kudel-convert at %s" % KUDEL_CONVERT)
        super().setUp()

    def test_pipe_and_files_give_the_same_bytes(self):
        dic = self.path("T.DIC", to_sjis("とても;でら\r\nです;だがや\r\n"))
        data = to_sjis("とてもいいです。\r\nです") + b"\x82"
        piped = subprocess.run("cat | '%s' -d '%s' | cat" % (KUDEL_CONVERT, dic), shell=True, input=data,
                               capture_output=True, check=True).stdout
        self.assertEqual(piped, to_sjis("でらいいだがや。\r\nだがや") + b"\x82")
        a = self.path("A.TXT", data)
        b = self.path("B.TXT", to_sjis("とても"))
        both = subprocess.run([KUDEL_CONVERT, "-d", dic, a, b], capture_output=True, check=True).stdout
        self.assertEqual(both, piped + to_sjis("でら"))

    def test_utf8_documents_keep_characters_without_a_shift_jis_form(self):
        dic = self.path("T.DIC", to_sjis("です;だがや\r\nとても;でら\r\n"))
        text = "とても😀です。\u00a0です\n".encode("utf-8") + b"\xff end"
        out = subprocess.run([KUDEL_CONVERT, "-d", dic, "--utf8"], input=text, capture_output=True, check=True).stdout
        self.assertEqual(out, "でら😀だがや。\u00a0だがや\n".encode("utf-8") + b"\xff end")

    def test_bundled_dictionary_is_found_from_any_directory(self):
        data = document(SENTENCES)
        env = dict(os.environ, KUDEL_DATA_DIR=KUDEL_DATA, PATH="/usr/bin:/bin")
        out = subprocess.run([KUDEL_CONVERT], input=data, capture_output=True, check=True, cwd=self.tmp.name,
                             env=env).stdout
        self.assertEqual(out, convert(data))

    def test_errors_go_to_standard_error_with_a_failing_status(self):
        dic = self.path("T.DIC", b"A;B\r\n")
        cases = [
            ([KUDEL_CONVERT, "-d", self.path("NONE.DIC")], "NONE.DIC"),
            ([KUDEL_CONVERT, "-d", dic, self.path("NONE.TXT")], "NONE.TXT"),
            ([KUDEL_CONVERT, "-d", dic, self.tmp.name], "read error"),
            ([KUDEL_CONVERT, "--bogus"], "unknown option"),
        ]
        for argv, message in cases:
            with self.subTest(argv=argv[1:]):
                run = subprocess.run(argv, input=b"", capture_output=True)
                self.assertNotEqual(run.returncode, 0)
                self.assertIn(message, run.stderr.decode())

    def test_a_closed_pipe_ends_the_run_quietly(self):
        dic = self.path("T.DIC", b"A;B\r\n")
        big = self.path("BIG.TXT", b"A" * (8 << 20))
        run = subprocess.run("'%s' -d '%s' '%s' | head -c 10 >/dev/null; echo \"status ${PIPESTATUS[0]}\""
                             % (KUDEL_CONVERT, dic, big), shell=True, executable="/bin/bash",
                             capture_output=True)
        # As other filters end when their reader has gone: no message, 141.
        self.assertEqual(run.stderr.decode(), "")
        self.assertIn("status 141", run.stdout.decode())
        # The same for the explanation.
        lines = self.path("LINES.TXT", b"AAAA\r\n" * 200000)
        run = subprocess.run("'%s' -d '%s' --explain '%s' | head -n 2 >/dev/null; echo \"status ${PIPESTATUS[0]}\""
                             % (KUDEL_CONVERT, dic, lines), shell=True, executable="/bin/bash",
                             capture_output=True)
        self.assertEqual(run.stderr.decode(), "")
        self.assertIn("status 141", run.stdout.decode())

    def test_help(self):
        run = subprocess.run([KUDEL_CONVERT, "-h"], capture_output=True, check=True)
        self.assertIn("usage: kudel-convert", run.stdout.decode())


if __name__ == "__main__":
    unittest.main()

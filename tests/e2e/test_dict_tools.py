"""The dictionary authors' tools from the command line: kudel-convert
--explain and kudel-dict lint, on small dictionaries, on the bundled one
and on the demo documents."""

import os
import re
import subprocess
import unittest

from kudel_e2e import KUDEL_BIN, KUDEL_DATA, TempDirTest, to_sjis

TOOLS = os.path.join(os.path.dirname(KUDEL_BIN), "tools")
KUDEL_CONVERT = os.path.join(TOOLS, "kudel-convert", "kudel-convert")
KUDEL_DICT = os.path.join(TOOLS, "kudel-dict", "kudel-dict")
BUNDLED = os.path.join(KUDEL_DATA, "NAGOYA.DIC")
SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "data")
BUNDLED_UTF8 = os.path.join(SOURCE, "NAGOYA.DIC.utf8")
DEMOS = sorted(os.path.join(SOURCE, "demo", n) for n in os.listdir(os.path.join(SOURCE, "demo"))
               if n.endswith(".utf8"))


def run(argv, data=b""):
    return subprocess.run(argv, input=data, capture_output=True)


class ToolsTest(TempDirTest):
    tmp_prefix = "kudel-dict-"
    shared = True  # the tests also run unprivileged

    def setUp(self):
        for tool in (KUDEL_CONVERT, KUDEL_DICT):
            if not os.path.exists(tool):
                self.fail("no %s" % tool)
        super().setUp()


class ExplainTest(ToolsTest):
    def test_each_line_with_its_conversion_and_the_entries_that_fired(self):
        text = "宿題もしなければならないのに、すぐに眠ってしまうので困っています。\n車で来ないでください。\n"
        out = run([KUDEL_CONVERT, "-d", BUNDLED, "--utf8", "--explain"], text.encode()).stdout.decode()
        lines = out.splitlines()
        self.assertEqual(lines[0], "1: 宿題もしなければならないのに、すぐに眠ってしまうので困っています。")
        self.assertEqual(lines[1], "   > しゅくでゃーもせにゃーかんのに、ちゃっと眠ってまうので困っとります。")
        self.assertRegex(out, r"\n     4: しなければならない -> せにゃーかん  \[NAGOYA.DIC:\d+\]\n")
        self.assertIn("2: 車で来ないでください。\n   > 車で来んでちょーでゃー。\n", out)

    def test_the_conversion_lines_are_what_kudel_convert_writes(self):
        for demo in DEMOS:
            with self.subTest(demo=os.path.basename(demo)):
                with open(demo, "rb") as f:
                    text = f.read()
                converted = run([KUDEL_CONVERT, "-d", BUNDLED, "--utf8"], text).stdout.decode()
                out = run([KUDEL_CONVERT, "-d", BUNDLED, "--utf8", "--explain", demo]).stdout.decode()
                shown = []
                for line in out.split("\n"):
                    m = re.match(r"^ *\d+: (.*)$", line)
                    if m:
                        original = m.group(1)
                    elif re.match(r"^ += ", line):
                        shown.append(original)
                    elif re.match(r"^ +> ", line):
                        shown.append(line.split("> ", 1)[1])
                self.assertEqual(shown, converted.rstrip("\n").split("\n"))

    def test_a_shift_jis_document_explained_in_utf8_with_control_bytes_shown(self):
        dic = self.path("T.DIC", to_sjis("です;だがね\r\n"))
        out = run([KUDEL_CONVERT, "-d", dic, "--explain"], to_sjis("\x1b[2Jです") + b"\r\n").stdout
        self.assertEqual(out, "1: ^[[2Jです\n   > ^[[2Jだがね\n     5: です -> だがね  [T.DIC:1]\n".encode())

    def test_help_and_a_missing_file(self):
        self.assertIn("--explain", run([KUDEL_CONVERT, "-h"]).stdout.decode())
        dic = self.path("T.DIC", b"A;B\r\n")
        r = run([KUDEL_CONVERT, "-d", dic, "--explain", os.path.join(self.tmp.name, "NONE.TXT")])
        self.assertNotEqual(r.returncode, 0)
        self.assertIn("NONE.TXT", r.stderr.decode())


class LintTest(ToolsTest):
    def test_a_clean_dictionary_passes(self):
        dic = self.path("OK.DIC", to_sjis("です。;だがね。\r\nとても;でら\r\n"))
        r = run([KUDEL_DICT, "lint", dic])
        self.assertEqual(r.returncode, 0, r.stdout.decode())
        self.assertIn("== The dictionary file: 0 problems", r.stdout.decode())

    def test_problems_are_named_by_file_and_line(self):
        dic = self.path("BAD.DIC", to_sjis("とても;でら\r\nとても;どえりゃー\r\nだ;だがね\r\n\tx;y\r\n") +
                        b"A;" + b"x" * 300 + b"\r\n")
        r = run([KUDEL_DICT, "lint", dic])
        self.assertEqual(r.returncode, 1)
        out = r.stdout.decode()
        self.assertIn('BAD.DIC:1: the key "とても" is on line 2 too, which wins', out)
        self.assertIn('BAD.DIC:3: the replacement "だがね" holds its own key "だ"', out)
        self.assertIn("BAD.DIC:4: the key \"^Ix\" holds a control byte", out)
        self.assertIn("BAD.DIC:5: the line has 302 bytes", out)
        self.assertIn('BAD.DIC:3: "だ" -> "だがね"', out)  # a short key, for review

    def test_the_bundled_dictionary_on_the_demo_documents(self):
        out = run([KUDEL_DICT, "lint", BUNDLED_UTF8] + DEMOS).stdout.decode()
        self.assertIn("== The corpus: %d files" % len(DEMOS), out)
        fired = re.search(r"== Entries that fired, in the order of their lines: (\d+)", out)
        self.assertGreater(int(fired.group(1)), 20)

    def test_firings_inside_words_come_first(self):
        if "MeCab with" not in run([KUDEL_DICT, "-h"]).stdout.decode():
            self.skipTest("kudel-dict was built without MeCab")
        # (興味深い is a word of the generated dictionary's lexicon, so 深い no
        # longer fires inside it; 少し still begins inside もう少し.)
        corpus = self.path("C.TXT", "もう少し待つ。\n雨が降っている。\n".encode())
        out = run([KUDEL_DICT, "lint", BUNDLED_UTF8, corpus]).stdout.decode()
        inside = out.split("== Entries that fired inside a word")[1].split("\n== ")[0]
        self.assertIn('"少し" -> "ちょこっと": 1 firing, 1 inside a word', inside)
        self.assertIn("  ! C.TXT:1: もう[少し]待つ。   (begins inside a word)", inside)
        self.assertNotIn("ている", inside)

    def test_files_from_a_pipe(self):
        # The dictionary or the corpus on standard input, as - or as a pipe
        # named by the shell (/dev/stdin): read to its end like a file.
        with open(BUNDLED_UTF8, "rb") as f:
            dictionary = f.read()
        corpus = self.path("C.TXT", "もう駄目です。\n".encode())
        cases = [
            (["-"], dictionary, "kudel-dict lint: standard input, "),
            (["/dev/stdin"], dictionary, "kudel-dict lint: stdin, "),
            ([BUNDLED_UTF8, "-"], "もう駄目です。\n".encode(), "standard input:1: もう[駄目です。]"),
            ([BUNDLED_UTF8, corpus, "/dev/stdin"], "もう駄目です。\n".encode(), "stdin:1: もう[駄目です。]"),
        ]
        for files, data, expected in cases:
            with self.subTest(files=files):
                r = run([KUDEL_DICT, "lint", "--no-words"] + files, data)
                self.assertEqual(r.returncode, 0, r.stderr.decode())
                self.assertIn(expected, r.stdout.decode())
                self.assertIn("== The dictionary file: 0 problems", r.stdout.decode())

    def test_usage_errors(self):
        cases = [
            ([KUDEL_DICT], 2, "usage: kudel-dict lint"),
            ([KUDEL_DICT, "lint"], 2, "needs a dictionary"),
            ([KUDEL_DICT, "lint", os.path.join(self.tmp.name, "NONE.DIC")], 2, "NONE.DIC"),
            ([KUDEL_DICT, "lint", self.tmp.name], 2, "is a directory"),
            ([KUDEL_DICT, "lint", "--bogus", "x"], 2, "unknown option"),
            ([KUDEL_DICT, "lint", "-", "-"], 2, "standard input (-) can be read only once"),
            ([KUDEL_DICT, "tidy"], 2, "unknown command"),
        ]
        for argv, status, message in cases:
            with self.subTest(argv=argv[1:]):
                r = run(argv)
                self.assertEqual(r.returncode, status)
                self.assertIn(message, r.stderr.decode())
        self.assertIn("usage: kudel-dict lint", run([KUDEL_DICT, "-h"]).stdout.decode())


if __name__ == "__main__":
    unittest.main()

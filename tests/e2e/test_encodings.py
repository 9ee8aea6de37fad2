"""Documents as users have them: UTF-8 with a stray byte, Japanese only far
into a file, EUC-JP, ISO-2022-JP and UTF-16 with its byte order mark. The
selector lists them, the viewer shows them, F4 writes the converted file in
the document's own encoding and line ends, and kudel-convert writes the same
bytes; an encoding can be forced in both."""

import os
import subprocess
import unittest

from kudel_e2e import BUNDLED, KUDEL_CONVERT, KudelTestCase

SENTENCES = [
    "車で来ないでください。",
    "今日はとても良い天気ですね。",
    "疲れたので、少し休んでください。",
]
# What the bundled dictionary makes of them (the first line is enough to
# know the conversion happened).
CONVERTED_FIRST = "車で来んでちょーでゃー。"


def kudel_convert(data, *args, check=True):
    return subprocess.run([KUDEL_CONVERT, "-d", BUNDLED, *args], input=data, capture_output=True, check=check)


def text_of(lines, end="\n"):
    return "".join(line + end for line in lines)


# name, the file's bytes, what the status line shows, how the converted
# file decodes (Python's codec; errors kept as surrogates for a stray byte).
DOCUMENTS = [
    ("UTF-8 with one stray byte", SENTENCES[0].encode() + b"\xff\n" + text_of(SENTENCES[1:]).encode(),
     "UTF-8 LF", "utf-8"),
    ("EUC-JP", text_of(SENTENCES).encode("euc_jp"), "EUC-JP LF", "euc_jp"),
    ("ISO-2022-JP, CR LF", text_of(SENTENCES, "\r\n").encode("iso2022_jp"), "JIS CRLF", "iso2022_jp"),
    ("UTF-16 with its byte order mark", text_of(SENTENCES).encode("utf-16"), "UTF-16LE LF", "utf-16"),
]


class ProgramEncodingsTest(KudelTestCase):
    def choose(self, s, name):
        s.wait_for("を読みゃーせ")
        s.keys("F3")
        s.wait_for(name)
        s.keys("Right", "Enter")  # "..\" comes first

    def test_each_encoding_is_shown_and_converted_into_its_own_encoding(self):
        for what, data, form, codec in DOCUMENTS:
            with self.subTest(document=what):
                s = self.start(files={"MEMO.TXT": data})
                self.choose(s, "MEMO.TXT")
                rows = s.wait_for(SENTENCES[1])
                self.assertIn(form, rows[23], "the status line names the file's form")
                self.assertTrue(any(r.startswith(SENTENCES[0][:5]) for r in rows), "\n".join(rows))
                s.keys("F4")
                s.wait_for(CONVERTED_FIRST)
                converted = s.file("MEMO.KDL")
                # The bytes kudel-convert writes, in the document's encoding.
                self.assertEqual(converted, kudel_convert(data).stdout)
                text = converted.decode(codec, errors="surrogateescape")
                self.assertEqual(text.split("\n")[0].rstrip("\r").replace("\udcff", ""), CONVERTED_FIRST)
                self.assertEqual(text.count("\r\n"), 3 if "CR LF" in what else 0)
                if "stray" in what:
                    self.assertIn(b"\xff\n", converted, "the stray byte stays in place")
                self.assertEqual(s.quit(("q",)), 0)
                s.close()

    def test_japanese_only_far_into_a_utf8_file_is_still_utf8(self):
        data = ("%070000d\n" % 0).encode() + text_of(SENTENCES).encode()
        s = self.start(files={"LONG.TXT": data})
        self.choose(s, "LONG.TXT")
        s.wait_for("UTF-8 LF")
        s.keys("F4")
        # "UTF-8 LF" is on the screen before the conversion too: wait for
        # the converted file to hold its second line.
        path = os.path.join(s.dir, "LONG.KDL")
        s.wait_until(
            lambda rows: os.path.exists(path) and s.file("LONG.KDL").count(b"\n") >= 2, what="LONG.KDL written"
        )
        s.wait_for("UTF-8 LF")
        self.assertEqual(s.file("LONG.KDL").split(b"\n")[1].decode(), CONVERTED_FIRST)
        self.assertEqual(s.quit(("q",)), 0)

    def test_a_forced_encoding_reads_what_the_rule_would_not(self):
        # Too short for the rule to take it as EUC-JP (one stray byte, two
        # characters): read as Shift-JIS unless forced.
        data = "来て".encode("euc_jp") + b"\xff\n"
        for how, args, env in (("KUDEL_ENCODING", (), {"KUDEL_ENCODING": "euc-jp"}),
                               ("--encoding", ("--encoding", "EUC-JP"), {})):
            with self.subTest(how=how):
                s = self.start(args=args, files={"EUC.TXT": data}, env=env)
                self.choose(s, "EUC.TXT")
                rows = s.wait_for("来て〓")
                self.assertIn("EUC-JP LF", rows[23])
                self.assertEqual(s.quit(("q",)), 0)
                s.close()

    def test_an_unknown_encoding_is_refused_before_the_screen_is_taken(self):
        s = self.start(args=("--encoding", "latin1"))
        self.assertEqual(s.exit_status(), 2)
        self.assertTrue(any('unknown encoding "latin1"' in r for r in s.screen()))
        self.assertTerminalRestored(s)


class KudelConvertEncodingsTest(unittest.TestCase):
    def test_japanese_after_64_kib_of_ascii_is_converted(self):
        out = subprocess.run("printf '%%070000d\\n来てください\\n' 0 | %s -d %s | tail -1" % (KUDEL_CONVERT, BUNDLED),
                             shell=True, capture_output=True, check=True).stdout
        self.assertEqual(out.decode(), "来てちょーでゃー\n")

    def test_each_encoding_is_written_back_in_itself(self):
        expected = kudel_convert(text_of(SENTENCES).encode()).stdout.decode()
        self.assertTrue(expected.startswith(CONVERTED_FIRST))
        for what, data, _form, codec in DOCUMENTS:
            with self.subTest(document=what):
                for source in ("file", "pipe"):
                    if source == "file":
                        path = os.path.join(self.tmp, "doc.txt")
                        with open(path, "wb") as f:
                            f.write(data)
                        result = kudel_convert(b"", path)
                    else:
                        result = kudel_convert(data)
                    self.assertEqual(result.returncode, 0)
                    text = result.stdout.decode(codec, errors="surrogateescape").replace("\udcff", "")
                    self.assertEqual(text.replace("\r\n", "\n"), expected, source)

    def test_forced_encodings(self):
        data = "来てください".encode("euc_jp") + b"\xff\n"
        self.assertEqual(kudel_convert(data).stdout, data)  # by the rule Shift-JIS: as it is
        forced = kudel_convert(data, "--encoding", "euc-jp").stdout
        self.assertEqual(forced, "来てちょーでゃー".encode("euc_jp") + b"\xff\n")
        self.assertEqual(kudel_convert(data, "--encoding=eucjp").stdout, forced)
        bad = kudel_convert(data, "--encoding", "latin1", check=False)
        self.assertEqual(bad.returncode, 2)
        self.assertEqual(bad.stderr.decode().splitlines(),
                         ["kudel-convert: unknown encoding latin1 (one of utf-8, shift-jis, euc-jp, iso-2022-jp, "
                          "utf-16, utf-16le, utf-16be)", "Try 'kudel-convert --help' for more information."])

    def test_forced_utf16_keeps_the_byte_order_of_its_mark(self):
        data = text_of(SENTENCES).encode("utf-16-be")
        out = kudel_convert(b"\xfe\xff" + data, "--encoding", "utf-16").stdout
        self.assertEqual(out[:2], b"\xfe\xff")
        self.assertTrue(out[2:].decode("utf-16-be").startswith(CONVERTED_FIRST))

    def test_standard_input_read_from_before_is_decided_on_what_is_left(self):
        # Standard input is a file that a caller has read 200,000 bytes of
        # (Shift-JIS): what is left (70,000 bytes of ASCII, then UTF-8 with a
        # stray byte) decides.
        path = os.path.join(self.tmp, "doc.txt")
        before = "あいうえお\n".encode("cp932") * 20000
        rest = b"a" * 70000 + b"\n" + SENTENCES[0].encode() + b"\xff\n"
        with open(path, "wb") as f:
            f.write(before + rest)
        with open(path, "rb") as f:
            os.lseek(f.fileno(), len(before), os.SEEK_SET)
            out = subprocess.run([KUDEL_CONVERT, "-d", BUNDLED], stdin=f, capture_output=True, check=True).stdout
        self.assertEqual(out.split(b"\n")[1], CONVERTED_FIRST.encode() + b"\xff")

    def test_a_dictionary_in_each_encoding(self):
        for codec in ("utf-8", "euc_jp", "iso2022_jp", "utf-16", "cp932"):
            with self.subTest(dictionary=codec):
                path = os.path.join(self.tmp, "d.dic")
                with open(path, "wb") as f:
                    f.write("ください;ちょ\n".encode(codec))
                r = subprocess.run([KUDEL_CONVERT, "-d", path], input="来てください\n".encode(), capture_output=True)
                self.assertEqual((r.returncode, r.stdout), (0, "来てちょ\n".encode()), r.stderr)

    def test_kudel_dict_lint_reads_each_encoding(self):
        kudel_dict = os.path.join(os.path.dirname(KUDEL_CONVERT), "..", "kudel-dict", "kudel-dict")
        dictionary = "ないで;んで\nください;ちょーでゃー\n"
        reports = []
        for codec in ("utf-8", "euc_jp", "iso2022_jp", "utf-16"):
            for name, text in (("d.dic", dictionary), ("c.txt", text_of(SENTENCES))):
                with open(os.path.join(self.tmp, name), "wb") as f:
                    f.write(text.encode(codec))
            r = subprocess.run([kudel_dict, "lint", "--no-words", "d.dic", "c.txt"], cwd=self.tmp, capture_output=True)
            reports.append((codec, r.returncode, r.stdout.decode()))
        self.assertIn("[ください]", reports[0][2])
        for codec, status, report in reports[1:]:
            self.assertEqual((status, report), reports[0][1:], codec)

    def setUp(self):
        import tempfile
        self.tmp = tempfile.mkdtemp(prefix="kudel-e2e-enc-")

    def tearDown(self):
        import shutil
        shutil.rmtree(self.tmp, ignore_errors=True)


if __name__ == "__main__":
    unittest.main()

"""The files of a Linux user in a real terminal: UTF-8 documents and
dictionaries with LF line ends, Shift-JIS with LF, and lines longer than a
screen can hold, through the selector, the viewer and F4; the converted file
keeps the document's encoding and line ends and holds the bytes that
kudel-convert writes."""

import os
import subprocess
import unittest

from kudel_e2e import BUNDLED, KUDEL_CONVERT, KudelTestCase, from_sjis, to_sjis


# Japanese text without ambiguous-width characters, so that the pane's rows
# read exactly as the lines.
SENTENCES = [
    "今日はとても良い天気ですね。",
    "駅まで自転車で行かなければならない。",
    "疲れたので、少し休んでください。",
    "明日は雨が降るでしょう。",
]
# A line with characters that Shift-JIS does not have: shown as 〓.
OUTSIDE = "絵文字😀と𠮷野家です。"
OUTSIDE_SHOWN = "絵文字〓と〓野家です。"


def kudel_convert(data, *args, dictionary=BUNDLED):
    return subprocess.run([KUDEL_CONVERT, "-d", dictionary, *args], input=data, capture_output=True,
                          check=True).stdout


def pane(rows):
    return [r.rstrip() for r in rows[1:23]]


class HostTextTest(KudelTestCase):
    def choose(self, s, name):
        s.wait_for("を読みゃーせ")
        s.keys("F3")
        rows = s.wait_for(name)
        s.keys("Right", "Enter")  # "..\" comes first
        return rows

    def test_utf8_lf_document_is_listed_shown_and_converted_in_utf8(self):
        data = "\n".join(SENTENCES + [OUTSIDE]).encode("utf-8") + b"\n"
        s = self.start(files={"MEMO.TXT": data})
        self.choose(s, "MEMO.TXT")
        rows = s.wait_for("今日は")
        self.assertEqual(pane(rows)[:6], SENTENCES + [OUTSIDE_SHOWN, "[EOF]"])
        s.keys("F4")
        expected = kudel_convert(data)
        text = expected.decode("utf-8")  # valid UTF-8
        self.assertNotIn(b"\r", expected)
        self.assertIn("😀と𠮷野家", text)
        converted = text.split("\n")
        self.assertNotEqual(converted[0], SENTENCES[0])
        rows = s.wait_for(converted[0])
        self.assertEqual(s.file("MEMO.KDL"), expected)
        shown = [line.replace("😀", "〓").replace("𠮷", "〓") for line in converted[:-1]]
        self.assertEqual(pane(rows)[:len(shown) + 1], shown + ["[EOF]"])
        self.assertEqual(s.quit(("q",)), 0)
        self.assertTerminalRestored(s)

    def test_shift_jis_lf_document_keeps_its_lf_line_ends(self):
        data = b"".join(to_sjis(line) + b"\n" for line in SENTENCES * 3)
        s = self.start(files={"MEMO.TXT": data})
        self.choose(s, "MEMO.TXT")
        rows = s.wait_for("今日は")
        self.assertEqual(pane(rows)[:13], SENTENCES * 3 + ["[EOF]"])
        s.keys("F4")
        expected = kudel_convert(data)
        self.assertNotIn(b"\r", expected)
        self.assertEqual(expected.count(b"\n"), 12)
        converted = from_sjis(expected).split("\n")
        rows = s.wait_for(converted[0])
        self.assertEqual(s.file("MEMO.KDL"), expected)
        self.assertEqual(pane(rows)[:13], converted[:12] + ["[EOF]"])
        self.assertEqual(s.quit(("q",)), 0)

    def test_a_2kb_single_line_is_reachable_to_its_last_byte(self):
        chars = "".join(SENTENCES)
        line = (chars * 40)[:1024]  # 2048 bytes, no line end
        s = self.start(files={"LONG.TXT": to_sjis(line)})
        self.choose(s, "LONG.TXT")
        first = s.wait_for(line[:10])
        s.keys("Space")
        second = s.wait_for("[EOF]")
        # 40 characters a row: 25 full rows, the 26th with the last 24.
        shown = pane(first) + pane(second)
        self.assertEqual("".join(shown[:26]), line)
        self.assertEqual(shown[26], "[EOF]")
        self.assertEqual(s.quit(("q",)), 0)

    def test_utf8_dictionary_with_lf_line_ends(self):
        dictionary = "とても;でら\nです;だがや\n".encode("utf-8")
        data = "とてもいいです。\n".encode("utf-8")
        s = self.start(files={"NAGOYA.DIC": dictionary, "MEMO.TXT": data})
        self.choose(s, "MEMO.TXT")
        s.wait_for("とてもいい")
        s.keys("F4")
        s.wait_for("でらいいだがや。")
        self.assertEqual(s.file("MEMO.KDL"), "でらいいだがや。\n".encode("utf-8"))
        self.assertEqual(s.file("MEMO.KDL"),
                         kudel_convert(data, dictionary=os.path.join(s.dir, "NAGOYA.DIC")))
        self.assertEqual(s.quit(("q",)), 0)

    def test_shift_jis_crlf_document_gives_the_bytes_of_before(self):
        data = b"".join(to_sjis(line) + b"\r\n" for line in SENTENCES)
        s = self.start(files={"BUNSHO.TXT": data})
        self.choose(s, "BUNSHO.TXT")
        s.wait_for("今日は")
        s.keys("F4")
        expected = kudel_convert(data, "--sjis")
        self.assertEqual(expected, kudel_convert(data))
        s.wait_for(from_sjis(expected).split("\r\n")[0])
        self.assertEqual(s.file("BUNSHO.KDL"), expected)
        self.assertEqual(expected.count(b"\r\n"), len(SENTENCES))
        self.assertEqual(s.quit(("q",)), 0)


class KudelConvertEncodingsTest(unittest.TestCase):
    def test_forced_and_detected_encodings(self):
        utf8 = "とても😀です\n".encode("utf-8")
        sjis = to_sjis("とてもです\n")
        self.assertEqual(kudel_convert(utf8), kudel_convert(utf8, "--utf8"))
        self.assertEqual(kudel_convert(sjis), kudel_convert(sjis, "--sjis"))
        # Shift-JIS read as UTF-8 keeps every byte that is not UTF-8 as it is.
        self.assertEqual(kudel_convert(b"\x82\xa0\n", "--utf8"), b"\x82\xa0\n")
        # UTF-8 read as Shift-JIS is taken byte by byte.
        self.assertEqual(kudel_convert(utf8, "--sjis"), kudel_convert(utf8, "--sjis", "--sjis"))


if __name__ == "__main__":
    unittest.main()

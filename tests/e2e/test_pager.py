"""The viewer as a pager in a real terminal: search, go to a line or a
percentage, the last page, where the page is, End, and the marks of what
the dictionary changed in a converted file, checked against
kudel-convert --explain."""

import os
import re
import subprocess
import time
import unicodedata
import unittest

from kudel_e2e import BUNDLED, KUDEL_CONVERT, KudelTestCase, to_sjis


def document(lines, encoding="cp932", end="\r\n"):
    return "".join(line + end for line in lines).encode(encoding)


def numbered(n, marked=()):
    """Lines "0001 ..." of Japanese text; the marked ones say where they are."""
    lines = []
    for i in range(1, n + 1):
        text = "%04d 今日はとても良い天気ですね。" % i
        if i in marked:
            text += " 目印 kudel"
        lines.append(text)
    return lines


def top_number(rows):
    """The number of the line on row 2, or None."""
    m = re.match(r"(\d{4}) ", rows[1])
    return int(m.group(1)) if m else None


def position(rows):
    """The viewer's position on the status line ("1-22/60 36%")."""
    m = re.search(r"(\S+/\d+ \d+%)", rows[23])
    return m.group(1) if m else None


def width(ch):
    return 2 if unicodedata.east_asian_width(ch) in "WF" else 1


def cells(line):
    """One row of capture-pane -e as (character, foreground, background) per
    column (a wide character's second column is "")."""
    out = []
    fg = bg = None
    i = 0
    while i < len(line):
        if line[i] == "\x1b":
            m = re.match(r"\x1b\[([0-9;]*)m", line[i:])
            if not m:
                i += 1
                continue
            params = [int(p) if p else 0 for p in m.group(1).split(";")]
            k = 0
            while k < len(params):
                p = params[k]
                if p == 0:
                    fg = bg = None
                elif 30 <= p <= 37 or 90 <= p <= 97:
                    fg = p
                elif 40 <= p <= 47 or 100 <= p <= 107:
                    bg = p
                elif p == 39:
                    fg = None
                elif p == 49:
                    bg = None
                elif p in (38, 48) and k + 2 < len(params) and params[k + 1] == 5:
                    if p == 38:
                        fg = ("256", params[k + 2])
                    else:
                        bg = ("256", params[k + 2])
                    k += 2
                k += 1
            i += m.end()
            continue
        ch = line[i]
        out.append((ch, fg, bg))
        if width(ch) == 2:
            out.append(("", fg, bg))
        i += 1
    return out


MAGENTA = (35, 95)


def marked_columns(row_cells):
    """The columns (from 0) shown in magenta."""
    return [c for c, (_, fg, _) in enumerate(row_cells) if fg in MAGENTA]


def reverse_columns(row_cells):
    """The columns shown reversed (a light background)."""
    return [c for c, (_, _, bg) in enumerate(row_cells) if bg not in (None, 40)]


def explained(path, dictionary):
    """kudel-convert --explain on a file: per line, the converted text and
    the columns (from 0, in terminal columns) of every replacement in it."""
    out = subprocess.run([KUDEL_CONVERT, "--explain", "-d", dictionary, path], capture_output=True,
                         text=True, check=True).stdout
    lines = []
    current = None
    for raw in out.split("\n"):
        m = re.match(r"^(\d+): (.*)$", raw)
        if m:
            current = {"input": m.group(2), "output": None, "firings": []}
            lines.append(current)
            continue
        m = re.match(r"^   > (.*)$", raw)
        if m and current is not None:
            current["output"] = m.group(1)
            continue
        m = re.match(r"^     (\d+): (.*) -> (.*?)  \[", raw)
        if m and current is not None:
            current["firings"].append((int(m.group(1)), m.group(2), m.group(3)))
    result = []
    for line in lines:
        text = line["input"]
        built = ""
        columns = []
        at = 0
        for column, key, replacement in line["firings"]:
            start = column - 1
            built += text[at:start]
            first = sum(width(ch) for ch in built)
            columns.extend(range(first, first + sum(width(ch) for ch in replacement)))
            built += replacement
            at = start + len(key)
        built += text[at:]
        assert built == (line["output"] if line["output"] is not None else text), (built, line)
        result.append((built, columns, len(line["firings"])))
    return result


class PagerTestCase(KudelTestCase):
    def view(self, files, name, **kwargs):
        s = self.start(files=files, **kwargs)
        s.wait_for("を読みゃーせ")
        s.keys("F3")
        s.wait_for(name)
        # The entries after "..\" in name order; walk to the one wanted.
        entries = sorted(files)
        s.keys(*(["Right"] * (entries.index(name) + 1)), "Enter")
        return s

    def search(self, s, text):
        s.keys("/")
        s.wait_for("探す言葉：")
        s.type(text)
        s.keys("Enter")
        return s.settle()


class SearchTest(PagerTestCase):
    def test_forward_and_back_over_page_ends_and_a_miss(self):
        lines = numbered(120, marked=(10, 47, 48, 110))
        s = self.view({"DOC.TXT": document(lines)}, "DOC.TXT")
        s.wait_for("0001 ")
        rows = self.search(s, "目印")
        self.assertEqual(top_number(rows), 10)
        # Every match on the page reversed: lines 10, 47 and 48 are 38 rows apart,
        # so only line 10's is on this page.
        row = cells(s.screen_escapes().split("\n")[1])
        start = sum(width(ch) for ch in lines[9].split(" 目印")[0]) + 1
        self.assertEqual(reverse_columns(row), list(range(start, start + 4)))
        s.keys("n")
        rows = s.wait_until(lambda r: top_number(r) == 47, what="the next match, pages further on")
        self.assertIn("目印", rows[2], "line 48 below it")
        self.assertEqual(len(reverse_columns(cells(s.screen_escapes().split("\n")[2]))), 4)
        s.keys("n")
        rows = s.wait_until(lambda r: top_number(r) == 48, what="the match on the next line")
        s.keys("n")
        # Line 110 is within the last page: the last page is shown.
        rows = s.wait_until(lambda r: top_number(r) == 100, what="the last page with line 110")
        self.assertEqual(rows[22].rstrip(), "[EOF]")
        s.keys("n")
        rows = s.wait_for("「目印」はこの先にあらせん。")
        self.assertEqual(top_number(rows), 100, "a miss leaves the page")
        s.keys("N")
        rows = s.wait_until(lambda r: top_number(r) == 48, what="back to line 48")
        s.keys("N", "N")
        rows = s.wait_until(lambda r: top_number(r) == 10, what="back to line 10")
        s.keys("N")
        rows = s.wait_for("「目印」はこの前にあらせん。")
        self.assertEqual(top_number(rows), 10)
        self.assertEqual(s.quit(("q",)), 0)
        self.assertTerminalRestored(s)

    def test_match_rules(self):
        # ア is 83 41 and ソ 83 5C in Shift-JIS: "A" and "\" only as second bytes.
        lines = ["0001 アソア", "0002 first", "0003 Kudel", "0004 ＫＵＤＥＬ", "0005 2024年", "0006 ２０２４年",
                 "0007 kudel", "0008 A and \\"]
        lines += ["%04d filler" % i for i in range(9, 60)]
        s = self.view({"RULES.TXT": document(lines)}, "RULES.TXT")
        s.wait_for("0001 ")
        # "A" only at line 8: never the second byte of ア on line 1.
        rows = self.search(s, "A")
        self.assertEqual(top_number(rows), 8)
        s.keys("g")
        rows = self.search(s, "\\")
        self.assertEqual(top_number(rows), 8)
        s.keys("g")
        # Small letters find every case and both widths: lines 3, 4, 7.
        rows = self.search(s, "kudel")
        self.assertEqual(top_number(rows), 3)
        s.keys("n")
        s.wait_until(lambda r: top_number(r) == 4, what="the full-width KUDEL")
        s.keys("n")
        s.wait_until(lambda r: top_number(r) == 7, what="the small kudel")
        s.keys("g")
        # A capital: the case counts (line 3, then the full-width capitals of line 4).
        rows = self.search(s, "KUDEL")
        self.assertEqual(top_number(rows), 4)
        s.keys("g")
        # Full-width digits find half-width ones and the other way round.
        rows = self.search(s, "２０２４")
        self.assertEqual(top_number(rows), 5)
        s.keys("n")
        s.wait_until(lambda r: top_number(r) == 6, what="the full-width digits")
        # The last text is in the field again; Return takes it.
        s.keys("g", "/")
        rows = s.wait_for("探す言葉：２０２４")
        s.keys("Enter")
        s.wait_until(lambda r: top_number(r) == 5, what="the same search again")
        # Escape gives up: the page stays.
        s.keys("/")
        s.wait_for("探す言葉：")
        s.type("filler")
        s.keys("Escape")
        rows = s.settle()
        self.assertEqual(top_number(rows), 5)
        self.assertFalse(any("探す言葉" in r for r in rows))
        self.assertEqual(s.quit(("q",)), 0)


class GoToTest(PagerTestCase):
    def test_lines_and_percentages_beyond_both_ends(self):
        lines = numbered(200)
        s = self.view({"DOC.TXT": document(lines, "utf-8", "\n")}, "DOC.TXT")
        s.wait_for("0001 ")
        cases = [("120", 120), ("0", 1), ("5000", 180), ("50%", 100), ("0%", 1), ("100%", 180), ("999%", 180),
                 ("1", 1), ("180", 180), ("179", 179)]
        for typed, top in cases:
            with self.subTest(typed=typed):
                s.keys(":")
                s.wait_for("行番号か％：")
                s.type(typed)
                s.keys("Enter")
                rows = s.wait_until(lambda r: top_number(r) == top and "行番号" not in "".join(r),
                                    what="line %d at the top" % top)
                if top == 180:
                    self.assertEqual(rows[22].rstrip(), "[EOF]")
        s.keys(":")
        s.wait_for("行番号か％：")
        s.type("x1")
        s.keys("Enter")
        rows = s.wait_for("行番号か 50% のように入れてちょー。")
        self.assertEqual(top_number(rows), 179)
        # G, g and End.
        s.keys("g")
        s.wait_until(lambda r: top_number(r) == 1, what="the first page")
        s.keys("G")
        s.wait_until(lambda r: top_number(r) == 180, what="the last page")
        s.keys("Home")
        s.wait_until(lambda r: top_number(r) == 1, what="the first page")
        s.keys("End")
        rows = s.wait_until(lambda r: top_number(r) == 180, what="End: the last page")
        self.assertEqual(rows[21].rstrip(), lines[-1])
        self.assertEqual(rows[22].rstrip(), "[EOF]")
        # q after End leaves the viewer for the menu, not for the log-out screen.
        s.keys("q")
        rows = s.settle()
        self.assertFalse(any("A>CLS" in r for r in rows))
        self.assertEqual(s.quit(), 0)
        self.assertTerminalRestored(s)


class PositionTest(PagerTestCase):
    def test_first_middle_and_last_page(self):
        lines = numbered(48213 // 100)
        s = self.view({"DOC.TXT": document(lines)}, "DOC.TXT")
        rows = s.wait_for("0001 ")
        self.assertEqual(position(rows), "1-22/482 4%")
        self.assertIn("DOC.TXT", rows[23])
        self.assertTrue(rows[23].rstrip().endswith("NAGOYA.DIC"))
        s.keys(":")
        s.wait_for("行番号か％：")
        s.type("201")
        s.keys("Enter")
        rows = s.wait_until(lambda r: top_number(r) == 201, what="line 201")
        self.assertEqual(position(rows), "201-222/482 46%")
        s.keys("Space")
        rows = s.wait_until(lambda r: top_number(r) == 223, what="the next page")
        self.assertEqual(position(rows), "223-244/482 50%")
        s.keys("End")
        rows = s.wait_until(lambda r: top_number(r) == 462, what="the last page")
        self.assertEqual(position(rows), "462-482/482 100%")
        s.keys("Tab")
        rows = s.wait_until(lambda r: r[1].rstrip() == "[EOF]", what="the end marker's page")
        self.assertEqual(position(rows), "EOF/482 100%")
        # Leaving clears the viewer's part of the status line.
        s.keys("q")
        rows = s.wait_until(lambda r: position(r) is None, what="the position cleared")
        self.assertIn("DOC.TXT", rows[23])
        self.assertTrue(rows[23].rstrip().endswith("NAGOYA.DIC"))
        self.assertEqual(s.quit(), 0)


class SmallTerminalTest(PagerTestCase):
    def test_search_and_position_in_80_by_24(self):
        # 80 x 24 shows rows 2-25: the page from the pane's first row, the
        # status line on its row 23.
        lines = numbered(100, marked=(60,))
        s = self.view({"DOC.TXT": document(lines)}, "DOC.TXT", height=24)
        rows = s.wait_for("0001 ")
        self.assertTrue(rows[0].startswith("0001 "), rows[0])
        self.assertIn("1-22/100 22%", rows[22])
        s.keys("/")
        s.wait_for("探す言葉：")
        s.type("目印")
        s.keys("Enter")
        rows = s.wait_until(lambda r: r[0].startswith("0060 "), what="line 60 at the top")
        self.assertIn("60-81/100 81%", rows[22])
        self.assertEqual(s.quit(("q",)), 0)
        self.assertTerminalRestored(s)


class MarksTest(PagerTestCase):
    LINES = [
        "いらっしゃいませ、お久しぶりです。すみません、さようなら。",
        "ありがとうございます。行ってきます。",
        "今日は何もない行です。",
        "お休みなさい。いらっしゃい。ございました。",
    ]

    def check_marks(self, encoding, end):
        data = document(self.LINES, encoding, end)
        s = self.view({"AISATSU.TXT": data}, "AISATSU.TXT")
        s.wait_for("お久しぶり")
        s.keys("F4")
        s.wait_for("やっとかめ")
        expected = explained(os.path.join(s.dir, "AISATSU.TXT"), BUNDLED)
        total = sum(n for _, _, n in expected)
        self.assertGreaterEqual(total, 9)
        s.keys("c")
        rows = s.wait_for("か所置き換えたがね。")
        self.assertIn("NAGOYA.DICで%dか所置き換えたがね。" % total, "".join(rows))
        # The message covers rows 11 to 13; the marks of the rows above it.
        screen = s.screen_escapes().split("\n")
        for k, (text, columns, _) in enumerate(expected):
            self.assertEqual(rows[1 + k].rstrip(), text)
            self.assertEqual(marked_columns(cells(screen[1 + k])), columns, "line %d" % (k + 1))
        # c again: no marks.
        s.keys("c")
        s.wait_until(lambda r: not any("置き換えた" in x for x in r), what="the marks off")
        screen = s.screen_escapes().split("\n")
        for k in range(len(expected)):
            self.assertEqual(marked_columns(cells(screen[1 + k])), [], "line %d" % (k + 1))
        return s

    def test_marks_of_a_shift_jis_document_against_explain(self):
        s = self.check_marks("cp932", "\r\n")
        self.assertEqual(s.quit(("q",)), 0)

    def test_marks_of_a_utf8_document_against_explain(self):
        s = self.check_marks("utf-8", "\n")
        # The document changed since its conversion: no marks, and why.
        with open(os.path.join(s.dir, "AISATSU.TXT"), "ab") as f:
            f.write("すみません。\n".encode("utf-8"))
        s.keys("c")
        rows = s.wait_for("今の文書と辞書で変換したもんとちがうがね。")
        self.assertEqual(marked_columns(cells(s.screen_escapes().split("\n")[1])), [])
        self.assertEqual(s.quit(("q",)), 0)

    def test_another_dictionary_or_a_document_that_is_no_conversion(self):
        files = {"AISATSU.TXT": document(self.LINES), "MINE.DIC": to_sjis("今日;きょう\r\n")}
        s = self.view(files, "AISATSU.TXT")
        s.wait_for("お久しぶり")
        # The document itself is no converted file.
        s.keys("c")
        s.wait_for("変換したファイルでにゃあで、印はつけれせん。")
        s.keys("F4")
        s.wait_for("やっとかめ")
        # Another dictionary than the one that made the file.
        s.keys("F5")
        s.wait_for("新しい辞書：")
        s.type("MINE.DIC")
        s.keys("Enter")
        s.wait_until(lambda r: "MINE.DIC" in r[23], what="the new dictionary")
        s.keys("c")
        rows = s.wait_for("今の文書と辞書で変換したもんとちがうがね。")
        self.assertEqual(marked_columns(cells(s.screen_escapes().split("\n")[1])), [])
        self.assertEqual(s.quit(("q",)), 0)


if __name__ == "__main__":
    unittest.main()

"""Nothing that a document, a file name or a dictionary entry holds reaches
the terminal as a control sequence: the program runs in a pseudo-terminal
of this test's own, which records every byte the program sends."""

import os
import re
import shutil
import tempfile
import unittest

from kudel_e2e import end_pty_program, read_pty, spawn_in_pty

HOSTILE = (b"\x1b]52;c;aGVsbG8gd29ybGQ=\x07"   # a clipboard write
           b"\x1b]0;pwned\x07"                  # a title change
           b"\x1b[31m\x1b[5A\x1b[10;10H"         # a colour and cursor moves
           b"\x1bP1$r\x1b\\"                    # a device control string
           b"\x9b2J")                           # a C1 control sequence introducer

# Every escape the program sends: cursor position, attributes, clearing,
# cursor shown or hidden, alternate screen, autowrap, the questions to the
# terminal at start, and the keyboard modes.
OWN = re.compile(rb"\x1b\[(?:\d+;\d+H|H|0(?:;\d+)*m|m|2J|\?25[hl]|\?1049[hl]|\?7[hl]|6n|"
                 rb"\?(?:25|7)\$p|\?u|\?4m|c|>1u|<u|>4;\d+m)")


class EscapeSafetyTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="kudel-escape-")
        self.addCleanup(shutil.rmtree, self.dir, True)

    def run_program(self, args, keys):
        pid, fd = spawn_in_pty(args, self.dir, {"KUDEL_AMBIGUOUS_WIDTH": "narrow"})
        out = read_pty(fd, 15, "を読みゃーせ".encode())
        for k in keys:
            os.write(fd, k)
            out += read_pty(fd, 0.4)
        end_pty_program(pid, fd)
        return out

    def assertOnlyOwnSequences(self, out, seen):
        self.assertIn(seen, out, "the screen under test was not reached")
        rest = OWN.sub(b"", out)
        # The terminal is given back at the end with a CAN before the sequences.
        self.assertNotIn(b"\x1b]", out)
        self.assertNotIn(b"\x1bP", out)
        # The program sends UTF-8, so a C1 control would be a character U+0080-U+009F.
        text = out.decode("utf-8")
        self.assertFalse([c for c in text if 0x80 <= ord(c) <= 0x9f], "a C1 control reaches the terminal")
        for i, b in enumerate(rest):
            if b < 0x20 and b not in (0x07, 0x18):
                self.fail("a raw control byte %02x reaches the terminal: %r" % (b, rest[max(0, i - 20):i + 20]))

    def test_a_document_in_the_viewer(self):
        with open(os.path.join(self.dir, "EVIL.TXT"), "wb") as f:
            # The first line is plain (a first line with ESC is not listed as
            # text); the lines after it carry the sequences.
            f.write("見てください".encode("cp932") + b"\r\n" + HOSTILE + b"\r\nx" + HOSTILE + b"\r\n")
        out = self.run_program([], [b"\x1b[13~", b"\x1b[C", b"\r"])  # F3, Right, Return
        self.assertOnlyOwnSequences(out, "見てください".encode())

    def test_a_file_name_in_the_selector(self):
        name = "note\x1b]0;pwned\x07\x1b[31m.txt"
        with open(os.path.join(self.dir, name), "wb") as f:
            f.write(b"plain text\r\n")
        out = self.run_program([], [b"\x1b[13~"])  # F3
        self.assertOnlyOwnSequences(out, b"NOTE")

    def test_a_dictionary_entry_in_the_converted_file(self):
        with open(os.path.join(self.dir, "EVIL.DIC"), "wb") as f:
            f.write("天気;".encode("cp932") + HOSTILE + b"\r\n")
        with open(os.path.join(self.dir, "DOC.TXT"), "wb") as f:
            f.write("今日は良い天気です。".encode("cp932") + b"\r\n")
        out = self.run_program(["EVIL.DIC"], [b"\x1b[13~", b"\x1b[C", b"\r", b"\x1b[14~"])  # F3, Right, Return, F4
        self.assertOnlyOwnSequences(out, "今日は良い".encode())
        with open(os.path.join(self.dir, "DOC.KDL"), "rb") as f:
            self.assertIn(HOSTILE, f.read())  # the file holds the entry's bytes as they are


if __name__ == "__main__":
    unittest.main()

"""Files and limits a user meets: entries that cannot be read, names whose
last byte looks like a separator, an address-space limit, and kudel-convert
writing into a closed pipe or a full disk."""

import fcntl
import os
import random
import resource
import select
import struct
import subprocess
import tempfile
import termios
import unittest

from kudel_e2e import BUNDLED, KUDEL_CONVERT, KudelTestCase, TempDirTest, document, to_sjis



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


def limited(kilobytes):
    """A preexec_fn that sets an address-space limit (ulimit -v)."""
    def apply():
        resource.setrlimit(resource.RLIMIT_AS, (kilobytes * 1024, resource.RLIM_INFINITY))
    return apply


class ConvertFaultsTest(TempDirTest):
    tmp_prefix = "kudel-limits-"

    def big_case(self):
        """A dictionary of 50,000 entries and 8 MiB of text that uses them."""
        rng = random.Random(7)
        kana = [chr(c) for c in range(0x3042, 0x3093)]
        keys = set()
        while len(keys) < 50000:
            keys.add("".join(rng.choice(kana) for _ in range(rng.randint(2, 4))))
        keys = sorted(keys)
        dic = b"".join(to_sjis(k + ";" + k[::-1]) + b"\r\n" for k in keys)
        line = to_sjis("".join(rng.choice(keys) for _ in range(20))) + b"\r\n"
        return self.path("BIG.DIC", dic), self.path("BIG.TXT", line * ((8 << 20) // len(line) + 1))

    def test_a_closed_pipe_ends_quietly_and_a_full_disk_is_reported_never_a_signal(self):
        dic, big = self.big_case()
        for run in range(10):
            with self.subTest(run=run, into="closed pipe"):
                r = subprocess.run("'%s' -d '%s' '%s' | head -c 10 >/dev/null; echo \"${PIPESTATUS[0]}\""
                                   % (KUDEL_CONVERT, dic, big), shell=True, executable="/bin/bash",
                                   capture_output=True)
                # 141: what a filter ended by SIGPIPE gives its shell.
                self.assertEqual(r.stdout.decode().strip(), "141")
                self.assertEqual(r.stderr, b"")
            with self.subTest(run=run, into="full disk"):
                with open("/dev/full", "wb") as full:
                    r = subprocess.run([KUDEL_CONVERT, "-d", dic, big], stdout=full, stderr=subprocess.PIPE)
                self.assertEqual(r.returncode, 1)
                self.assertIn(b"write error: No space left on device", r.stderr)

    def test_a_dictionary_must_be_a_regular_file_that_fits(self):
        fifo = self.path("FIFO.DIC")
        os.mkfifo(fifo)
        sparse = self.path("HUGE.DIC")
        with open(sparse, "wb") as f:
            f.truncate(1 << 40)
        cases = [("/dev/zero", "not a regular file"), (fifo, "not a regular file"),
                 (self.tmp.name, "is a directory"), (sparse, "too large for the memory available")]
        for dictionary, message in cases:
            with self.subTest(dictionary=dictionary):
                r = subprocess.run([KUDEL_CONVERT, "-d", dictionary], input=b"A", capture_output=True, timeout=30)
                self.assertEqual(r.returncode, 1)
                self.assertIn(message, r.stderr.decode())
                self.assertEqual(r.stdout, b"")

    def test_a_dictionary_whose_load_does_not_fit_is_refused_with_a_clear_line(self):
        # Under a limit of 600 MB the arena takes about 320 MiB. A file of
        # 200 MiB fits in it, but not with the entries made of it (and once
        # the program held a Shift-JIS copy beside it: out of memory). The
        # same with 11 GiB and no limit on a machine of 24 GB: the kernel's
        # out-of-memory killer. Sparse files, refused before they are read.
        sparse = self.path("SPARSE.DIC")
        with open(sparse, "wb") as f:
            f.truncate(200 << 20)
        r = subprocess.run([KUDEL_CONVERT, "-d", sparse, "/dev/null"], capture_output=True, timeout=30,
                           preexec_fn=limited(600000))
        self.assertEqual(r.returncode, 1)
        self.assertIn("SPARSE.DIC: too large for the memory available (its load needs 400 MiB", r.stderr.decode())
        self.assertNotIn("out of memory", r.stderr.decode())
        # Many short lines: the entries and their index count too.
        lines = self.path("LINES.DIC", b"a\n" * (8 << 20))
        r = subprocess.run([KUDEL_CONVERT, "-d", lines, "/dev/null"], capture_output=True, timeout=30,
                           preexec_fn=limited(600000))
        self.assertEqual(r.returncode, 1)
        self.assertIn("LINES.DIC: too large for the memory available", r.stderr.decode())

    def test_under_an_address_space_limit_the_conversion_is_the_same(self):
        data = document(["今日はとても良い天気ですね。", "疲れたので、少し休んでください。"] * 1000)
        free = subprocess.run([KUDEL_CONVERT, "-d", BUNDLED], input=data, capture_output=True, check=True).stdout
        self.assertNotIn(b"#ERROR", free)
        for kilobytes in (4000000, 8000000, 400000):
            with self.subTest(limit=kilobytes):
                r = subprocess.run([KUDEL_CONVERT, "-d", BUNDLED], input=data, capture_output=True,
                                   preexec_fn=limited(kilobytes))
                self.assertEqual((r.returncode, r.stderr), (0, b""))
                self.assertEqual(r.stdout, free)
        # Too little for any arena: a clear line and a failing status.
        r = subprocess.run([KUDEL_CONVERT, "-d", BUNDLED], input=data, capture_output=True,
                           preexec_fn=limited(8000))
        self.assertNotEqual(r.returncode, 0)
        self.assertIn(b"memory", r.stderr)
        self.assertEqual(r.stdout, b"")

    def test_names_are_shown_with_their_control_bytes_visible(self):
        dic = self.path("T.DIC", b"A;B\r\n")
        name = self.path("X\x1b]52;c;SGVsbG8=\x07\x9b.TXT")
        r = subprocess.run([KUDEL_CONVERT, "-d", dic, name, "-d" + name + ".DIC"], capture_output=True)
        self.assertEqual(r.returncode, 1)
        self.assertIn(b"X^[]52;c;SGVsbG8=^G^[[.TXT", r.stderr)
        for control in (b"\x1b", b"\x07", b"\xc2\x9b"):
            self.assertNotIn(control, r.stderr)

    def test_the_progress_bar_fits_a_narrow_terminal(self):
        dic = self.path("T.DIC", b"A;B\r\n")
        name = self.path("a-rather-long-document-name-\x1b[2J-of-many-parts.txt", b"A" * (20 << 20))
        for columns in (80, 40, 24):
            with self.subTest(columns=columns):
                master, slave = os.openpty()
                fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 24, columns, 0, 0))
                with open(os.devnull, "wb") as null:
                    p = subprocess.Popen([KUDEL_CONVERT, "-d", dic, name], stdout=null, stderr=slave)
                os.close(slave)
                shown = b""
                while True:
                    ready, _, _ = select.select([master], [], [], 30)
                    if not ready:
                        break
                    try:
                        chunk = os.read(master, 65536)
                    except OSError:
                        break
                    if not chunk:
                        break
                    shown += chunk
                os.close(master)
                self.assertEqual(p.wait(), 0)
                self.assertIn(b"100%", shown)
                self.assertNotIn(b"\x1b", shown)
                for segment in shown.split(b"\r"):
                    self.assertLess(len(segment.decode()), columns, segment)


class ProgramUnderLimitTest(KudelTestCase):
    def test_documents_load_and_convert_under_an_address_space_limit(self):
        lines = ["今日はとても良い天気ですね。", "疲れたので、少し休んでください。"]
        data = document(lines * 20)
        expected = subprocess.run([KUDEL_CONVERT, "-d", BUNDLED], input=data, capture_output=True,
                                  check=True).stdout
        s = self.start(files={"BUNSHO.TXT": data}, prefix="ulimit -v 4000000;")
        s.wait_for("を読みゃーせ")
        s.keys("F3")
        s.wait_for("BUNSHO.TXT")
        s.keys("Right", "Enter")
        s.wait_for("今日は")
        s.keys("F4")
        s.wait_for(expected.split(b"\r\n")[0].decode("cp932"))
        self.assertEqual(s.file("BUNSHO.KDL"), expected)
        self.assertEqual(s.quit(("q",)), 0)
        self.assertTerminalRestored(s)

    def test_too_little_memory_for_any_arena_is_said_at_once(self):
        s = self.start(prefix="ulimit -v 8000;")
        self.assertEqual(s.exit_status(), 1)
        s.wait_for("kudel: not enough memory")
        self.assertTerminalRestored(s)


def utf8_document(megabytes):
    """Japanese text in UTF-8 with LF, as users have it, of about the size."""
    lines = ["今日はとても良い天気ですね。名古屋の町を歩いて疲れたので、少し休んでください。",
             "絵文字😀も、〓も、①もある行です。"]
    block = "".join(line + "\n" for line in lines).encode("utf-8")
    return block * ((megabytes << 20) // len(block) + 1)


class ThreadsUnderLimitTest(KudelTestCase):
    """A 36 MB UTF-8 document converted under address-space limits between
    0.6 and 2 GB: fewer threads where the room is short, one thread at the
    least, and the same bytes as without a limit."""

    LIMITS = (2000000, 1000000, 600000)

    def setUp(self):
        super().setUp()
        self.tmp = tempfile.TemporaryDirectory(prefix="kudel-threads-")
        self.addCleanup(self.tmp.cleanup)
        self.data = utf8_document(36)
        self.doc = os.path.join(self.tmp.name, "BIG.TXT")
        with open(self.doc, "wb") as f:
            f.write(self.data)
        self.expected = subprocess.run([KUDEL_CONVERT, "-d", BUNDLED, self.doc], capture_output=True,
                                       check=True).stdout
        # The characters that Shift-JIS cannot hold come back in place.
        self.assertEqual(self.expected.count("😀".encode()), self.data.count("😀".encode()))

    def test_kudel_convert_converts_under_the_limits(self):
        for kilobytes in self.LIMITS:
            with self.subTest(limit=kilobytes):
                r = subprocess.run([KUDEL_CONVERT, "-d", BUNDLED, self.doc], capture_output=True,
                                   preexec_fn=limited(kilobytes), timeout=300)
                self.assertEqual((r.returncode, r.stderr), (0, b""))
                self.assertTrue(r.stdout == self.expected, "the output differs under the limit")

    def test_f4_converts_under_the_limits(self):
        for kilobytes in (2000000, 600000):
            with self.subTest(limit=kilobytes):
                s = self.start(files={"BIG.TXT": self.data}, prefix="ulimit -v %d;" % kilobytes)
                s.wait_for("を読みゃーせ")
                s.keys("F3")
                s.wait_for("BIG.TXT")
                s.keys("Right", "Enter")
                s.wait_for("今日は", timeout=120)
                s.keys("F4")
                s.wait_until(lambda rows: os.path.exists(os.path.join(s.dir, "BIG.KDL")), timeout=300,
                             what="the converted file")
                s.settle()
                self.assertTrue(s.file("BIG.KDL") == self.expected, "BIG.KDL differs from kudel-convert's")
                self.assertEqual(s.quit(("q",)), 0)
                self.assertTerminalRestored(s)
                s.close()


if __name__ == "__main__":
    unittest.main()

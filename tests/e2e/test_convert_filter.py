"""kudel-convert as a filter and a file tool: its progress bar only where it
draws over nothing (stderr a terminal, stdout a file), the dictionary from
standard input, a one-line hint for a bad command line, one output file for
each input written whole before it takes its place, and kudel-dict -V."""

import fcntl
import os
import pty
import select
import shutil
import struct
import subprocess
import tempfile
import termios
import time
import unittest

from kudel_e2e import BUNDLED, KUDEL_BIN, KUDEL_CONVERT

KUDEL_DICT = os.path.join(os.path.dirname(KUDEL_BIN), "tools", "kudel-dict", "kudel-dict")


def run_in_terminal(command, cwd):
    """Runs the shell command with a terminal of 80 columns as its standard
    input, output and error; returns everything written to the terminal."""
    pid, fd = pty.fork()
    if pid == 0:
        os.chdir(cwd)
        os.execv("/bin/sh", ["sh", "-c", command])
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    data = b""
    deadline = time.time() + 120
    while time.time() < deadline:
        ready, _, _ = select.select([fd], [], [], 0.1)
        if not ready:
            continue
        try:
            chunk = os.read(fd, 65536)
        except OSError:
            break
        if not chunk:
            break
        data += chunk
    os.waitpid(pid, 0)
    os.close(fd)
    return data


class FilterTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="kudel-e2e-filter-")
        self.addCleanup(shutil.rmtree, self.dir, True)

    def path(self, name):
        return os.path.join(self.dir, name)

    def write(self, name, data, mode=None):
        with open(self.path(name), "wb") as f:
            f.write(data)
        if mode is not None:
            os.chmod(self.path(name), mode)

    def read(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()

    def convert(self, *args, data=b"", check=False):
        return subprocess.run([KUDEL_CONVERT, "-d", BUNDLED, *args], input=data, capture_output=True,
                              cwd=self.dir, check=check)

    def test_the_progress_bar_only_where_it_draws_over_nothing(self):
        self.write("big.txt", "車で来ないでください。\n".encode() * 520000)
        self.assertGreaterEqual(os.path.getsize(self.path("big.txt")), 16 << 20)
        base = "%s -d %s big.txt" % (KUDEL_CONVERT, BUNDLED)
        cases = [
            ("into a pipe whose reader may be a pager", base + " | cat > /dev/null", False),
            ("onto the terminal itself", base, False),
            ("into a file", base + " > out.txt", True),
            ("into a file of its own (-o)", base + " -o out2.txt", True),
        ]
        for what, command, bar in cases:
            with self.subTest(where=what):
                shown = run_in_terminal(command, self.dir)
                self.assertEqual(b"%" in shown, bar, shown[-300:])

    def test_the_dictionary_from_standard_input(self):
        self.write("a.txt", "来てください\n".encode())
        r = subprocess.run([KUDEL_CONVERT, "-d", "-", "a.txt"], input="ください;ちょ\n".encode(),
                           capture_output=True, cwd=self.dir)
        self.assertEqual((r.returncode, r.stdout), (0, "来てちょ\n".encode()))
        # Standard input cannot be both.
        r = subprocess.run([KUDEL_CONVERT, "-d", "-"], input=b"x;y\n", capture_output=True, cwd=self.dir)
        self.assertEqual(r.returncode, 2)

    def test_a_bad_command_line_gives_a_one_line_hint(self):
        cases = [
            ["--bogus"], ["-d"], ["--encoding"], ["-o"], ["-o", "x", "a.txt", "b.txt"], ["--suffix", ".kdl"],
            ["--in-place", "-o", "x", "a.txt"], ["--explain", "-o", "x", "a.txt"],
        ]
        for argv in cases:
            with self.subTest(argv=argv):
                r = subprocess.run([KUDEL_CONVERT, *argv], capture_output=True, cwd=self.dir, input=b"")
                self.assertEqual(r.returncode, 2)
                lines = r.stderr.decode().splitlines()
                self.assertEqual(len(lines), 2, lines)
                self.assertTrue(lines[0].startswith("kudel-convert: "), lines)
                self.assertEqual(lines[1], "Try 'kudel-convert --help' for more information.")
                self.assertEqual(r.stdout, b"")

    def test_one_output_file_for_each_input(self):
        self.write("a.txt", "来てください\n".encode())
        self.write("b.TXT", "車で来ないで\n".encode(), 0o640)
        self.write("notes", "もう駄目です。\n".encode())
        r = self.convert("--suffix", ".kdl", "a.txt", "b.TXT", "notes")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stdout, b"")
        self.assertEqual(self.read("a.kdl"), "来てちょーでゃー\n".encode())
        self.assertEqual(self.read("b.kdl"), "車で来んで\n".encode())
        self.assertEqual(self.read("notes.kdl"), "もうあかんです。\n".encode())
        # No more open than its document.
        self.assertEqual(os.stat(self.path("b.kdl")).st_mode & 0o777, 0o640)
        self.assertEqual(self.read("a.txt"), "来てください\n".encode())
        r = self.convert("-o", "out.txt", "a.txt")
        self.assertEqual((r.returncode, self.read("out.txt")), (0, "来てちょーでゃー\n".encode()))
        r = self.convert("-o", "piped.txt", data="来てください\n".encode())
        self.assertEqual((r.returncode, self.read("piped.txt")), (0, "来てちょーでゃー\n".encode()))
        r = self.convert("--in-place", "a.txt")
        self.assertEqual((r.returncode, self.read("a.txt")), (0, "来てちょーでゃー\n".encode()))
        # A suffix that names the file itself leaves it alone.
        r = self.convert("--suffix", ".kdl", "a.kdl")
        self.assertEqual(r.returncode, 1)
        self.assertEqual(self.read("a.kdl"), "来てちょーでゃー\n".encode())
        self.assertEqual(sorted(n for n in os.listdir(self.dir) if n.startswith(".")), [], "no hidden file is left")

    def test_a_failed_write_leaves_the_input_and_the_earlier_output(self):
        self.write("doc.txt", "来てください\n".encode() * 20000)
        self.write("old.kdl", b"the earlier result\n")
        # A file size limit makes the write fail half way (EFBIG: SIGXFSZ ignored).
        for argv in (["-o", "old.kdl", "doc.txt"], ["--in-place", "doc.txt"]):
            with self.subTest(argv=argv):
                r = subprocess.run("trap '' XFSZ; ulimit -f 64; exec %s -d %s %s" %
                                   (KUDEL_CONVERT, BUNDLED, " ".join(argv)), shell=True, capture_output=True,
                                   cwd=self.dir)
                self.assertEqual(r.returncode, 1, r.stderr)
                self.assertIn(b"write error", r.stderr)
                self.assertEqual(self.read("doc.txt"), "来てください\n".encode() * 20000)
                self.assertEqual(self.read("old.kdl"), b"the earlier result\n")
                self.assertEqual([n for n in os.listdir(self.dir) if n.startswith(".")], [])

    def test_a_signal_while_a_file_is_written_leaves_no_hidden_file(self):
        self.write("old.kdl", b"the earlier result\n")
        for sig in (15, 2, 1):
            with self.subTest(signal=sig):
                # The input comes slowly: the run waits for it with its hidden file open.
                p = subprocess.Popen([KUDEL_CONVERT, "-d", BUNDLED, "-o", "old.kdl"], stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE, cwd=self.dir)
                p.stdin.write("来てください\n".encode() * 1000)
                p.stdin.flush()
                deadline = time.time() + 10
                while not [n for n in os.listdir(self.dir) if n.startswith(".")] and time.time() < deadline:
                    time.sleep(0.02)
                self.assertTrue([n for n in os.listdir(self.dir) if n.startswith(".")], "no hidden file was made")
                p.send_signal(sig)
                p.communicate(timeout=10)
                self.assertEqual(p.returncode, -sig)
                self.assertEqual([n for n in os.listdir(self.dir) if n.startswith(".")], [])
                self.assertEqual(self.read("old.kdl"), b"the earlier result\n")

    def test_kudel_dict_version(self):
        for flag in ("-V", "--version"):
            r = subprocess.run([KUDEL_DICT, flag], capture_output=True)
            self.assertEqual(r.returncode, 0)
            self.assertRegex(r.stdout.decode(), r"^kudel-dict 1\.41")


if __name__ == "__main__":
    unittest.main()

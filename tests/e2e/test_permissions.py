"""Who may read a converted file, and links that another user planted, in a
real terminal: a private document gives a private converted file, an earlier
converted file keeps the stricter bits; in a shared directory (mode 1777)
root does not follow a link that nobody planted, and a link in the converted
file's place is replaced itself, its target left alone. Run as root, the
program runs as nobody for the user's own files and as root for the planted
ones; run as nobody, the journeys that need a second user are skipped."""

import os
import shutil
import stat
import subprocess
import tempfile
import unittest

from kudel_e2e import KUDEL_CONVERT, NOBODY, KudelTestCase
from test_convert import SENTENCES, convert, document
from test_files import scratch_files, wait_for_file

REFUSED = "よその人のリンクだで読めせんがね。"


def mode_of(path):
    return stat.S_IMODE(os.lstat(path).st_mode)


def choose_again(s, name, place):
    """F3 on the main screen, once the program is up, and Return on the
    entry at the place after "..\\"."""
    s.keys("F3")
    s.wait_until(lambda rows: len(rows) > 2 and rows[2].startswith(" ..\\") and name in rows[2],
                 what="the file selector")
    s.keys(*(["Right"] * place), "Enter")


def view(s, name, place):
    """Takes the document from the file selector and waits for its page."""
    choose_again(s, name, place)
    s.wait_until(lambda rows: name in rows[-2] and any("今日は" in r for r in rows), what=name)


def convert_in_program(s, name, previous=None):
    """F4, and waits until the converted file is there (new, or other than
    the bytes it held)."""
    s.keys("F4")
    wait_for_file(s, name, previous)
    s.settle()


class PrivateDocumentsTest(KudelTestCase):
    def test_a_private_document_gives_a_private_converted_file(self):
        # The user's own files (nobody's, when the tests run as root), under
        # the usual umask.
        data = document(SENTENCES)
        s = self.start(files={"PRIV.TXT": data, "OPEN.TXT": data, "OPEN.KDL": b"earlier\r\n"},
                       as_nobody=True, prefix="umask 022;")
        os.chmod(os.path.join(s.dir, "PRIV.TXT"), 0o600)
        os.chmod(os.path.join(s.dir, "OPEN.TXT"), 0o644)
        os.chmod(os.path.join(s.dir, "OPEN.KDL"), 0o640)
        # OPEN.KDL, OPEN.TXT, PRIV.TXT
        s.wait_for("を読みゃーせ")
        view(s, "PRIV.TXT", place=3)
        convert_in_program(s, "PRIV.KDL")
        self.assertEqual(s.file("PRIV.KDL"), convert(data))
        self.assertEqual(mode_of(os.path.join(s.dir, "PRIV.KDL")), 0o600, "as private as the document")
        self.assertEqual(os.lstat(os.path.join(s.dir, "PRIV.KDL")).st_uid, s.uid)
        s.keys("q")
        # An earlier converted file that only its group may read stays so,
        # though the document is open to all.
        view(s, "OPEN.TXT", place=2)
        convert_in_program(s, "OPEN.KDL", b"earlier\r\n")
        self.assertEqual(s.file("OPEN.KDL"), convert(data))
        self.assertEqual(mode_of(os.path.join(s.dir, "OPEN.KDL")), 0o640)
        self.assertEqual(mode_of(os.path.join(s.dir, "OPEN.TXT")), 0o644)
        self.assertEqual(scratch_files(s.dir), [])
        self.assertEqual(s.quit(("q",)), 0)
        self.assertTerminalRestored(s)


    def test_the_error_line_of_a_missing_dictionary_is_as_open_as_the_document(self):
        # The converted file that holds only the error line takes the
        # document's bits too, so that the conversion after it (which keeps
        # the stricter bits of the file it replaces) is not private.
        data = document(SENTENCES)
        s = self.start(args=["NONE"], files={"OPEN.TXT": data}, as_nobody=True, prefix="umask 022;")
        os.chmod(os.path.join(s.dir, "OPEN.TXT"), 0o644)
        s.wait_for("を読みゃーせ")
        view(s, "OPEN.TXT", place=1)
        s.keys("F4")
        s.wait_for("辞書ファイルがあらせんに。")
        s.keys("Enter")
        wait_for_file(s, "OPEN.KDL")
        self.assertIn(b"#ERROR8:", s.file("OPEN.KDL"))
        self.assertEqual(mode_of(os.path.join(s.dir, "OPEN.KDL")), 0o644)
        self.assertEqual(scratch_files(s.dir), [])
        self.assertEqual(s.quit(("q",)), 0)
        self.assertTerminalRestored(s)


class PlantedLinksTest(KudelTestCase):
    def setUp(self):
        super().setUp()
        self.elsewhere = tempfile.mkdtemp(prefix="kudel-e2e-links-")
        os.chmod(self.elsewhere, 0o755)

    def tearDown(self):
        super().tearDown()
        for name in os.listdir(self.elsewhere):
            os.unlink(os.path.join(self.elsewhere, name))
        os.rmdir(self.elsewhere)

    def planted(self, s, name, target, owner):
        path = os.path.join(s.dir, name)
        os.symlink(target, path)
        os.lchown(path, owner, owner)
        return path

    def outside(self, name, data, mode, owner):
        path = os.path.join(self.elsewhere, name)
        with open(path, "wb") as f:
            f.write(data)
        os.chmod(path, mode)
        os.chown(path, owner, owner)
        return path

    def test_root_follows_no_link_that_nobody_planted_in_a_shared_directory(self):
        if os.geteuid() != 0:
            self.skipTest("needs root, to convert what another user planted")
        data = document(SENTENCES)
        s = self.start(files={"DOC.TXT": data}, prefix="umask 022;")
        os.chmod(s.dir, 0o1777)
        os.chmod(os.path.join(s.dir, "DOC.TXT"), 0o644)
        secret = self.outside("shadow", document(SENTENCES[:1]) + b"root:$6$secret\r\n", 0o600, 0)
        theirs = self.outside("theirs", b"nobody's file\n", 0o666, NOBODY)
        self.planted(s, "SHADOW.TXT", secret, NOBODY)
        self.planted(s, "DOC.KDL", theirs, NOBODY)
        # DOC.KDL, DOC.TXT, SHADOW.TXT: the link is listed, and taking it
        # says why it is not shown.
        s.wait_for("を読みゃーせ")
        choose_again(s, "SHADOW.TXT", place=3)
        s.wait_for(REFUSED)
        self.assertFalse(any("root:" in r or "今日は" in r for r in s.screen()))
        s.keys("F4")
        s.wait_for(REFUSED + "[")
        s.keys("x")
        s.wait_until(lambda rows: not any(REFUSED in r for r in rows), what="the main screen")
        self.assertFalse(os.path.exists(os.path.join(s.dir, "SHADOW.KDL")))
        self.assertEqual(scratch_files(s.dir), [])
        # The planted DOC.KDL: the link goes, root's result takes its place
        # with the document's bits, and nobody's file behind it is untouched.
        view(s, "DOC.TXT", place=2)
        s.keys("F4")
        s.wait_until(lambda rows: not os.path.islink(os.path.join(s.dir, "DOC.KDL")), timeout=60,
                     what="DOC.KDL replaced")
        s.settle()
        kdl = os.lstat(os.path.join(s.dir, "DOC.KDL"))
        self.assertTrue(stat.S_ISREG(kdl.st_mode))
        self.assertEqual((kdl.st_uid, stat.S_IMODE(kdl.st_mode)), (0, 0o644))
        self.assertEqual(s.file("DOC.KDL"), convert(data))
        with open(theirs, "rb") as f:
            self.assertEqual(f.read(), b"nobody's file\n")
        self.assertEqual((os.stat(theirs).st_uid, mode_of(theirs)), (NOBODY, 0o666))
        with open(secret, "rb") as f:
            self.assertIn(b"root:$6$secret", f.read())
        self.assertEqual(sorted(os.listdir(s.dir)), ["DOC.KDL", "DOC.TXT", "SHADOW.TXT"])
        self.assertEqual(s.quit(("q",)), 0)
        self.assertTerminalRestored(s)

    def test_kudel_convert_follows_no_link_that_nobody_planted_in_a_shared_directory(self):
        if os.geteuid() != 0:
            self.skipTest("needs root, to read what another user planted")
        shared = tempfile.mkdtemp(prefix="kudel-e2e-shared-")
        self.addCleanup(shutil.rmtree, shared, True)
        os.chmod(shared, 0o1777)
        secret = self.outside("shadow", b"root:$6$secret:19000::::::\n", 0o600, 0)
        for name in ("SHADOW.TXT", "SHADOW.DIC"):
            path = os.path.join(shared, name)
            os.symlink(secret, path)
            os.lchown(path, NOBODY, NOBODY)
        link = os.path.join(shared, "SHADOW.TXT")
        for args in ([link], ["--explain", link], ["-d", os.path.join(shared, "SHADOW.DIC"), "-"]):
            with self.subTest(args=args):
                run = subprocess.run([KUDEL_CONVERT, *args], input=b"", capture_output=True)
                self.assertEqual(run.returncode, 1)
                self.assertNotIn(b"secret", run.stdout + run.stderr)
                self.assertIn(b"another user's link in a shared directory: not followed", run.stderr)

    def test_a_users_own_links_are_followed_and_a_link_in_place_of_the_result_is_replaced(self):
        # The user's own links in a shared directory (nobody's, as root):
        # the document is read through its link, and the link where the
        # converted file goes is replaced, its target left as it was.
        data = document(SENTENCES)
        s = self.start(as_nobody=True, prefix="umask 022;")
        os.chmod(s.dir, 0o1777)
        source = self.outside("doc", data, 0o640, s.uid)
        target = self.outside("result", b"my other file\n", 0o666, s.uid)
        self.planted(s, "DOC.TXT", source, s.uid)
        self.planted(s, "DOC.KDL", target, s.uid)
        s.wait_for("を読みゃーせ")
        view(s, "DOC.TXT", place=2)
        s.keys("F4")
        s.wait_until(lambda rows: not os.path.islink(os.path.join(s.dir, "DOC.KDL")), timeout=60,
                     what="DOC.KDL replaced")
        s.settle()
        self.assertEqual(s.file("DOC.KDL"), convert(data))
        kdl = os.lstat(os.path.join(s.dir, "DOC.KDL"))
        self.assertEqual((kdl.st_uid, stat.S_IMODE(kdl.st_mode)), (s.uid, 0o640), "the document's bits")
        with open(target, "rb") as f:
            self.assertEqual(f.read(), b"my other file\n")
        self.assertEqual(mode_of(target), 0o666)
        self.assertTrue(os.path.islink(os.path.join(s.dir, "DOC.TXT")))
        self.assertEqual(s.quit(("q",)), 0)
        self.assertTerminalRestored(s)


if __name__ == "__main__":
    unittest.main()

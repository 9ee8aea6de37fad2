"""Files of a normal user, and two programs at once, in a real terminal:
another user's dictionary, document and converted file; two programs that
convert in one directory at the same time; programs killed while they
convert. Run as root, the program runs as nobody; run as nobody, the files
of another user are the built data."""

import os
import shutil
import signal
import unittest

from kudel_e2e import KUDEL_DATA, KudelTestCase, choose_document, document, from_sjis, to_sjis
from test_convert import SENTENCES, convert

# Every position walks down one long key before it fails, and the text
# offers nowhere to cut it into pieces: a conversion on one thread that
# takes a few seconds.
SLOW_DICTIONARY = b"A" * 250 + b"B;x\r\n" + to_sjis("です;だがや\r\nとても;でら\r\n")
SLOW_DOCUMENT = b"A" * (8 << 20)
EARLIER = b"the earlier conversion\r\n"


def others_file(s, name, source):
    """A file at name in the session's directory that belongs to another
    user than the program's and that the program may only read: a copy made
    by root, or else a link to the built data file (when someone else owns
    it). None when there is no such file to be had."""
    path = os.path.join(s.dir, name)
    if os.geteuid() == 0 and s.uid != 0:
        shutil.copyfile(source, path)
        os.chmod(path, 0o644)
        return path
    if os.stat(source).st_uid != s.uid:
        os.symlink(source, path)
        return path
    return None


def scratch_files(directory):
    """What conversions leave beside the converted files while they run."""
    return sorted(n for n in os.listdir(directory) if n.startswith(".KUDELJR-"))


def wait_for_file(s, name, content=None, timeout=60.0):
    path = os.path.join(s.dir, name)

    def there(rows):
        if not os.path.exists(path):
            return False
        return content is None or s.file(name) != content

    s.wait_until(there, timeout=timeout, what=name)


class AnotherUsersFilesTest(KudelTestCase):
    def test_a_dictionary_and_a_document_that_may_only_be_read_are_converted(self):
        # No dictionary here: the bundled one of the data directory is found,
        # which another user owns when the program runs as nobody.
        s = self.start(as_nobody=True)
        source = os.path.join(KUDEL_DATA, "demo", "TEGAMI.TXT")
        if others_file(s, "TEGAMI.TXT", source) is None:
            self.skipTest("no file of another user to read")
        data = s.file("TEGAMI.TXT")
        choose_document(s, "TEGAMI.TXT", place=1)
        s.wait_until(lambda rows: "TEGAMI.TXT" in "".join(rows[23:]) and "只今文書" not in "".join(rows),
                     what="the document")
        s.keys("F4")
        wait_for_file(s, "TEGAMI.KDL")
        rows = s.settle()
        self.assertNotIn("辞書ファイルがあらせんに", "".join(rows))
        expected = convert(data)
        self.assertNotEqual(expected, data)
        self.assertEqual(s.file("TEGAMI.KDL"), expected)
        self.assertEqual(os.stat(os.path.join(s.dir, "TEGAMI.KDL")).st_uid, s.uid)
        self.assertEqual(s.file("TEGAMI.TXT"), data)
        self.assertEqual(s.quit(("q",)), 0)
        self.assertTerminalRestored(s)

    def test_a_converted_file_of_another_user_stays_as_it_was(self):
        s = self.start(files={"DOC.TXT": document(SENTENCES)}, as_nobody=True)
        path = others_file(s, "DOC.KDL", os.path.join(KUDEL_DATA, "KUDELJR.DOC"))
        if path is None:
            self.skipTest("no file of another user to read")
        before = (s.file("DOC.KDL"), os.lstat(path).st_ino)
        through_link = os.path.islink(path)
        choose_document(s, "DOC.TXT", place=2)  # after DOC.KDL
        s.wait_for("今日は")
        s.keys("F4")
        if through_link:
            # Without root the other user's file is there only through a
            # link of this user's: the link is replaced, the file it led to
            # stays as it was.
            target = os.path.realpath(path)
            with open(target, "rb") as f:
                theirs = f.read()
            s.wait_until(lambda rows: not os.path.islink(path), timeout=60, what="the link replaced")
            s.settle()
            self.assertEqual(s.file("DOC.KDL"), convert(document(SENTENCES)))
            with open(target, "rb") as f:
                self.assertEqual(f.read(), theirs)
            self.assertEqual(s.quit(("q",)), 0)
            self.assertTerminalRestored(s)
            return
        s.wait_for("前の変換ファイルを置き換えれせんがね。[DOC.KDL]")
        rows = s.settle()
        self.assertTrue(any("置き換えれせん" in r for r in rows), "the message stays")
        s.keys("x")
        s.wait_until(lambda rows: not any("置き換えれせん" in r for r in rows), what="the main screen")
        self.assertEqual((s.file("DOC.KDL"), os.lstat(path).st_ino), before)
        self.assertEqual(sorted(os.listdir(s.dir)), ["DOC.KDL", "DOC.TXT"])
        # The program goes on: another conversion under a free name works.
        self.assertEqual(s.quit(), 0)
        self.assertTerminalRestored(s)


class TwoProgramsTest(KudelTestCase):
    def slow_directory(self):
        first = self.start(files={"NAGOYA.DIC": SLOW_DICTIONARY, "LONG.TXT": SLOW_DOCUMENT,
                                  "SHORT.TXT": document(SENTENCES), "LONG.KDL": EARLIER}, as_nobody=True)
        return first

    def start_converting_the_long_document(self, s):
        # LONG.KDL, LONG.TXT, NAGOYA.DIC, SHORT.TXT
        choose_document(s, "LONG.TXT", place=2)
        s.wait_for("AAAA", timeout=30)
        s.keys("F4")
        s.wait_for("只今変換作業中")

    def convert_the_short_document(self, s):
        choose_document(s, "SHORT.TXT", place=4)
        s.wait_for("今日は")
        s.keys("F4")
        wait_for_file(s, "SHORT.KDL")
        expected = convert(document(SENTENCES), os.path.join(s.dir, "NAGOYA.DIC"))
        self.assertNotEqual(expected, document(SENTENCES))
        self.assertEqual(s.file("SHORT.KDL"), expected)

    def test_two_programs_converting_in_one_directory_each_get_their_own_result(self):
        first = self.slow_directory()
        second = self.start(cwd=first.dir, as_nobody=True)
        self.start_converting_the_long_document(first)
        # Held in the middle of its conversion while the other one converts.
        pid = first.pid()
        os.kill(pid, signal.SIGSTOP)
        try:
            self.assertEqual(len(scratch_files(first.dir)), 1)
            self.convert_the_short_document(second)
            # The other's unfinished output is neither taken nor removed, and
            # the earlier result stays until the new one is complete.
            self.assertEqual(len(scratch_files(first.dir)), 1)
            self.assertEqual(first.file("LONG.KDL"), EARLIER)
        finally:
            os.kill(pid, signal.SIGCONT)
        wait_for_file(first, "LONG.KDL", content=EARLIER, timeout=120)
        self.assertEqual(first.file("LONG.KDL"), SLOW_DOCUMENT)  # nothing matched
        self.assertEqual(scratch_files(first.dir), [])
        self.assertEqual(sorted(os.listdir(first.dir)),
                         ["LONG.KDL", "LONG.TXT", "NAGOYA.DIC", "SHORT.KDL", "SHORT.TXT"])
        self.assertEqual(second.quit(("q",)), 0)
        self.assertEqual(first.quit(("q",)), 0)

    def test_programs_killed_while_converting_lose_nothing_and_leave_nothing_for_long(self):
        first = self.slow_directory()
        for run in range(2):
            s = first if run == 0 else self.start(cwd=first.dir, as_nobody=True)
            self.start_converting_the_long_document(s)
            os.kill(s.pid(), signal.SIGKILL)
            self.assertEqual(s.exit_status(), 128 + signal.SIGKILL)
            self.assertEqual(first.file("LONG.KDL"), EARLIER)
            # The killed run's output is there, hidden and never a result;
            # the next run removed the one before.
            self.assertEqual(len(scratch_files(first.dir)), 1)
        last = self.start(cwd=first.dir, as_nobody=True)
        self.convert_the_short_document(last)
        self.assertEqual(scratch_files(first.dir), [])
        self.assertEqual(first.file("LONG.KDL"), EARLIER)
        self.assertEqual(last.quit(("q",)), 0)


if __name__ == "__main__":
    unittest.main()

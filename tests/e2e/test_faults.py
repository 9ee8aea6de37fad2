"""Signals and resizes in each screen: the program ends at once and gives the
terminal back, or redraws itself, and no process is left behind."""

import os
import shutil
import signal
import subprocess
import tempfile
import time
import unittest
import uuid

from kudel_e2e import KUDEL_BIN, KUDEL_DATA, KudelSession, KudelTestCase, choose_document, columns_of, in_game, piece_top


def process_gone(pid, timeout=5.0):
    deadline = time.time() + timeout
    while time.time() < deadline:
        try:
            os.kill(pid, 0)
        except ProcessLookupError:
            return True
        # A zombie is gone for our purpose: it runs nothing any more.
        try:
            with open("/proc/%d/stat" % pid) as f:
                if f.read().split()[2] == "Z":
                    return True
        except OSError:
            return True
        time.sleep(0.05)
    return False


class Screens:
    """Ways to bring the program into each of its screens."""

    @staticmethod
    def menu(s):
        s.wait_for("を読みゃーせ")

    @staticmethod
    def game(s):
        s.wait_for("を読みゃーせ")
        s.keys("Escape")
        s.wait_until(in_game, what="the game")

    @staticmethod
    def logout(s):
        s.wait_for("を読みゃーせ")
        s.keys("F10", "Enter")
        s.wait_for("A>CLS")


def assert_signal_ends_it(test, s, sig, where=""):
    """The signal ends the program at once with status 128 + sig, no process
    stays behind, and the terminal, which is still there, is given back: its
    settings, the main screen and the cursor (also after a SIGHUP that came
    from kill, not from a terminal that went away)."""
    pid = s.pid()
    test.assertIsNotNone(pid)
    os.kill(pid, sig)
    name = "%s %s" % (signal.Signals(sig).name, where)
    test.assertEqual(s.exit_status(), 128 + sig, name)
    test.assertTrue(process_gone(pid))
    test.assertTerminalRestored(s)
    flags = s.tmux("display", "-p", "#{alternate_on} #{cursor_flag}").stdout.split()
    test.assertEqual(flags, ["0", "1"], "alternate screen and cursor after " + name)


class SignalTest(KudelTestCase):
    def check_signal(self, screen, sig):
        s = self.start()
        getattr(Screens, screen)(s)
        assert_signal_ends_it(self, s, sig, "in the " + screen)

    def test_sigterm_in_each_screen(self):
        for screen in ("menu", "game", "logout"):
            with self.subTest(screen=screen):
                self.check_signal(screen, signal.SIGTERM)

    def test_sighup_in_each_screen(self):
        for screen in ("menu", "game", "logout"):
            with self.subTest(screen=screen):
                self.check_signal(screen, signal.SIGHUP)

    def test_sigint_sigquit_and_a_crash_signal_from_outside(self):
        # SIGSEGV and SIGABRT stand for a crash: the terminal is given back
        # before the program dies of it.
        for sig in (signal.SIGINT, signal.SIGQUIT, signal.SIGSEGV, signal.SIGABRT):
            with self.subTest(sig=sig):
                self.check_signal("menu", sig)

    def test_every_signal_that_ends_the_program_gives_the_terminal_back(self):
        for sig in (signal.SIGUSR1, signal.SIGUSR2, signal.SIGALRM, signal.SIGXFSZ, signal.SIGXCPU,
                    signal.SIGPROF, signal.SIGVTALRM, signal.SIGRTMIN, signal.SIGRTMAX):
            with self.subTest(sig=sig):
                self.check_signal("menu", sig)

    def test_a_signal_ignored_by_the_caller_stays_ignored(self):
        s = self.start(prefix="trap '' USR1;")
        Screens.menu(s)
        os.kill(s.pid(), signal.SIGUSR1)
        s.keys("F10")
        self.assertEqual(s.quit(), 0)
        self.assertTerminalRestored(s)

    def test_closing_the_pane_ends_the_program(self):
        s = self.start()
        Screens.game(s)
        pid = s.pid()
        s.tmux("kill-pane", "-t", "0", check=False)
        self.assertTrue(process_gone(pid), "kudel still runs after its terminal went away")


def cpu_ticks(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return fields[0], int(fields[11]) + int(fields[12])  # state, utime + stime


class SuspendTest(unittest.TestCase):
    """^Z as a user meets it: the program runs from an interactive shell with
    job control (a program whose shell has none cannot be stopped)."""

    def setUp(self):
        # A server of its own for each test: one that has just been killed
        # may still hold its name.
        self.server = "kudel-e2e-tstp-%d-%s" % (os.getpid(), uuid.uuid4().hex[:8])
        self.dir = tempfile.mkdtemp(prefix="kudel-e2e-")
        os.chmod(self.dir, 0o777)
        self.addCleanup(shutil.rmtree, self.dir, True)
        self.addCleanup(self.tmux, "kill-server", check=False)
        self.session = KudelSession.__new__(KudelSession)
        self.session.server = self.server
        self.tmux("new-session", "-d", "-x", "80", "-y", "25", "env", "-i", "TERM=xterm-256color",
                  "LANG=C.UTF-8", "PATH=/usr/bin:/bin", "PS1=$ ", "bash", "--norc", "--noprofile", "-i")
        self.tmux("set-option", "-g", "status", "off")
        self.tmux("resize-window", "-x", "80", "-y", "25")
        # A stopped job lets the shell go on with the next command of a
        # list: the program runs alone, and its status is taken afterwards.
        self.shell("cd %s && stty -a > before" % self.dir)
        self.shell("KUDEL_DATA_DIR=%s %s" % (KUDEL_DATA, KUDEL_BIN))

    def tmux(self, *args, check=True):
        return subprocess.run(["tmux", "-L", self.server, "-f", "/dev/null"] + list(args),
                              check=check, capture_output=True, text=True)

    def shell(self, line):
        self.tmux("send-keys", "-l", line)
        self.tmux("send-keys", "Enter")

    def pid(self):
        out = subprocess.run(["pgrep", "-x", "kudel", "-P",
                              self.tmux("list-panes", "-F", "#{pane_pid}").stdout.strip()],
                             capture_output=True, text=True).stdout.split()
        return int(out[0])

    def wait_state(self, pid, state):
        deadline = time.time() + 5
        while cpu_ticks(pid)[0] != state:
            if time.time() > deadline:
                self.fail("kudel is in state %s, not %s" % (cpu_ticks(pid)[0], state))
            time.sleep(0.05)

    def suspend_and_resume(self, pid, back):
        os.kill(pid, signal.SIGTSTP)
        self.wait_state(pid, "T")
        self.session.wait_for("Stopped")
        # The terminal is given back while the program is stopped: the main
        # screen, cursor shown, and no processor time spent.
        flags = self.tmux("display", "-p", "#{alternate_on} #{cursor_flag}").stdout.split()
        self.assertEqual(flags, ["0", "1"])
        ticks = cpu_ticks(pid)[1]
        time.sleep(1.0)
        self.assertEqual(cpu_ticks(pid), ("T", ticks))
        self.shell("fg")
        back()
        self.assertEqual(self.tmux("display", "-p", "#{alternate_on}").stdout.strip(), "1")

    def end(self):
        s = self.session
        s.keys("F10", "Enter")
        s.wait_for("A>CLS")
        s.keys("Enter")
        self.shell("echo $? > status; stty -a > after")
        deadline = time.time() + 10
        while not os.path.exists(os.path.join(self.dir, "after")):
            self.assertLess(time.time(), deadline, "kudel did not end")
            time.sleep(0.05)
        time.sleep(0.2)
        with open(os.path.join(self.dir, "status")) as f:
            self.assertEqual(f.read().strip(), "0")
        with open(os.path.join(self.dir, "before")) as f, open(os.path.join(self.dir, "after")) as g:
            self.assertEqual(f.read(), g.read())

    def test_sigtstp_stops_the_program_and_fg_goes_on(self):
        s = self.session
        s.wait_for("を読みゃーせ")
        pid = self.pid()
        self.suspend_and_resume(pid, lambda: s.wait_for("を読みゃーせ"))
        s.keys("Escape")
        s.wait_until(in_game, what="the game")
        self.suspend_and_resume(pid, lambda: s.wait_until(in_game, what="the game drawn again"))
        s.keys("Escape")
        s.wait_for("NAGOYA.DIC")
        self.end()

    def test_sigstop_then_fg_draws_the_screen_again_over_the_shells_lines(self):
        # SIGSTOP cannot be caught: the terminal stays the program's while the
        # shell writes its notice and prompt over the screen.
        s = self.session
        s.wait_for("を読みゃーせ")
        pid = self.pid()
        os.kill(pid, signal.SIGSTOP)
        self.wait_state(pid, "T")
        s.wait_for("Stopped")
        self.shell("fg")
        rows = s.wait_until(lambda r: any("を読みゃーせ" in x for x in r) and not any("Stopped" in x for x in r),
                            what="the whole screen drawn again")
        self.assertFalse(any(x.startswith("$ ") for x in rows), rows)
        self.assertIn("KUDELJr.", rows[0])
        # The keys work as before (raw mode again).
        s.keys("Escape")
        s.wait_until(in_game, what="the game")
        s.keys("Escape")
        s.wait_for("NAGOYA.DIC")
        self.end()

    def test_a_stop_in_the_middle_of_a_row_keeps_the_rest_of_the_row(self):
        s = self.session
        s.wait_for("を読みゃーせ")
        pid = self.pid()
        # A piece of the wobbling style turns by itself, which moves its top
        # row: a new game until the first piece is of another style.
        for attempt in range(20):
            s.keys("Escape")
            rows = s.wait_until(lambda r: piece_top(r) is not None and style_shown(r), what="a falling piece")
            if style_shown(rows) != "5":
                break
            s.keys("Escape")
            s.wait_for("NAGOYA.DIC")
        # Right after a gravity step, so that the next is about a second away.
        first = piece_top(rows)
        rows = s.wait_until(lambda r: piece_top(r) != first, what="a gravity step")
        before = piece_top(rows)
        seen = rows
        os.kill(pid, signal.SIGTSTP)
        self.wait_state(pid, "T")
        s.wait_for("Stopped")
        time.sleep(2.0)
        self.shell("fg")
        rows = s.wait_until(lambda r: piece_top(r) is not None, what="the game drawn again")
        self.assertEqual(piece_top(rows), before, "the piece dropped at once after fg:\n%s\nbefore:\n%s" % ("\n".join(rows), "\n".join(seen)))
        s.wait_until(lambda r: piece_top(r) is not None and piece_top(r) > before, what="the game going on")
        s.keys("Escape")
        s.wait_for("NAGOYA.DIC")
        self.end()



def style_shown(rows):
    """The style of the falling piece, as the game's panel shows it (row 22,
    columns 17-23)."""
    if len(rows) < 22:
        return ""
    return "".join(ch for c, ch in columns_of(rows[21]) if 16 <= c < 23).strip()


class ResizeTest(KudelTestCase):
    def test_resize_during_the_game(self):
        s = self.start()
        Screens.game(s)
        s.tmux("resize-window", "-x", "40", "-y", "10")
        s.wait_for("needs a terminal of at least")
        time.sleep(0.5)  # the game goes on underneath
        s.tmux("resize-window", "-x", "80", "-y", "25")
        rows = s.wait_until(in_game, what="the game drawn again")
        self.assertIn("SISTEMA MENAJES", rows[16])
        s.keys("Escape")
        s.wait_for("NAGOYA.DIC")
        self.assertEqual(s.quit(), 0)
        self.assertTerminalRestored(s)




def sjis_document(lines):
    return b"".join(line.encode("cp932") + b"\r\n" for line in lines)


PROSE = ["今日はとても良い天気ですね。", "駅まで自転車で行かなければならない。", "疲れたので、少し休んでください。"]


class ConversionFaultTest(KudelTestCase):
    def test_disk_full_while_the_converted_file_is_written(self):
        data = sjis_document(PROSE * 400)  # about 40 KB
        old = b"the earlier conversion\r\n"
        # Files may grow to 16 KiB; the signal of the limit is ignored, so a
        # write past it fails as on a full disk.
        s = self.start(files={"DOC.TXT": data, "DOC.KDL": old}, prefix="ulimit -f 32; trap '' XFSZ;")
        choose_document(s, "DOC.TXT", place=2)  # after DOC.KDL
        s.wait_for("今日は")
        s.keys("F4")
        s.wait_for("ディスク書き込みエラーです。")
        s.keys("x")  # the message waits for a key
        s.wait_until(lambda rows: not any("ディスク書き込み" in r for r in rows), what="the main screen")
        # The document is untouched, the earlier converted file intact, and
        # nothing else is left.
        self.assertEqual(s.file("DOC.TXT"), data)
        self.assertEqual(s.file("DOC.KDL"), old)
        self.assertEqual(sorted(os.listdir(s.dir)), ["DOC.KDL", "DOC.TXT"])
        self.assertEqual(s.quit(), 0)
        self.assertTerminalRestored(s)

    def test_directory_not_writable(self):
        s = self.start(files={"DOC.TXT": sjis_document(PROSE)}, as_nobody=True)
        os.chmod(s.dir, 0o555)
        choose_document(s, "DOC.TXT")
        s.wait_for("今日は")
        s.keys("F4")
        s.wait_for("ディスク書き込みエラーです。")
        s.keys("x")  # the message waits for a key
        # No converted file to show: the main screen comes back.
        rows = s.wait_until(lambda rows: not any("ディスク書き込み" in r for r in rows), what="the main screen")
        self.assertNotIn("文書ファイルがあらせんに。", "".join(rows))
        self.assertEqual(sorted(os.listdir(s.dir)), ["DOC.TXT"])
        self.assertEqual(s.quit(), 0)

    def test_document_deleted_between_selection_and_conversion(self):
        old = b"the earlier conversion\r\n"
        s = self.start(files={"DOC.TXT": sjis_document(PROSE), "DOC.KDL": old})
        choose_document(s, "DOC.TXT", place=2)
        s.wait_for("今日は")
        os.remove(os.path.join(s.dir, "DOC.TXT"))
        s.keys("F4")
        # The red "入力ファイルなし[...DOC.TXT]" stays until a key, and then
        # no earlier converted file is shown as if it were the result.
        s.wait_for("入力ファイルなし[")
        rows = s.settle()
        self.assertTrue(any("入力ファイルなし[" in r and "DOC.TXT]" in r for r in rows), "\n".join(rows))
        s.keys("x")
        rows = s.wait_until(lambda rows: not any("入力ファイルなし" in r for r in rows), what="the main screen")
        self.assertNotIn("the earlier conversion", "".join(rows))
        self.assertEqual(s.file("DOC.KDL"), old)
        self.assertEqual(sorted(os.listdir(s.dir)), ["DOC.KDL"])
        self.assertEqual(s.quit(), 0)

    def test_dictionary_unreadable(self):
        s = self.start(args=["MY.DIC"], files={"DOC.TXT": sjis_document(PROSE), "MY.DIC": b"A;B\r\n"},
                       as_nobody=True)
        os.chmod(os.path.join(s.dir, "MY.DIC"), 0o200)
        choose_document(s, "DOC.TXT")
        s.wait_for("今日は")
        s.keys("F4")
        s.wait_for("辞書ファイルがあらせんに。")
        s.keys("x")
        s.wait_for("#ERROR8:")
        self.assertEqual(s.file("DOC.KDL"), " #ERROR8:辞書ファイルが見つかりません。[MY.DIC]".encode("cp932"))
        self.assertEqual(s.quit(("q",)), 0)

    def test_signals_during_a_conversion(self):
        # Every position walks down one long key of 250 bytes before it
        # fails, so the conversion takes a while: on one thread when the text
        # offers nowhere to cut it, on several when every run of A ends in a
        # blank.
        dictionary = b"A" * 250 + b"B;x\r\n"
        one_thread = b"A" * (4 << 20)
        in_pieces = (b"A" * 249 + b" ") * ((16 << 20) // 250)
        for sig, data in ((signal.SIGHUP, one_thread), (signal.SIGTERM, one_thread),
                          (signal.SIGHUP, in_pieces), (signal.SIGTERM, in_pieces)):
            with self.subTest(sig=sig, size=len(data)):
                s = self.start(files={"NAGOYA.DIC": dictionary, "BIG.TXT": data})
                choose_document(s, "BIG.TXT", place=1)
                s.wait_for("AAAA", timeout=30)
                s.keys("F4")
                s.wait_for("只今変換作業中")
                assert_signal_ends_it(self, s, sig, "during the conversion")
                # The document is untouched and no converted file was made.
                self.assertFalse(os.path.exists(os.path.join(s.dir, "BIG.KDL")))
                self.assertEqual(s.file("BIG.TXT"), data)


class ViewerFaultTest(KudelTestCase):
    def in_viewer(self):
        s = self.start(files={"DOC.TXT": sjis_document(PROSE * 20)})
        choose_document(s, "DOC.TXT")
        s.wait_for("今日は")
        return s

    def test_signals_in_the_viewer(self):
        for sig in (signal.SIGTERM, signal.SIGHUP):
            with self.subTest(sig=sig):
                s = self.in_viewer()
                assert_signal_ends_it(self, s, sig, "in the viewer")

    def test_sigterm_in_the_selector_and_the_dialogs(self):
        for key, shown in (("F3", "DOC.TXT"), ("F5", "新しい辞書："), ("F7", "新しいパス名：")):
            with self.subTest(key=key):
                s = self.start(files={"DOC.TXT": sjis_document(PROSE)})
                s.wait_for("を読みゃーせ")
                s.keys(key)
                s.wait_for(shown)
                assert_signal_ends_it(self, s, signal.SIGTERM, "after " + key)

    def test_resize_during_the_viewer(self):
        s = self.in_viewer()
        s.tmux("resize-window", "-x", "40", "-y", "10")
        s.wait_for("needs a terminal of at least")
        s.keys("Space")  # a page turn while the notice is shown
        s.tmux("resize-window", "-x", "80", "-y", "25")
        rows = s.wait_for("DOC.TXT")
        self.assertIn("今日は", "".join(rows[1:23]))
        self.assertEqual(s.quit(("q",)), 0)
        self.assertTerminalRestored(s)


if __name__ == "__main__":
    unittest.main()

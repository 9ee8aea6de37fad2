"""Signals and resizes in each screen: the program ends at once and gives the
terminal back, or redraws itself, and no process is left behind."""

import os
import signal
import subprocess
import time
import unittest

from kudel_e2e import KudelTestCase


def in_game(rows):
    return len(rows) >= 24 and "ＰＩＬＫＯＴＡ" in rows[0]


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


class SignalTest(KudelTestCase):
    def check_signal(self, screen, sig):
        s = self.start()
        getattr(Screens, screen)(s)
        pid = s.pid()
        self.assertIsNotNone(pid)
        os.kill(pid, sig)
        self.assertEqual(s.exit_status(), 128 + sig, "%s in the %s" % (signal.Signals(sig).name, screen))
        self.assertTrue(process_gone(pid))
        if sig != signal.SIGHUP:
            self.assertTerminalRestored(s)

    def test_sigterm_in_each_screen(self):
        for screen in ("menu", "game", "logout"):
            with self.subTest(screen=screen):
                self.check_signal(screen, signal.SIGTERM)

    def test_sighup_in_each_screen(self):
        for screen in ("menu", "game", "logout"):
            with self.subTest(screen=screen):
                self.check_signal(screen, signal.SIGHUP)

    def test_sigint_and_sigquit_from_outside(self):
        for sig in (signal.SIGINT, signal.SIGQUIT):
            with self.subTest(sig=sig):
                self.check_signal("menu", sig)

    def test_closing_the_pane_ends_the_program(self):
        s = self.start()
        Screens.game(s)
        pid = s.pid()
        s.tmux("kill-pane", "-t", "0", check=False)
        self.assertTrue(process_gone(pid), "kudel still runs after its terminal went away")


class ResizeTest(KudelTestCase):
    def test_resize_during_the_game(self):
        s = self.start()
        Screens.game(s)
        s.tmux("resize-window", "-x", "40", "-y", "10")
        s.wait_for("needs a terminal of 80 x 25")
        time.sleep(0.5)  # the game goes on underneath
        s.tmux("resize-window", "-x", "80", "-y", "25")
        rows = s.wait_until(in_game, what="the game drawn again")
        self.assertIn("SISTEMA MENAJES", rows[16])
        s.keys("Escape")
        s.wait_for("NAGOYA.DIC")
        s.keys("F10", "Enter")
        s.wait_for("A>CLS")
        s.keys("Enter")
        self.assertEqual(s.exit_status(), 0)
        self.assertTerminalRestored(s)


if __name__ == "__main__":
    unittest.main()

"""The game behind the boss key, in a real terminal."""

import os
import time
import unicodedata
import unittest

from kudel_e2e import KudelTestCase


def cols(row, start, width):
    """The text of a row from screen column `start` (from 1), `width` columns
    wide; wide characters take two columns, as in tmux."""
    out, col, used = [], 1, 0
    for ch in row:
        w = 2 if unicodedata.east_asian_width(ch) in ("W", "F") else 1
        if col >= start and col + w <= start + width:
            out.append(ch)
            used += w
        col += w
    return "".join(out) + " " * (width - used)


def on_game_screen(rows):
    return len(rows) >= 24 and "ＰＩＬＫＯＴＡ" in rows[0] and "SISTEMA MENAJES" in rows[16]


def on_main_screen(rows):
    return len(rows) >= 25 and "KUDELJr." in rows[0] and "NAGOYA.DIC" in rows[23]


def number(row, start, width):
    return int(cols(row, start, width))


def sleeps_so_far(pid):
    """How often the program went to sleep so far (each time it woke up again)."""
    total = 0
    for task in os.listdir("/proc/%d/task" % pid):
        with open("/proc/%d/task/%s/status" % (pid, task)) as f:
            for line in f:
                if line.startswith("voluntary_ctxt_switches:"):
                    total += int(line.split()[1])
    return total


def piece_rows(rows):
    """The well's rows (1-20) that show a cell of the piece."""
    return [r for r in range(1, 21) if "□" in cols(rows[r + 2], 31, 20)]


class GameTest(KudelTestCase):
    def start_game(self, key):
        s = self.start()
        s.wait_for("を読みゃーせ")
        s.keys(key)
        rows = s.wait_until(on_game_screen, what="the game screen")
        return s, rows

    def test_escape_opens_the_game_and_escape_brings_the_menu_back(self):
        s, rows = self.start_game("Escape")
        self.assertIn("☆ ＰＩＬＫＯＴＡ Ｊｒ．☆   version 1.19", rows[0])
        escapes = s.screen_escapes().split("\n")
        self.assertTrue(escapes[0].startswith("\x1b[30m\x1b[106m"), "the title bar is reverse cyan")
        # The well: light frame on the top and left, heavy on the bottom and
        # right, joined at the corners.
        self.assertEqual(cols(rows[2], 29, 24), "┌" + "─" * 22 + "┒")
        self.assertEqual(cols(rows[23], 29, 24), "┕" + "━" * 22 + "┛")
        for r in range(4, 24):
            self.assertEqual(cols(rows[r - 1], 29, 1), "│", r)
            self.assertEqual(cols(rows[r - 1], 52, 1), "┃", r)
        # The panels and their boxes.
        self.assertEqual(cols(rows[4], 15, 14), " LINEAS RESTAS")
        self.assertEqual(cols(rows[5], 15, 14), "┌────────────┒")
        self.assertEqual(cols(rows[6], 15, 14), "│       50   ┃")
        self.assertEqual(cols(rows[7], 15, 14), "┕━━━━━━━━━━━━┛")
        self.assertEqual(cols(rows[9], 15, 14), "│  SOLO      ┃")
        self.assertEqual(cols(rows[15], 15, 14), "│  CUARTETO  ┃")
        self.assertEqual(cols(rows[4], 54, 14), "BLOQUE PROXIMO")
        self.assertEqual(cols(rows[12], 53, 13), " TODOS PUNTOS")
        self.assertEqual(cols(rows[14], 53, 14), "│         0  ┃")
        self.assertEqual(cols(rows[18], 5, 24), "┌" + "─" * 22 + "┒")
        self.assertEqual(cols(rows[19], 5, 24), "│ TIPO ESC PARA FIN.   ┃")
        self.assertEqual(cols(rows[22], 5, 24), "│    TIEMPO    1000    ┃")
        self.assertEqual(cols(rows[13], 2, 13), "PILKO Jr. est")
        # The figures: yellow reverse cells with the eyes and red mouths.
        self.assertEqual(cols(rows[9], 1, 14), " ﾛﾛﾛﾛﾛﾛﾛ @ ﾛﾛ ")
        self.assertIn("\x1b[101mﾛﾛﾛ", escapes[10], "the red mouth")
        # The falling piece is in the well: four cells, drawn narrow in tmux.
        well = "".join(cols(r, 31, 20) for r in rows[3:23])
        self.assertEqual(well.count("□"), 4)

        # A few keys: right, down (one point), and the hard drop (two points a row).
        s.keys("Right", "Down")
        s.wait_until(lambda rows: number(rows[14], 56, 8) == 1, what="a point for the soft drop")
        s.keys("Space")
        rows = s.wait_until(lambda rows: number(rows[14], 56, 8) > 10, what="the points of the hard drop")
        self.assertEqual(number(rows[14], 56, 8) % 2, 1)

        s.keys("Escape")
        s.wait_until(on_main_screen, what="the main screen")
        # The menu waits at the boss-key item.
        menu = s.screen_escapes().split("\n")[24]
        self.assertIn("\x1b[30m\x1b[103mエラぇー", menu)
        self.assertEqual(s.quit(), 0)
        self.assertTerminalRestored(s)

    def test_f9_starts_the_game_and_the_digit_keys_play_it(self):
        s, rows = self.start_game("F9")
        # 1 pauses until another key.
        s.keys("1")
        rows = s.wait_for("ちょっと待ったー！")
        self.assertIn("キー押してちょー！！", rows[22])
        s.keys("x")
        rows = s.wait_for("TIPO")
        self.assertIn("TIPO ESC PARA FIN.", rows[19])
        # 2 is the soft drop, 0 the hard drop.
        s.keys("2")
        s.wait_until(lambda rows: number(rows[14], 56, 8) == 1, what="a point for the soft drop")
        s.keys("0")
        s.wait_until(lambda rows: number(rows[14], 56, 8) > 10, what="the points of the hard drop")
        s.keys("Escape")
        s.wait_until(on_main_screen, what="the main screen")
        self.assertEqual(s.quit(), 0)

    def test_a_game_left_alone_sleeps_and_wakes_for_gravity_and_keys(self):
        s, rows = self.start_game("Escape")
        s.settle(quiet=0.5)
        pid = s.pid()
        before = sleeps_so_far(pid)
        start_rows = piece_rows(s.screen())
        # Gravity still moves the piece a row a second at the start.
        rows = s.wait_until(lambda rows: piece_rows(rows) and piece_rows(rows)[0] > start_rows[0] + 1,
                            timeout=6.0, what="two rows of gravity")
        woke = sleeps_so_far(pid) - before
        # A pass every millisecond used to wake it about a thousand times a
        # second; now it wakes for the gravity steps and the frames.
        self.assertLess(woke, 100, "wake-ups in two gravity steps")
        # A key wakes it at once and acts: the soft drop scores a point.
        s.keys("Down")
        s.wait_until(lambda rows: number(rows[14], 56, 8) == 1, timeout=2.0, what="a point for the soft drop")
        # And again after a quiet while.
        time.sleep(0.7)
        s.keys("2")
        s.wait_until(lambda rows: number(rows[14], 56, 8) == 2, timeout=2.0, what="a second point")
        s.keys("Escape")
        s.wait_until(on_main_screen, what="the main screen")
        self.assertEqual(s.quit(), 0)
        self.assertTerminalRestored(s)


if __name__ == "__main__":
    unittest.main()

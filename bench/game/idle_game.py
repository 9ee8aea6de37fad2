"""A game left alone in tmux: the CPU time it takes, how often it wakes up,
and the bytes it writes to the terminal per second.

usage: idle_game.py KUDEL_BINARY [SECONDS]

The program runs in a private tmux server in an 80 x 25 pane (the harness
of the end-to-end tests); ESC in the menu starts the game, then nothing is
typed. The pane's output is piped to a file for the byte count, and the CPU
time and the count of sleeps (voluntary context switches: each is one
wake-up) are read from /proc before and after.
"""

import os
import re
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "e2e"))

import kudel_e2e  # noqa: E402


def cpu_ticks(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime + stime


def wake_ups(pid):
    """The times the program went to sleep so far, over all its threads."""
    total = 0
    for task in os.listdir("/proc/%d/task" % pid):
        with open("/proc/%d/task/%s/status" % (pid, task)) as f:
            for line in f:
                if line.startswith("voluntary_ctxt_switches:"):
                    total += int(line.split()[1])
    return total


def main():
    kudel_e2e.KUDEL_BIN = os.path.abspath(sys.argv[1])
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 60.0
    out = tempfile.NamedTemporaryFile(prefix="kudel-bench-pane-", delete=False)
    out.close()
    s = kudel_e2e.KudelSession()
    try:
        s.wait_main_menu()
        s.keys("Escape")
        s.wait_for("SISTEMA MENAJES")
        s.settle(quiet=0.5)
        pid = s.pid()
        s.tmux("pipe-pane", "-O", "cat >> %s" % kudel_e2e.shquote(out.name))
        time.sleep(0.2)
        start_bytes = os.path.getsize(out.name)
        t0 = time.monotonic()
        tick = os.sysconf("SC_CLK_TCK")
        c0 = cpu_ticks(pid)
        w0 = wake_ups(pid)
        time.sleep(seconds)
        c1 = cpu_ticks(pid)
        w1 = wake_ups(pid)
        elapsed = time.monotonic() - t0
        total = os.path.getsize(out.name) - start_bytes
        s.tmux("pipe-pane")
        rows = s.screen()
        cpu = (c1 - c0) / tick
        print("game left alone for %.1f s in tmux" % elapsed)
        print("  CPU time   %.2f s  (%.2f%% of one core)" % (cpu, 100.0 * cpu / elapsed))
        print("  wake-ups   %d  (%.1f a second)" % (w1 - w0, (w1 - w0) / elapsed))
        print("  terminal   %d bytes  (%.0f bytes/s)" % (total, total / elapsed))
        # The same while the game is paused.
        s.keys("1")
        s.wait_for("ちょっと待ったー")
        pause_seconds = max(5.0, seconds / 6)
        p0 = cpu_ticks(pid)
        pw0 = wake_ups(pid)
        t1 = time.monotonic()
        time.sleep(pause_seconds)
        paused_cpu = (cpu_ticks(pid) - p0) / tick
        paused_wake_ups = wake_ups(pid) - pw0
        paused_elapsed = time.monotonic() - t1
        print("  paused     %.2f s CPU in %.1f s  (%.2f%% of one core, %.1f wake-ups a second)"
              % (paused_cpu, paused_elapsed, 100.0 * paused_cpu / paused_elapsed, paused_wake_ups / paused_elapsed))
        shown = re.search(r"TIEMPO\s+(-?\d+)", rows[22])
        print("  TIEMPO at the end: %s" % (shown.group(1) if shown else "?"))
    finally:
        s.close()
        os.unlink(out.name)


if __name__ == "__main__":
    main()

"""End-to-end tests of kudel in tmux, a real terminal.

Each session runs the built program in a private tmux server (its own
socket, no configuration file) in a pane of the given size, in a temporary
directory of its own. The pane runs a small shell wrapper that records the
terminal settings (`stty -a`) before and after the program and its exit
status, so that tests can check that the terminal was given back as it was.

Environment: KUDEL_BIN (the program), KUDEL_DATA (the built data files).
"""

import os
import shutil
import subprocess
import tempfile
import time
import unicodedata
import unittest
import uuid

KUDEL_BIN = os.environ.get("KUDEL_BIN", "")
KUDEL_DATA = os.environ.get("KUDEL_DATA", "")
# The batch converter beside the program, and the bundled dictionary.
KUDEL_CONVERT = os.environ.get("KUDEL_CONVERT") or os.path.join(
    os.path.dirname(KUDEL_BIN), "tools", "kudel-convert", "kudel-convert")
BUNDLED = os.path.join(KUDEL_DATA, "NAGOYA.DIC")

NOBODY = 65534

# Longer than the program's ESC timeout (25 ms), so that a lone Escape is
# never read as the start of a key sequence.
ESC_PAUSE = 0.15


def to_sjis(text):
    """UTF-8 text as the Shift-JIS bytes the program reads (CP932)."""
    return text.encode("cp932")


def from_sjis(data):
    return data.decode("cp932", errors="replace")


def document(lines):
    """Lines of text as a Shift-JIS document with CR LF line ends."""
    return b"".join(to_sjis(line) + b"\r\n" for line in lines)


def in_game(rows):
    """The game's screen is up: its title bar (in a pane of 25 rows) or its
    key hints (which its pause covers)."""
    return (len(rows) >= 24 and "ＰＩＬＫＯＴＡ" in rows[0]) or any("TIPO ESC PARA FIN." in r for r in rows)


def choose_document(s, name, place=1):
    """F3 and Return on the entry at the place after "..\\"."""
    s.wait_for("を読みゃーせ")
    s.keys("F3")
    s.wait_for(name)
    s.keys(*(["Right"] * place), "Enter")


def width(ch):
    """The columns a character takes in the pane (as tmux counts them)."""
    return 2 if unicodedata.east_asian_width(ch) in "WF" else 1


def columns_of(row):
    """The row as (column, character) pairs, columns from 0."""
    out, col = [], 0
    for ch in row:
        out.append((col, ch))
        col += width(ch)
    return out


def piece_top(rows):
    """The topmost row of the pane that holds a block of the game's well, or None."""
    for i, row in enumerate(rows):
        if "┌──────────────────────┒" in row:
            cols = columns_of(row)
            left = next(c for c, ch in cols if ch == "┌" and row.index("┌──────────────────────┒") <= cols.index((c, ch)))
            well = (left + 1, left + 23)
            for j in range(i + 1, len(rows)):
                if any(well[0] <= c < well[1] and ch == "□" for c, ch in columns_of(rows[j])):
                    return j
            return None
    return None


class TempDirTest(unittest.TestCase):
    """A test with a temporary directory of its own (self.tmp), removed
    after it; shared: the directory and the files written into it are any
    user's (the tests also run unprivileged)."""

    tmp_prefix = "kudel-e2e-"
    shared = False

    def setUp(self):
        super().setUp()
        self.tmp = tempfile.TemporaryDirectory(prefix=self.tmp_prefix)
        self.addCleanup(self.tmp.cleanup)
        if self.shared:
            os.chmod(self.tmp.name, 0o777)

    def path(self, name, data=None):
        """The path of name in the directory; with data, the file is written first."""
        p = os.path.join(self.tmp.name, name)
        if data is not None:
            with open(p, "wb") as f:
                f.write(data)
            if self.shared:
                os.chmod(p, 0o666)
        return p


class KudelSession:
    def __init__(self, args=(), width=80, height=25, cwd=None, env=None, files=None, prefix="", as_nobody=False):
        """prefix: shell commands run in the pane before the program (limits,
        traps); as_nobody: the program runs as the user nobody, so that file
        permissions hold (the tests may run as root), and the files given
        are nobody's; a test that is not root runs it as itself."""
        self.server = "kudel-e2e-%d-%s" % (os.getpid(), uuid.uuid4().hex[:8])
        self.own_dir = cwd is None
        self.dir = cwd or tempfile.mkdtemp(prefix="kudel-e2e-")
        self.meta = tempfile.mkdtemp(prefix="kudel-e2e-meta-")
        # Already unprivileged (the journeys run once more as nobody): the
        # program runs as this user.
        self.as_other = as_nobody and os.geteuid() == 0
        self.uid = NOBODY if self.as_other else os.geteuid()
        if files:
            for name, data in files.items():
                path = os.path.join(self.dir, name)
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, "wb") as f:
                    f.write(data)
                if self.as_other:  # the files of the user who runs the program
                    os.chown(path, NOBODY, NOBODY)
        environment = {"TERM": "xterm-256color", "LANG": "C.UTF-8"}
        if KUDEL_DATA:
            environment["KUDEL_DATA_DIR"] = KUDEL_DATA
        environment.update(env or {})
        exports = " ".join("%s=%s" % (k, shquote(v)) for k, v in environment.items())
        runner = "setpriv --reuid=65534 --regid=65534 --clear-groups " if self.as_other else ""
        if self.as_other:
            os.chmod(self.dir, 0o777)
        command = (
            "cd %s; stty -a > %s/stty.before; %s %s env %s %s %s; echo $? > %s/status.tmp; "
            "mv %s/status.tmp %s/status; stty -a > %s/stty.tmp; mv %s/stty.tmp %s/stty.after; "
            "exec sleep 100000"
            % (shquote(self.dir), self.meta, prefix, runner, exports, shquote(KUDEL_BIN),
               " ".join(shquote(a) for a in args), self.meta, self.meta, self.meta, self.meta, self.meta,
               self.meta)
        )
        self.tmux("new-session", "-d", "-x", str(width), "-y", str(height), "sh", "-c", command)
        self.tmux("set-option", "-g", "remain-on-exit", "on")
        self.tmux("set-option", "-g", "status", "off")
        self.tmux("resize-window", "-x", str(width), "-y", str(height))

    # tmux
    def tmux(self, *args, check=True):
        return subprocess.run(["tmux", "-L", self.server, "-f", "/dev/null"] + list(args),
                              check=check, capture_output=True, text=True)

    def close(self):
        self.tmux("kill-server", check=False)
        shutil.rmtree(self.meta, ignore_errors=True)
        if self.own_dir:
            shutil.rmtree(self.dir, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    # The screen
    def screen(self):
        """The pane's rows as text."""
        out = self.tmux("capture-pane", "-p").stdout
        rows = out.split("\n")
        if rows and rows[-1] == "":
            rows.pop()
        return rows

    def screen_escapes(self):
        """The pane with its colour escapes (capture-pane -e)."""
        return self.tmux("capture-pane", "-p", "-e").stdout

    def row(self, n):
        """Row n (from 1) of the pane."""
        rows = self.screen()
        return rows[n - 1] if n - 1 < len(rows) else ""

    def wait_for(self, text, timeout=10.0):
        """Waits until text appears on the screen; returns the screen."""
        deadline = time.time() + timeout
        while True:
            rows = self.screen()
            if any(text in r for r in rows):
                return rows
            if time.time() > deadline:
                raise AssertionError("timed out waiting for %r; screen:\n%s" % (text, "\n".join(rows)))
            time.sleep(0.05)

    def wait_until(self, predicate, timeout=10.0, what="condition"):
        deadline = time.time() + timeout
        while True:
            rows = self.screen()
            if predicate(rows):
                return rows
            if time.time() > deadline:
                raise AssertionError("timed out waiting for %s; screen:\n%s" % (what, "\n".join(rows)))
            time.sleep(0.05)

    def settle(self, quiet=0.3, timeout=10.0):
        """Waits until the screen has not changed for `quiet` seconds."""
        deadline = time.time() + timeout
        last = self.screen()
        since = time.time()
        while time.time() < deadline:
            time.sleep(0.05)
            now = self.screen()
            if now != last:
                last = now
                since = time.time()
            elif time.time() - since >= quiet:
                return now
        return last

    def wait_main_menu(self, timeout=15.0):
        """Waits for the main screen after the credits."""
        return self.wait_until(lambda rows: len(rows) >= 25 and "NAGOYA" in "".join(rows[23:24]) or
                               any("解  説 を読みゃーせ" in r for r in rows), timeout, "the main screen")

    # Keys
    def keys(self, *names):
        """tmux key names (F3, Enter, Left, ...) or literal strings, sent one call each."""
        for name in names:
            if name == "Escape":
                self.tmux("send-keys", "Escape")
                time.sleep(ESC_PAUSE)
            else:
                self.tmux("send-keys", name)
                time.sleep(0.05)

    def type(self, text):
        """Literal text (UTF-8; the terminal's typed text)."""
        self.tmux("send-keys", "-l", text)
        time.sleep(0.05)

    def hex(self, *codes):
        """Raw bytes, for example hex(0x11) for ^Q."""
        self.tmux("send-keys", "-H", *("%02x" % c for c in codes))
        time.sleep(0.05)

    # The program
    def pid(self):
        out = self.tmux("list-panes", "-F", "#{pane_pid}").stdout.strip()
        shell = int(out.splitlines()[0])
        children = subprocess.run(["pgrep", "-P", str(shell)], capture_output=True, text=True).stdout.split()
        for child in children:
            try:
                with open("/proc/%s/comm" % child) as f:
                    if f.read().strip() == "kudel":
                        return int(child)
            except OSError:
                pass
        return None

    def quit(self, first_keys=()):
        """Ends the program the user's way: F10, Return, and Return at the
        log-out screen's prompt. Returns the exit status."""
        self.keys(*first_keys, "F10", "Enter")
        # Generous: the first keys may leave a viewer that is still loading
        # a large result on a busy machine.
        self.wait_for("A>CLS", timeout=60.0)
        self.keys("Enter")
        return self.exit_status()

    def exit_status(self, timeout=10.0):
        """Waits for the program to end; returns its exit status."""
        path = os.path.join(self.meta, "status")
        deadline = time.time() + timeout
        while not os.path.exists(path):
            if time.time() > deadline:
                raise AssertionError("kudel did not end; screen:\n%s" % "\n".join(self.screen()))
            time.sleep(0.05)
        with open(path) as f:
            return int(f.read().strip())

    def stty(self):
        """The terminal settings before and after the program (the after file
        appears whole: it is written under another name first)."""
        after = os.path.join(self.meta, "stty.after")
        deadline = time.time() + 5
        # The shell makes the file before stty writes into it.
        while not (os.path.exists(after) and os.path.getsize(after) > 0) and time.time() < deadline:
            time.sleep(0.05)
        with open(os.path.join(self.meta, "stty.before")) as f:
            before = f.read()
        with open(after) as f:
            return before, f.read()

    def file(self, name):
        with open(os.path.join(self.dir, name), "rb") as f:
            return f.read()


def spawn_in_pty(args=(), cwd="/tmp", env=None):
    """Runs the program in a pseudo-terminal of 80 x 25 that the caller
    plays itself (no tmux): returns the process id and the terminal's end."""
    import fcntl
    import pty
    import struct
    import termios
    pid, fd = pty.fork()
    if pid == 0:
        environment = {"TERM": "xterm", "LANG": "C.UTF-8", "PATH": "/usr/bin:/bin"}
        if KUDEL_DATA:
            environment["KUDEL_DATA_DIR"] = KUDEL_DATA
        environment.update(env or {})
        os.chdir(cwd)
        os.execve(KUDEL_BIN, [KUDEL_BIN] + list(args), environment)
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    return pid, fd


def read_pty(fd, seconds, until=None):
    """What the program sends within the given time, or until the bytes
    `until` have come."""
    import select
    data = b""
    deadline = time.time() + seconds
    while time.time() < deadline:
        ready, _, _ = select.select([fd], [], [], 0.05)
        if not ready:
            continue
        try:
            chunk = os.read(fd, 65536)
        except OSError:
            break
        if not chunk:
            break
        data += chunk
        if until is not None and until in data:
            break
    return data


def end_pty_program(pid, fd):
    try:
        os.kill(pid, 15)
    except ProcessLookupError:
        pass
    try:
        os.waitpid(pid, 0)
    except ChildProcessError:
        pass
    os.close(fd)


def shquote(s):
    return "'" + str(s).replace("'", "'\\''") + "'"


class KudelTestCase(unittest.TestCase):
    """A test case with a session helper that is closed afterwards."""

    def setUp(self):
        if not KUDEL_BIN or not os.path.exists(KUDEL_BIN):
            self.fail("KUDEL_BIN does not name the built program")
        self.sessions = []

    def tearDown(self):
        for s in self.sessions:
            s.close()

    def start(self, *args, **kwargs):
        s = KudelSession(*args, **kwargs)
        self.sessions.append(s)
        return s

    def assertTerminalRestored(self, session):
        before, after = session.stty()
        self.assertEqual(before, after, "stty -a differs after the program")

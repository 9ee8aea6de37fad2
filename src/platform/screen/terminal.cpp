#include "platform/screen/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/base/clock.h"
#include "platform/base/runtime.h"

namespace {

// Sent when the program takes the terminal: alternate screen (which also
// saves the cursor), autowrap off, cursor hidden, screen cleared.
constexpr char kEnterSequence[] = "\x1b[?1049h\x1b[?7l\x1b[?25l\x1b[0m\x1b[H\x1b[2J";

// What the terminal is asked at start, in one go, answered in this order:
// is the cursor shown, is autowrap on (DECRQM), does it speak the kitty
// keyboard protocol, which modifyOtherKeys level is set; the width of an
// ambiguous glyph (where it is not set by KUDEL_AMBIGUOUS_WIDTH); and last
// the device attributes, which every terminal answers, so that their answer
// ends the wait.
constexpr char kScreenQuestions[] = "\x1b[?25$p\x1b[?7$p";  // asked before the terminal is taken
constexpr char kKeyboardQuestions[] = "\x1b[?u\x1b[?4m";    // on the alternate screen: kitty keeps a mode per screen
constexpr char kWidthQuestion[] = "\x1b[1;1H\xe2\x96\xa1\x1b[6n";  // U+25A1, then where is the cursor?
constexpr char kLastQuestion[] = "\x1b[c";
constexpr int64_t kAnswerWaitMicros = 300000;

// The keyboard modes asked for where the terminal offers them: the kitty
// protocol's "disambiguate" flag (the ESC key then arrives as a sequence), or
// else xterm's modifyOtherKeys at level 2. Both are given back at exit and
// on a stop, and asked for again on continuing.
constexpr char kKittyOn[] = "\x1b[>1u";
constexpr char kKittyOff[] = "\x1b[<u";
constexpr char kModifyOtherKeysOn[] = "\x1b[>4;2m";

// Sent when it gives the terminal back: CAN first ends any sequence that a
// signal interrupted; then attributes, autowrap, keyboard mode and cursor as
// they were, and the main screen with its saved cursor. Made at start,
// written from signal handlers.
struct Sequence {
  char bytes[96];
  size_t size = 0;
  void Add(const char* s) {
    for (; *s && size < sizeof bytes; ++s) bytes[size++] = *s;
  }
};
Sequence g_leave;
Sequence g_keyModeOn;

int g_in = -1;
int g_out = -1;
termios g_saved{};
termios g_raw{};
volatile sig_atomic_t g_active = 0;
volatile sig_atomic_t g_redraw = 0;
volatile sig_atomic_t g_sizeStale = 1;  // the size is asked anew after a resize
int g_columns = 80;
int g_rows = 25;
volatile sig_atomic_t g_gone = 0;
// Lock-free, so the signal handlers may set them.
std::atomic<uint32_t> g_continues{0};
std::atomic<int64_t> g_stoppedAt{0};
int g_wakePipe[2] = {-1, -1};
TerminalInput g_input{};
AmbiguousWidth g_ambiguous = AmbiguousWidth::Unknown;

void WriteRaw(const char* s, size_t n) {
  while (n > 0) {
    ssize_t w = write(g_out, s, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return;
    }
    s += w;
    n -= static_cast<size_t>(w);
  }
}

// Async-signal-safe: only write(2) and tcsetattr(3).
void GiveBackTerminal() {
  if (!g_active) return;
  g_active = 0;
  if (!g_gone) WriteRaw(g_leave.bytes, g_leave.size);
  tcsetattr(g_in, TCSADRAIN, &g_saved);
}

void TakeTerminal() {
  tcsetattr(g_in, TCSADRAIN, &g_raw);
  WriteRaw(kEnterSequence, sizeof kEnterSequence - 1);
  WriteRaw(g_keyModeOn.bytes, g_keyModeOn.size);
  g_active = 1;
}

// The sequence that gives the terminal back with the modes it said it had
// at start; until it has answered, as most terminals have them (cursor
// shown, autowrap on).
void SetLeaveSequence(bool cursorShown, bool autowrap, const char* keyModeOff) {
  Sequence leave;
  leave.Add("\x18\x1b[0m");
  if (autowrap) leave.Add("\x1b[?7h");
  leave.Add(cursorShown ? "\x1b[?25h" : "\x1b[?25l");
  leave.Add(keyModeOff);
  leave.Add("\x1b[?1049l");
  // A signal handler may write it at any moment: never half made.
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &before);
  g_leave = leave;
  sigprocmask(SIG_SETMASK, &before, nullptr);
}

void Wake() {
  if (g_wakePipe[1] >= 0) {
    char c = 1;
    ssize_t ignored = write(g_wakePipe[1], &c, 1);
    (void)ignored;
  }
}

// Async-signal-safe: whether the terminal hung up (its other end closed, as
// when the window is closed), as against a SIGHUP sent by someone else
// (kill -HUP) while it is still there. A poll for nothing reports the hang-up
// alone.
bool TerminalHungUp() {
  pollfd ends[2] = {{g_in, 0, 0}, {g_out, 0, 0}};
  if (poll(ends, 2, 0) < 0) return false;
  for (const pollfd& end : ends) {
    if (end.revents & (POLLHUP | POLLERR | POLLNVAL)) return true;
  }
  return false;
}

void OnFatalSignal(int sig) {
  int saved = errno;
  // Only a terminal that is gone is not written to: one that is still there
  // gets its screen, cursor and settings back.
  if (sig == SIGHUP && TerminalHungUp()) g_gone = 1;
  GiveBackTerminal();
  signal(sig, SIG_DFL);
  errno = saved;
  raise(sig);
}

void OnResize(int) {
  int saved = errno;
  g_sizeStale = 1;
  g_redraw = 1;
  Wake();
  errno = saved;
}

void OnStop(int) {
  int saved = errno;
  g_stoppedAt = MonotonicMicros();
  GiveBackTerminal();
  // Stop with the default action: it is blocked while this handler runs,
  // so it is let through here, and the process stops until it is continued.
  signal(SIGTSTP, SIG_DFL);
  raise(SIGTSTP);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  // Continued: block it again for the rest of this handler, take the
  // terminal again and draw everything anew.
  sigprocmask(SIG_BLOCK, &stop, nullptr);
  struct sigaction sa {};
  sa.sa_handler = OnStop;
  sa.sa_flags = SA_RESTART;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGTSTP, &sa, nullptr);
  TakeTerminal();
  g_sizeStale = 1;
  g_redraw = 1;
  Wake();
  errno = saved;
}

// Continued after a stop. After kill -TSTP the stop handler gave the
// terminal back and takes it again itself; after SIGSTOP, which no handler
// sees, the terminal is still the program's, but the shell wrote over the
// screen and may have set its own settings: they are set again, and
// everything is drawn anew.
void OnContinue(int) {
  int saved = errno;
  if (g_active) {
    g_stoppedAt = 0;
    tcsetattr(g_in, TCSADRAIN, &g_raw);
    WriteRaw("\x1b[?7l", 5);  // autowrap off
  }
  g_continues.fetch_add(1);
  g_sizeStale = 1;
  g_redraw = 1;
  Wake();
  errno = saved;
}

// Every signal whose default action ends the program, beside the crashes:
// each gives the terminal back first. A signal that was ignored when the
// program started (nohup, a shell's trap) stays ignored.
constexpr int kEndingSignals[] = {SIGTERM, SIGHUP,  SIGINT,  SIGQUIT,   SIGUSR1, SIGUSR2, SIGALRM,
                                  SIGXFSZ, SIGXCPU, SIGPROF, SIGVTALRM, SIGPWR,  SIGIO,   SIGSTKFLT};
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS, SIGTRAP};

bool IgnoredAtStart(int sig) {
  struct sigaction old {};
  return sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN;
}

template <typename F>
void ForEachHandledSignal(F f) {
  for (int sig : kEndingSignals) f(sig, false);
  for (int sig : kCrashSignals) f(sig, true);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) f(sig, false);
}

bool g_ignored[NSIG] = {};

void InstallSignals() {
  struct sigaction sa {};
  sigemptyset(&sa.sa_mask);
  sa.sa_handler = OnFatalSignal;
  ForEachHandledSignal([&sa](int sig, bool crash) {
    g_ignored[sig] = IgnoredAtStart(sig);
    if (g_ignored[sig]) return;
    sa.sa_flags = crash ? SA_RESETHAND : 0;
    sigaction(sig, &sa, nullptr);
  });
  sa.sa_flags = SA_RESTART;
  sa.sa_handler = OnResize;
  sigaction(SIGWINCH, &sa, nullptr);
  sa.sa_handler = OnStop;
  sigaction(SIGTSTP, &sa, nullptr);
  sa.sa_handler = OnContinue;
  sigaction(SIGCONT, &sa, nullptr);
  sa.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &sa, nullptr);
}

void RestoreSignals() {
  ForEachHandledSignal([](int sig, bool) {
    if (!g_ignored[sig]) signal(sig, SIG_DFL);
  });
  for (int sig : {SIGWINCH, SIGTSTP, SIGCONT, SIGPIPE}) signal(sig, SIG_DFL);
}

void DrainWakePipe() {
  char buf[64];
  while (read(g_wakePipe[0], buf, sizeof buf) > 0) {
  }
}

void ReadAvailable() {
  char buf[4096];
  for (;;) {
    pollfd p{g_in, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0 || !(p.revents & (POLLIN | POLLHUP | POLLERR))) return;
    ssize_t n = read(g_in, buf, sizeof buf);
    if (n > 0) {
      g_input.feed(std::string_view(buf, static_cast<size_t>(n)));
      continue;
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) return;
    // End of input or an error: the terminal went away.
    g_gone = 1;
    RuntimeError(kErrDiskRead, "the terminal went away");
  }
}

struct TerminalAnswers {
  bool cursorHidden = false;  // DECRQM ?25: 2 = reset
  bool autowrapOff = false;   // DECRQM ?7: 2 = reset
  bool kitty = false;         // "?" flags "u"
  int modifyOtherKeys = -1;   // ">4;" level "m"; -1 no answer
  int column = 0;             // cursor report after the probe glyph
  bool done = false;          // the device attributes came
};

int NumberAfter(const std::string& s, size_t at) {
  int n = 0;
  for (size_t i = at; i < s.size() && s[i] >= '0' && s[i] <= '9' && n < 100000; ++i) n = n * 10 + (s[i] - '0');
  return n;
}

void TakeAnswer(const std::string& a, TerminalAnswers& t) {
  if (a.size() < 2) return;
  char final = a.back();
  if (a[0] == '?' && final == 'c') {
    t.done = true;
  } else if (a[0] == '?' && final == 'u') {
    t.kitty = true;
  } else if (a[0] == '>' && final == 'm' && a.compare(0, 2, ">4") == 0) {
    t.modifyOtherKeys = a.size() > 3 && a[2] == ';' ? NumberAfter(a, 3) : 0;
  } else if (a.compare(0, 4, "?25;") == 0 && final == 'y') {
    t.cursorHidden = NumberAfter(a, 4) == 2;
  } else if (a.compare(0, 3, "?7;") == 0 && final == 'y') {
    t.autowrapOff = NumberAfter(a, 3) == 2;
  }
}

// Takes the terminal for the first time: asks it its modes and the width of
// an ambiguous glyph, and sets what is asked for and given back accordingly.
void TakeAndAskTerminal() {
  tcsetattr(g_in, TCSADRAIN, &g_raw);
  g_active = 1;
  const char* forced = std::getenv("KUDEL_AMBIGUOUS_WIDTH");
  bool widthForced = forced && (std::strcmp(forced, "narrow") == 0 || std::strcmp(forced, "wide") == 0);
  if (widthForced) g_ambiguous = std::strcmp(forced, "narrow") == 0 ? AmbiguousWidth::Narrow : AmbiguousWidth::Wide;
  // The Linux console has none of these modes and would show parts of the
  // questions as text.
  const char* term = std::getenv("TERM");
  bool console = term && std::strncmp(term, "linux", 5) == 0;
  std::string questions = console ? "" : kScreenQuestions;
  questions += kEnterSequence;
  if (!console) questions += kKeyboardQuestions;
  if (!widthForced) {
    g_input.expectCursorReport();
    questions += kWidthQuestion;
  }
  questions += kLastQuestion;
  WriteRaw(questions.data(), questions.size());
  TerminalAnswers t;
  int64_t deadline = MonotonicMicros() + kAnswerWaitMicros;
  bool haveColumn = widthForced;
  while (!(t.done && haveColumn)) {
    int row = 0;
    if (!haveColumn && g_input.takeCursorReport(row, t.column)) haveColumn = true;
    std::string answer;
    while (g_input.takeReport(answer)) TakeAnswer(answer, t);
    if (t.done && haveColumn) break;
    int64_t left = deadline - MonotonicMicros();
    if (left <= 0) break;
    pollfd p{g_in, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>((left + 999) / 1000)) > 0) ReadAvailable();
  }
  if (!widthForced) {
    WriteRaw("\x1b[1;1H  ", 8);
    g_ambiguous = t.column == 2   ? AmbiguousWidth::Narrow
                  : t.column == 3 ? AmbiguousWidth::Wide
                                  : AmbiguousWidth::Unknown;
  }
  std::string modeOff;
  g_keyModeOn = Sequence();
  if (t.kitty) {
    g_keyModeOn.Add(kKittyOn);
    modeOff = kKittyOff;
    g_input.setEscapeKeyIsSequence(true);
  } else if (t.modifyOtherKeys >= 0) {
    g_keyModeOn.Add(kModifyOtherKeysOn);
    modeOff = "\x1b[>4;" + std::to_string(t.modifyOtherKeys) + "m";
  }
  SetLeaveSequence(!t.cursorHidden, !t.autowrapOff, modeOff.c_str());
  WriteRaw(g_keyModeOn.bytes, g_keyModeOn.size);
}

}  // namespace

bool StartTerminal(const TerminalInput& input, std::string& error) {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    error = "standard input and output must be a terminal";
    return false;
  }
  g_in = STDIN_FILENO;
  g_out = STDOUT_FILENO;
  g_input = input;
  if (tcgetattr(g_in, &g_saved) != 0) {
    error = std::string("cannot read the terminal settings: ") + std::strerror(errno);
    return false;
  }
  g_raw = g_saved;
  g_raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
  g_raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  g_raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  g_raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  g_raw.c_cflag |= CS8;
  g_raw.c_cc[VMIN] = 1;
  g_raw.c_cc[VTIME] = 0;
  if (pipe(g_wakePipe) != 0) {
    error = std::string("cannot create a pipe: ") + std::strerror(errno);
    return false;
  }
  for (int fd : g_wakePipe) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
  g_gone = 0;
  g_sizeStale = 1;
  g_keyModeOn = Sequence();
  SetLeaveSequence(true, true, "");
  InstallSignals();
  TakeAndAskTerminal();
  return true;
}

void StopTerminal() {
  GiveBackTerminal();
  if (g_input.setEscapeKeyIsSequence) g_input.setEscapeKeyIsSequence(false);
  RestoreSignals();
  for (int& fd : g_wakePipe) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
}

bool TerminalActive() { return g_active != 0; }

void WriteTerminal(std::string_view bytes) {
  if (!g_active) return;
  const char* s = bytes.data();
  size_t n = bytes.size();
  while (n > 0) {
    ssize_t w = write(g_out, s, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        pollfd p{g_out, POLLOUT, 0};
        poll(&p, 1, 1000);
        continue;
      }
      g_gone = 1;
      RuntimeError(kErrDiskWrite, "the terminal went away");
    }
    s += w;
    n -= static_cast<size_t>(w);
  }
}

void WaitForTerminalInput(int timeoutMs) {
  if (!g_active) return;
  pollfd p[2] = {{g_in, POLLIN, 0}, {g_wakePipe[0], POLLIN, 0}};
  int r = poll(p, 2, timeoutMs);
  if (r < 0) return;  // a signal: the caller looks again
  if (p[1].revents & POLLIN) DrainWakePipe();
  if (p[0].revents & (POLLIN | POLLHUP | POLLERR)) ReadAvailable();
}

void ReadTerminalInputNow() {
  if (!g_active) return;
  ReadAvailable();
}

void TerminalSize(int& columns, int& rows) {
  if (g_sizeStale) {
    g_sizeStale = 0;
    winsize ws{};
    if (g_out >= 0 && ioctl(g_out, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
      g_columns = ws.ws_col;
      g_rows = ws.ws_row;
    } else {
      g_columns = 80;
      g_rows = 25;
    }
  }
  columns = g_columns;
  rows = g_rows;
}

bool TakeTerminalRedrawRequest() {
  if (!g_redraw) return false;
  g_redraw = 0;
  return true;
}

AmbiguousWidth TerminalAmbiguousWidth() { return g_ambiguous; }

void RequestTerminalRedraw() { g_redraw = 1; }

uint32_t TerminalContinues() { return g_continues.load(); }

int64_t LatestStopMicros() { return g_stoppedAt.load(); }

void NoteContinuedForTest(int64_t stoppedAtMicros) {
  g_stoppedAt = stoppedAtMicros;
  g_continues.fetch_add(1);
}

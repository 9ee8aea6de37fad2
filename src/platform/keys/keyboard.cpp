#include "platform/keys/keyboard.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>

#include "platform/base/clock.h"
#include "platform/base/runtime.h"
#include "platform/screen/present.h"
#include "platform/screen/terminal.h"
#include "platform/screen/vram.h"
#include "text/charset.h"

namespace keyboard_detail {
int keysWaiting = 0;
int pollCountdown = 1;
}  // namespace keyboard_detail

namespace {

constexpr int kPollEvery = 4096;          // PollKey calls between looks at the terminal
constexpr int64_t kPollMinMicros = 1000;  // and at least this long between them

std::deque<uint8_t> g_keys;
// Beside each byte of g_keys: the PC-98 key that sent it (its number + 1),
// or 0 for a typed byte; and that of the byte taken last.
std::deque<uint8_t> g_keySources;
uint8_t g_lastSource = 0;
KeyDecoder g_decoder;
int64_t g_lastFeed = 0;
int64_t g_lastLook = 0;
FunctionKeyTable g_installed;
bool g_installedSet = false;
std::function<bool()> g_idleSource;
std::function<void()> g_pollHook;
std::deque<std::string> g_reports;  // the terminal's answers to questions
bool g_pollHookEveryLook = true;
bool g_haveCursorReport = false;
int g_reportRow = 0;
int g_reportColumn = 0;

FunctionKeyTable MakeDefaultTable() {
  FunctionKeyTable t{};
  static constexpr const char* kLabels[10] = {"C1  ", "CU  ", "CA  ", "S1  ", "SU  ",
                                              "VIOD", "NWL ", "INS ", "REP ", "^Z  "};
  static constexpr char kLetters[10] = {'S', 'T', 'U', 'V', 'W', 'E', 'J', 'P', 'Q', 'Z'};
  for (int i = 0; i < 10; ++i) {
    uint8_t* e = &t[static_cast<size_t>(i) * 16];
    e[0] = 0xFE;
    for (int k = 0; k < 4; ++k) e[1 + k] = static_cast<uint8_t>(kLabels[i][k]);
    e[5] = 0x1B;
    e[6] = static_cast<uint8_t>(kLetters[i]);
  }
  static constexpr const char* kShift[10] = {"dir a:\r",    "dir b:\r",    "copy ", "del ", "ren ",
                                             "chkdsk a:\r", "chkdsk b:\r", "type ", "date", "time"};
  for (int i = 0; i < 10; ++i) {
    std::string_view s = kShift[i];
    for (size_t k = 0; k < s.size(); ++k) t[160 + static_cast<size_t>(i) * 16 + k] = static_cast<uint8_t>(s[k]);
  }
  auto put = [&t](int index, std::string_view s) {
    for (size_t k = 0; k < s.size(); ++k) t[320 + static_cast<size_t>(index) * 6 + k] = static_cast<uint8_t>(s[k]);
  };
  put(2, "\x1bP");  // INS
  put(3,
      "\x1b"
      "D");         // DEL
  put(4, "\x0b");   // up
  put(5, "\x08");   // left
  put(6, "\x0c");   // right
  put(7, "\x0a");   // down
  put(8, "CLS\r");  // HOME/CLR
  put(10, "\x1e");  // SHIFT+HOME/CLR
  return t;
}

FunctionKeyTable& Installed() {
  if (!g_installedSet) {
    g_installed = Pc98DefaultKeyTable();
    g_installedSet = true;
  }
  return g_installed;
}

void PushByte(uint8_t b, uint8_t source = 0) {
  // With break checking on, ^C (and the STOP key) ends the program.
  if (b == 0x03 && Screen().breakChecking && TerminalActive()) ExitProgram(130, "^C\n");
  g_keys.push_back(b);
  g_keySources.push_back(source);
  keyboard_detail::keysWaiting = static_cast<int>(g_keys.size());
}

uint8_t PopByte() {
  uint8_t b = g_keys.front();
  g_keys.pop_front();
  g_lastSource = g_keySources.front();
  g_keySources.pop_front();
  keyboard_detail::keysWaiting = static_cast<int>(g_keys.size());
  // Whoever empties the buffer looks at the terminal with the next PollKey.
  if (g_keys.empty()) keyboard_detail::pollCountdown = 1;
  return b;
}

// While the terminal is too small to show the screen, typed keys would act
// on a screen the user cannot see: they are dropped, and Ctrl+C (which the
// notice names) ends the program.
bool TakenByTooSmallTerminal(const KeyEvent& e) {
  if (e.kind != KeyEvent::Kind::Byte && e.kind != KeyEvent::Kind::Key) return false;
  if (!TerminalActive() || TerminalShowsScreen()) return false;
  if (e.kind == KeyEvent::Kind::Byte && e.byte == 0x03) {
    ExitProgram(130, "kudel: ended with Ctrl+C while the terminal was too small\n");
  }
  return true;
}

void Deliver(const std::vector<KeyEvent>& events) {
  for (const KeyEvent& e : events) {
    if (TakenByTooSmallTerminal(e)) continue;
    if (e.kind == KeyEvent::Kind::Byte) {
      PushByte(e.byte);
    } else if (e.kind == KeyEvent::Kind::Key) {
      PushPc98Key(e.key);
    } else if (e.kind == KeyEvent::Kind::Report) {
      if (g_reports.size() < 16) g_reports.push_back(e.report);
    } else {
      g_haveCursorReport = true;
      g_reportRow = e.row;
      g_reportColumn = e.column;
    }
  }
}

void FlushDecoderIfTimedOut() {
  if (KeyDecoderWaiting(g_decoder) && MonotonicMicros() - g_lastFeed >= KeyDecoderTimeoutMicros(g_decoder)) {
    FlushTerminalInput();
  }
}

// One wait of the terminal for input, the screen drawn first: until
// something arrives, or until the key sequence begun times out.
void WaitForTerminalOnce() {
  FlushScreen();
  int timeout = -1;
  if (KeyDecoderWaiting(g_decoder)) {
    int64_t left = KeyDecoderTimeoutMicros(g_decoder) - (MonotonicMicros() - g_lastFeed);
    timeout = left > 0 ? static_cast<int>((left + 999) / 1000) : 0;
  }
  WaitForTerminalInput(timeout);
  FlushDecoderIfTimedOut();
}

uint64_t g_keyPressWaits = 0;

[[noreturn]] void NoMoreScriptedKeys() {
  std::fputs("kudel: the scripted keyboard has no more keys\n", stderr);
  std::abort();
}

}  // namespace

const FunctionKeyTable& Pc98DefaultKeyTable() {
  static const FunctionKeyTable table = MakeDefaultTable();
  return table;
}

void ReadFunctionKeyTable(FunctionKeyTable& out) { out = Installed(); }

void WriteFunctionKeyTable(const FunctionKeyTable& table) { Installed() = table; }

std::string_view BytesOfKey(Pc98Key key) {
  const FunctionKeyTable& t = Installed();
  auto k = static_cast<size_t>(key);
  size_t start = k < 20 ? k * 16 : 320 + (k - 20) * 6;
  size_t size = k < 20 ? 16 : 6;
  size_t i = start;
  size_t end = start + size;
  if (k < 20 && t[i] == 0xFE) i += 5;  // the label for the function-key line
  size_t j = i;
  while (j < end && t[j] != 0) ++j;
  return {reinterpret_cast<const char*>(t.data()) + i, j - i};
}

uint8_t GetKey() {
  for (;;) {
    if (!g_keys.empty()) return PopByte();
    if (!TerminalActive()) {
      if (g_idleSource && g_idleSource() && !g_keys.empty()) continue;
      if (!g_keys.empty()) continue;
      NoMoreScriptedKeys();
    }
    WaitForTerminalOnce();
  }
}

void WaitForKeyPress() {
  ++g_keyPressWaits;
  while (g_keys.empty() && TerminalActive()) WaitForTerminalOnce();
}

uint64_t KeyPressWaits() { return g_keyPressWaits; }

void WaitUntilScreenFits() {
  while (TerminalActive() && !TerminalShowsScreen()) {
    FlushScreen();
    WaitForTerminalInput(-1);
    FlushDecoderIfTimedOut();
  }
  PollKeySoon();
}

uint8_t PollKeyFromInput() {
  keyboard_detail::pollCountdown = kPollEvery;
  if (g_pollHook) {
    keyboard_detail::pollCountdown = 1;
    g_pollHook();
  }
  if (g_keys.empty()) {
    if (TerminalActive()) {
      int64_t now = MonotonicMicros();
      if (now - g_lastLook >= kPollMinMicros) {
        g_lastLook = now;
        ReadTerminalInputNow();
        FlushDecoderIfTimedOut();
      }
    }
    PresentDuringWork();
  }
  if (g_keys.empty()) return 0;
  return PopByte();
}

bool TakeEscapeKey() {
  if (g_pollHook) g_pollHook();
  if (TerminalActive()) {
    ReadTerminalInputNow();
    FlushDecoderIfTimedOut();
    PresentDuringWork();
  }
  auto escape = std::find(g_keys.begin(), g_keys.end(), uint8_t{0x1B});
  if (escape == g_keys.end()) return false;
  g_keys.erase(escape);
  keyboard_detail::keysWaiting = static_cast<int>(g_keys.size());
  return true;
}

std::string ReadConsoleLine() {
  std::string line;
  std::vector<size_t> starts;  // where each character of the line begins
  for (;;) {
    uint8_t b = GetKey();
    if (b == 0x0D) {
      WriteLineBreak();
      return line;
    }
    if (b == 0x08) {
      if (!starts.empty()) {
        size_t width = line.size() - starts.back();
        line.resize(starts.back());
        starts.pop_back();
        for (size_t i = 0; i < width; ++i) WriteText("\x08 \x08");
      }
      continue;
    }
    if (b < 0x20) continue;
    if (!starts.empty() && line.size() - starts.back() == 1 && IsLeadByte(static_cast<uint8_t>(line[starts.back()])) &&
        IsSjisTrail(b)) {
      line += static_cast<char>(b);  // the second byte of a two-byte character
    } else {
      starts.push_back(line.size());
      line += static_cast<char>(b);
    }
    WriteText(std::string_view(reinterpret_cast<const char*>(&b), 1));
  }
}

void FeedTerminalInput(std::string_view bytes) {
  std::vector<KeyEvent> events;
  FeedKeyDecoder(g_decoder, bytes, events);
  g_lastFeed = MonotonicMicros();
  Deliver(events);
}

void FlushTerminalInput() {
  std::vector<KeyEvent> events;
  FlushKeyDecoder(g_decoder, events);
  Deliver(events);
}

bool TerminalInputPending() { return KeyDecoderWaiting(g_decoder); }

void ExpectCursorReport() {
  g_decoder.expectCursorReport = true;
  g_haveCursorReport = false;
}

bool TakeCursorReport(int& row, int& column) {
  if (!g_haveCursorReport) return false;
  g_haveCursorReport = false;
  row = g_reportRow;
  column = g_reportColumn;
  return true;
}

bool TakeTerminalReport(std::string& report) {
  if (g_reports.empty()) return false;
  report = std::move(g_reports.front());
  g_reports.pop_front();
  return true;
}

void SetEscapeKeyIsSequence(bool on) { g_decoder.escapeIsSequence = on; }

void PushKeyBytes(std::string_view bytes) {
  for (char c : bytes) PushByte(static_cast<uint8_t>(c));
}

void PushPc98Key(Pc98Key key) {
  for (char c : BytesOfKey(key)) PushByte(static_cast<uint8_t>(c), static_cast<uint8_t>(static_cast<uint8_t>(key) + 1));
}

bool LastKeyCameFrom(Pc98Key key) { return g_lastSource == static_cast<uint8_t>(key) + 1; }

void ClearKeyboard() {
  g_keys.clear();
  g_keySources.clear();
  g_lastSource = 0;
  keyboard_detail::keysWaiting = 0;
  keyboard_detail::pollCountdown = 1;
  g_decoder = KeyDecoder();
  g_reports.clear();
  g_installed = Pc98DefaultKeyTable();
  g_installedSet = true;
  g_idleSource = nullptr;
  g_pollHook = nullptr;
  g_pollHookEveryLook = true;
}

void SetIdleKeySource(std::function<bool()> source) { g_idleSource = std::move(source); }

void SetPollHook(std::function<void()> hook, bool everyLook) {
  g_pollHook = std::move(hook);
  g_pollHookEveryLook = everyLook;
  keyboard_detail::pollCountdown = 1;
}

bool KeyLookDue() { return !g_keys.empty() || (g_pollHook && g_pollHookEveryLook); }

bool WaitForKeyUntil(int64_t deadlineMicros) {
  for (;;) {
    if (!g_keys.empty()) return true;
    int64_t now = MonotonicMicros();
    if (now >= deadlineMicros) return false;
    if (!TerminalActive()) {
      // On a test's virtual clock an event may end the sleep early.
      SleepUntilMicros(deadlineMicros);
      return !g_keys.empty() || MonotonicMicros() < deadlineMicros;
    }
    // A sequence begun waits for its rest as long as the decoder lets it
    // (a lone ESC briefly, the rest of a sequence longer), asleep.
    int64_t until = deadlineMicros;
    bool decoding = KeyDecoderWaiting(g_decoder);
    if (decoding) until = std::min(until, g_lastFeed + KeyDecoderTimeoutMicros(g_decoder));
    int64_t left = until - now;
    if (left >= 1000) {
      WaitForTerminalInput(static_cast<int>(left / 1000));
    } else if (left > 0) {
      // The last part of a millisecond is slept exactly; input that arrives
      // meanwhile is found by the next look.
      SleepUntilMicros(until);
    }
    FlushDecoderIfTimedOut();
    if (!g_keys.empty()) return true;
    // Woken early with no key and no sequence begun: a resize, a continue
    // after a stop, a signal. The caller looks at what happened.
    if (!decoding && !KeyDecoderWaiting(g_decoder) && MonotonicMicros() < until - 1000) return true;
  }
}

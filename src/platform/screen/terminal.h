// The real terminal: raw mode, the alternate screen, signals, and giving the
// terminal back exactly as it was on every way out.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/screen/glyphs.h"

// Where the terminal's input goes: the keyboard, connected at platform start.
// The terminal hands it every byte it reads. The keyboard's decoder tells the
// terminal's answers from typed keys, so the questions asked at start get
// their answers back from it; and it is told how the ESC key arrives.
struct TerminalInput {
  void (*feed)(std::string_view bytes);
  void (*expectCursorReport)();                     // the next cursor position report is an answer
  bool (*takeCursorReport)(int& row, int& column);  // that answer, once it came
  bool (*takeReport)(std::string& report);          // the other answers, in the order they came
  void (*setEscapeKeyIsSequence)(bool on);          // the ESC key arrives as a sequence of its own
};

// Opens the terminal on standard input and output, saves its settings, puts
// it into raw mode and switches to the alternate screen; its input goes to
// the given one. False (with a message) when standard input or output is
// not a terminal.
bool StartTerminal(const TerminalInput& input, std::string& error);
// Gives the terminal back: main screen, cursor shown, attributes reset,
// settings restored. Safe to call more than once.
void StopTerminal();
bool TerminalActive();

// Writes all bytes; a failed write (the terminal went away) ends the program
// with a run-time error.
void WriteTerminal(std::string_view bytes);

// Waits up to timeoutMs (-1: no limit) for input, a resize or a signal, and
// hands what arrived to the input.
void WaitForTerminalInput(int timeoutMs);
// Hands over whatever input is waiting, without waiting.
void ReadTerminalInputNow();

// The terminal's size in columns and rows.
void TerminalSize(int& columns, int& rows);
// True once after the terminal was resized or continued after a stop.
bool TakeTerminalRedrawRequest();
// The same request as a resize makes (tests, which have no terminal).
void RequestTerminalRedraw();
// Stops: how many times the program was continued after one (kill -TSTP
// then fg, or STOP then CONT), and when the latest of them began, in
// monotonic microseconds; 0 when that is not known (SIGSTOP cannot be seen
// coming). Waits that pace the program leave the stopped time out.
uint32_t TerminalContinues();
int64_t LatestStopMicros();
// Tests: as if the program had been stopped at that moment and continued now.
void NoteContinuedForTest(int64_t stoppedAtMicros);
AmbiguousWidth TerminalAmbiguousWidth();

// The real terminal: raw mode, the alternate screen, signals, and giving the
// terminal back exactly as it was on every way out.
#pragma once

#include <string>
#include <string_view>

#include "glyphs.h"

// Opens the terminal on standard input and output, saves its settings, puts
// it into raw mode and switches to the alternate screen. False (with a
// message) when standard input or output is not a terminal.
bool StartTerminal(std::string& error);
// Gives the terminal back: main screen, cursor shown, attributes reset,
// settings restored. Safe to call more than once.
void StopTerminal();
bool TerminalActive();

// Writes all bytes; a failed write (the terminal went away) ends the program
// with a run-time error.
void WriteTerminal(std::string_view bytes);

// Waits up to timeoutMs (-1: no limit) for input, a resize or a signal, and
// feeds what arrived to the keyboard.
void WaitForTerminalInput(int timeoutMs);
// Feeds whatever input is waiting, without waiting.
void ReadTerminalInputNow();

// The terminal's size in columns and rows.
void TerminalSize(int& columns, int& rows);
// True once after the terminal was resized or continued after a stop.
bool TakeTerminalRedrawRequest();
AmbiguousWidth TerminalAmbiguousWidth();

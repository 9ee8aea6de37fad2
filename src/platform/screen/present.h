// When the screen is drawn: the one place that decides it. The text screen
// only marks what changed; the program's waiting points and its long work
// call these, and a frame goes to the terminal through the renderer: at once
// when the program is about to wait, at most about 60 a second otherwise.
#pragma once

#include <cstdint>

constexpr int64_t kFrameMicros = 16000;  // about 60 frames a second

// Long work goes on (a look at the keyboard, a file read): a frame when the
// screen changed and the last frame is old enough, or when the terminal
// asked to be drawn anew. Cheap.
void PresentDuringWork();
// The program is about to sleep briefly (a short delay, a pass of the game):
// a frame when the screen changed and the last frame is old enough.
void PresentIfDue();
// The program is about to wait (for a key, a long sleep): a frame now if the
// screen changed.
void FlushScreen();
// From when PresentIfDue draws a frame (monotonic microseconds), or INT64_MAX
// while the terminal shows the screen as it is.
int64_t NextFrameDueMicros();
// False while the terminal is too small to show the screen (it shows the
// notice that asks for a larger one instead).
bool TerminalShowsScreen();

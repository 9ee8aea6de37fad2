// Draws the text screen onto the terminal: only the cells that changed, at
// most about 60 frames a second during long work, at once when the program
// waits for a key or sleeps.
#pragma once

#include <cstdint>
#include <string>

#include "glyphs.h"

void StartRenderer();
void StopRenderer();
bool RendererActive();
// Draws a frame if the screen changed and the last frame is old enough.
// Cheap: most calls return at once.
void RendererTick();
// Draws a frame if the screen changed and the last frame is old enough,
// looking at the clock at once (the program is about to sleep briefly).
void RendererFrameIfDue();
// Draws a frame now if the screen changed (the program is about to wait).
void FlushScreen();
// Everything is drawn again with the next frame (after a resize).
void InvalidateTerminal();
// The terminal can show the screen: 80 x 25 or more, or 80 x 24 (rows 2-25
// of the screen). A smaller terminal shows a notice instead, which names its
// size and how to end the program. Always true without a terminal.
bool ScreenFitsTerminal();

// Tests: the renderer draws into a string as onto a terminal of the given
// size and kind, instead of onto the real terminal. StopRenderer ends it.
void StartRendererForTest(int columns, int rows, AmbiguousWidth aw, std::string* sink);
void SetRendererTestSize(int columns, int rows);  // as a resize

struct RendererStats {
  uint64_t frames = 0;
  uint64_t bytes = 0;
};
RendererStats GetRendererStats();

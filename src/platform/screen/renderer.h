// Draws the text screen onto the terminal: only the cells that changed since
// the last frame. When a frame is drawn is decided in present.h.
#pragma once

#include <cstdint>
#include <string>

#include "platform/screen/glyphs.h"

void StartRenderer();
void StopRenderer();
bool RendererActive();
// The screen changed since the last frame.
bool ScreenChangedSinceFrame();
// Takes the terminal's request to be drawn anew (it was resized, or continued
// after a stop): true when there was one, and then everything is drawn with
// the next frame.
bool TakeRedrawRequest();
// When the last frame was drawn (monotonic microseconds).
int64_t LastFrameMicros();
// Draws a frame: the cells that changed since the last one.
void DrawTerminalFrame();
// Everything is drawn again with the next frame (after a resize).
void InvalidateTerminal();
// The terminal can show the screen: 80 x 25 or more, or 80 x 24 (rows 2-25
// of the screen). A smaller terminal shows a notice instead, which names its
// size and how to end the program. Always true without a terminal.
bool ScreenFitsTerminal();

// Tests: the renderer draws into a string as onto a terminal of the given
// size and kind, instead of onto the real terminal. StopRenderer ends it.
void StartRendererForTest(int columns, int rows, AmbiguousWidth aw, std::string* sink);
// As a resize: the new size and the terminal's request to be drawn anew.
void SetRendererTestSize(int columns, int rows);

struct RendererStats {
  uint64_t frames = 0;
  uint64_t bytes = 0;
};
RendererStats GetRendererStats();

// Draws the text screen onto the terminal: only the cells that changed since
// the last frame. When a frame is drawn is decided in present.h.
#pragma once

#include <cstdint>
#include <string>

#include "glyphs.h"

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

// Tests: the renderer draws into a string as onto a terminal of the given
// size and kind, instead of onto the real terminal. StopRenderer ends it.
void StartRendererForTest(int columns, int rows, AmbiguousWidth aw, std::string* sink);

struct RendererStats {
  uint64_t frames = 0;
  uint64_t bytes = 0;
};
RendererStats GetRendererStats();

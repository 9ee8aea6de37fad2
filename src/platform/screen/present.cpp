/*
 * Lets a frame through only while the renderer is active and the screen changed or a redraw was
 * asked for.
 */
#include "platform/screen/present.h"

#include <limits>

#include "platform/base/clock.h"
#include "platform/screen/renderer.h"

void PresentDuringWork() {
  if (!RendererActive()) return;
  if (!ScreenChangedSinceFrame()) {
    // A requested redraw goes out at once, whatever the time since the last frame.
    if (TakeRedrawRequest()) DrawTerminalFrame();
    return;
  }
  if (MonotonicMicros() - LastFrameMicros() < kFrameMicros) return;
  DrawTerminalFrame();
}

void PresentIfDue() {
  if (!RendererActive()) return;
  // Called for its side effect: a pending request raises the change count, so the next test lets
  // the redraw through.
  TakeRedrawRequest();
  if (!ScreenChangedSinceFrame()) return;
  if (MonotonicMicros() - LastFrameMicros() < kFrameMicros) return;
  DrawTerminalFrame();
}

void FlushScreen() {
  if (!RendererActive()) return;
  TakeRedrawRequest();
  if (!ScreenChangedSinceFrame()) return;
  DrawTerminalFrame();
}

int64_t NextFrameDueMicros() {
  if (!RendererActive()) return std::numeric_limits<int64_t>::max();
  TakeRedrawRequest();
  if (!ScreenChangedSinceFrame()) return std::numeric_limits<int64_t>::max();
  return LastFrameMicros() + kFrameMicros;
}

bool TerminalShowsScreen() { return ScreenFitsTerminal(); }

/*
 * Resets the screen and keyboard state in both modes, then in terminal mode starts the terminal
 * before the renderer that draws on it; stopping goes in reverse.
 */
#include "platform.h"

#include "dosfs.h"
#include "keyboard.h"
#include "renderer.h"
#include "runtime.h"
#include "terminal.h"
#include "vram.h"

namespace {
PlatformMode g_mode = PlatformMode::Headless;
bool g_started = false;

// The terminal's input goes to the keyboard.
constexpr TerminalInput kKeyboardInput = {FeedTerminalInput, ExpectCursorReport, TakeCursorReport,
                                          TakeTerminalReport, SetEscapeKeyIsSequence};
}  // namespace

bool StartPlatform(PlatformMode mode, std::string& error) {
  g_mode = mode;
  SetProgramExitHook(StopPlatform);
  ResetScreenState();
  ClearKeyboard();
  InitDosFileSystem();
  if (mode == PlatformMode::Terminal) {
    if (!StartTerminal(kKeyboardInput, error)) return false;
    StartRenderer();
  }
  // Reached only on success, so after a first start that failed StopPlatform does nothing.
  g_started = true;
  return true;
}

void StopPlatform() {
  if (!g_started) return;
  // Cleared before the teardown, so that a repeated call returns at once.
  g_started = false;
  if (g_mode == PlatformMode::Terminal) {
    StopRenderer();
    StopTerminal();
  }
}

PlatformMode CurrentPlatformMode() { return g_mode; }

#include "platform/platform.h"

#include <new>

#include "platform/base/heap.h"
#include "platform/base/runtime.h"
#include "platform/dos/dosfs.h"
#include "platform/keys/keyboard.h"
#include "platform/screen/renderer.h"
#include "platform/screen/terminal.h"
#include "platform/screen/vram.h"

namespace {
PlatformMode g_mode = PlatformMode::Headless;
bool g_started = false;

// The terminal's input goes to the keyboard.
constexpr TerminalInput kKeyboardInput = {FeedTerminalInput, ExpectCursorReport, TakeCursorReport, TakeTerminalReport,
                                          SetEscapeKeyIsSequence};
}  // namespace

bool StartPlatform(PlatformMode mode, std::string& error) {
  g_mode = mode;
  SetProgramExitHook(StopPlatform);
  ResetScreenState();
  ClearKeyboard();
  InitDosFileSystem();
  if (mode == PlatformMode::Terminal) {
    // Without an arena every document and dictionary entry would find no
    // memory: better said at once.
    if (HeapCapacity() == 0) {
      error = "not enough memory: the address-space limit (ulimit -v) leaves no room for documents and the dictionary";
      return false;
    }
    // Memory outside the arena that cannot be had ends the program as the
    // run time's heap overflow did: the terminal given back, a clear line.
    std::set_new_handler([] { RuntimeError(kErrHeapOverflow, "out of memory"); });
    if (!StartTerminal(kKeyboardInput, error)) return false;
    StartRenderer();
  }
  g_started = true;
  return true;
}

void StopPlatform() {
  if (!g_started) return;
  g_started = false;
  if (g_mode == PlatformMode::Terminal) {
    StopRenderer();
    StopTerminal();
  }
}

PlatformMode CurrentPlatformMode() { return g_mode; }

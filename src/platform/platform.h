// Start and stop of the platform layer.
#pragma once

#include <string>

enum class PlatformMode {
  Terminal,  // the real terminal: renderer, keyboard, signals
  Headless,  // the screen without a terminal, for tests
};

// Terminal mode fails (with a message) when there is no terminal.
bool StartPlatform(PlatformMode mode, std::string& error);
// Gives the terminal back; safe to call more than once and from the
// run-time error exit.
void StopPlatform();
PlatformMode CurrentPlatformMode();

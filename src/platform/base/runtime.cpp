/*
 * Turns an error number into a message and ends the process. RuntimeError builds the text and
 * passes it to ExitProgram, which runs the hook, writes the message and exits, in that order.
 */
#include "platform/base/runtime.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {
void (*g_exitHook)() = nullptr;
}  // namespace

std::string_view RuntimeErrorText(int code) {
  switch (code) {
    case 2: return "File not found";
    case 3: return "Path not found";
    case 4: return "Too many open files";
    case 5: return "File access denied";
    case 6: return "Invalid file handle";
    case 15: return "Invalid drive number";
    case 17: return "Cannot rename across drives";
    case 18: return "No more files";
    case 100: return "Disk read error";
    case 101: return "Disk write error";
    case 102: return "File not assigned";
    case 103: return "File not open";
    case 104: return "File not open for input";
    case 105: return "File not open for output";
    case 152: return "Drive not ready";
    case 203: return "Heap overflow";
    default: return "Error";
  }
}

void RuntimeError(int code, std::string_view detail) {
  // Code 2 with detail "A.DIC" gives "Runtime error 2: File not found (A.DIC)".
  std::string message = "Runtime error " + std::to_string(code) + ": " + std::string(RuntimeErrorText(code));
  if (!detail.empty()) {
    message += " (";
    message += detail;
    message += ")";
  }
  message += "\n";
  // An exit status holds one byte.
  ExitProgram(code & 0xFF, message);
}

void ExitProgram(int status, std::string_view message) {
  // The hook comes first, so the message appears on the terminal already given back.
  if (g_exitHook) g_exitHook();
  std::fflush(stdout);
  ssize_t ignored = write(STDERR_FILENO, message.data(), message.size());
  (void)ignored;
  // _Exit runs no destructors or atexit handlers and need not flush stdio, hence the explicit
  // flush above.
  std::_Exit(status);
}

void SetProgramExitHook(void (*giveBack)()) { g_exitHook = giveBack; }

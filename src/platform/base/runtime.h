// The run-time error exit: an unhandled file failure ends the program with
// the terminal given back, "Runtime error N" and a short reason on standard
// error, and exit status N.
#pragma once

#include <string_view>

// MS-DOS and run-time error numbers.
enum : int {
  kErrFileNotFound = 2,
  kErrPathNotFound = 3,
  kErrTooManyOpenFiles = 4,
  kErrAccessDenied = 5,
  kErrInvalidHandle = 6,
  kErrInvalidDrive = 15,
  kErrDiskRead = 100,
  kErrDiskWrite = 101,
  kErrFileNotAssigned = 102,
  kErrFileNotOpen = 103,
  kErrNotOpenForInput = 104,
  kErrNotOpenForOutput = 105,
  kErrDriveNotReady = 152,
  kErrHeapOverflow = 203,
};

// The reason printed beside a run-time error number.
std::string_view RuntimeErrorText(int code);

[[noreturn]] void RuntimeError(int code, std::string_view detail = {});

// Ends the program at once: the terminal given back (the hook that the
// platform sets when it starts), the message on standard error, and the
// exit status.
[[noreturn]] void ExitProgram(int status, std::string_view message);
void SetProgramExitHook(void (*giveBack)());

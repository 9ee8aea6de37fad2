// The engine inside the program: the document into the run's output file,
// with the countdown of the lines still to do and ESC to stop.
#pragma once

#include "engine.h"
#include "files.h"

// The program's keyboard as the engine looks at it.
const ConvertKeyboard& ProgramKeyboard();

// Converts the document into the output with the loaded dictionary, the
// countdown at column 67 of row 12 and ESC to stop. A read error writes the
// error line of code 3 and ends the program with a run-time error. A write
// that fails makes the output incomplete: what follows it is dropped, and
// the result is false.
bool ConvertText(DataFile& input, TextFile& output);

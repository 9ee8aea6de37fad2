// The dictionary and the document of the conversion run, through the engine
// into the run's output file.
#pragma once

#include <cstdint>

#include "convert/engine.h"
#include "platform/dos/files.h"

// The whole load from an open dictionary text file; skipped entries become
// error lines of code 6 in the output. The dictionary file stays open.
void LoadRunDictionary(TextFile& dictionary, uint8_t separator, TextFile& output);

// The program's keyboard as the engine looks at it (polled before every
// byte dealt with at the top level).
const ConvertKeyboard& ProgramKeyboard();

// The engine inside the program: the document into the run's output file,
// with the countdown of the lines still to do at column 67 of row 12 and
// ESC to stop. A read error writes the error line of code 3 and ends the
// program with a run-time error. A write that fails makes the output
// incomplete: what follows it is dropped, and the result is false.
bool ConvertText(DataFile& input, TextFile& output);

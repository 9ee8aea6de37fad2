// The function-key table of the program and of the user, and line input.
#pragma once

#include <cstdint>
#include <string>

#include "platform/keys/keyboard.h"

// The program's own table: every function and cursor key sends one control
// code, the hot keys of the menu and the viewer.
extern const FunctionKeyTable AppKeyTable;
// The user's table, read at start and installed again at exit.
extern FunctionKeyTable UserKeyTable;

void SaveFunctionKeys();
void SetFunctionKeys(const FunctionKeyTable& table);
void RestoreFunctionKeys();

// Reads an edited line at the cursor: printable bytes are echoed and kept
// until limit bytes or Return; BS takes back the last byte; ESC cancels.
// True when the text is not empty and ESC was not pressed.
bool InputLine(int16_t limit, std::string& text);

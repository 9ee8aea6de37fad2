// The function-key table of the program and of the user.
#pragma once

#include "platform/keys/keyboard.h"

// The program's own table: every function and cursor key sends one control
// code, the hot keys of the menu and the viewer.
extern const FunctionKeyTable AppKeyTable;
// The user's table, read at start and installed again at exit.
extern FunctionKeyTable UserKeyTable;

void SaveFunctionKeys();
void SetFunctionKeys(const FunctionKeyTable& table);
void RestoreFunctionKeys();

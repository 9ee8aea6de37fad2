// The function-key table of the program and of the user.
#pragma once

#include <cstdint>

#include "platform/keys/keyboard.h"

// The bytes the screens act on. The function and cursor keys send the first
// group through AppKeyTable, so every screen reads the same codes: the menu
// and the viewer take them as commands, the file selector and the game take
// the cursor keys as directions (the menu takes up and down as "run the
// highlighted item").
enum KeyCode : uint8_t {
  kKeyNextPage = 0x03,      // ^C: F2, ROLL UP
  kKeyDrive = 0x04,         // ^D: F7
  kKeyFile = 0x06,          // ^F: F3
  kKeyHelp = 0x07,          // ^G: F8
  kKeyLeft = 0x08,          // ^H: cursor left, HELP
  kKeyDown = 0x0A,          // ^J: cursor down, INS
  kKeyUp = 0x0B,            // ^K: cursor up, DEL
  kKeyRight = 0x0C,         // ^L: cursor right
  kKeyDictionary = 0x0E,    // ^N: F5, F6
  kKeyBoss = 0x10,          // ^P: F9
  kKeyEnd = 0x11,           // ^Q: F10
  kKeyPreviousPage = 0x12,  // ^R: F1, ROLL DOWN
  kKeyFirstPage = 0x14,     // ^T: HOME/CLR
  kKeyConvert = 0x18,       // ^X: F4
  kKeyShiftHome = 0x1E,     // SHIFT+HOME/CLR
  // Typed keys with a meaning of their own.
  kKeyLastPage = 0x02,   // ^B
  kKeyBackspace = 0x08,  // BS: the same byte as cursor left
  kKeyTab = 0x09,
  kKeyReturn = 0x0D,
  kKeyPageBack = 0x1A,  // ^Z
  kKeyEscape = 0x1B,
  kKeySpace = 0x20,
};

// The program's own table: every function and cursor key sends one control
// code, the hot keys of the menu and the viewer.
extern const FunctionKeyTable AppKeyTable;
// The user's table, read at start and installed again at exit.
extern FunctionKeyTable UserKeyTable;

void SaveFunctionKeys();
void SetFunctionKeys(const FunctionKeyTable& table);
void RestoreFunctionKeys();

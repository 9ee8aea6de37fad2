/*
 * Builds the program's key table once at start-up and keeps the user's beside it. SaveFunctionKeys
 * must run before AppKeyTable is installed, or RestoreFunctionKeys cannot bring the user's keys
 * back; until then UserKeyTable holds the PC-98 defaults.
 */
#include "ui/keys.h"

namespace {

FunctionKeyTable MakeAppKeyTable() {
  FunctionKeyTable t{};
  // F1 ... F10
  static constexpr uint8_t kFunction[10] = {kKeyPreviousPage, kKeyNextPage, kKeyFile, kKeyConvert, kKeyDictionary,
                                            kKeyDictionary,   kKeyDrive,    kKeyHelp, kKeyBoss,    kKeyEnd};
  // Only the first byte of each 16-byte slot is set: F3 (i = 2) puts 06h at 32, with zeros behind
  // it.
  for (size_t i = 0; i < 10; ++i) t[i * 16] = kFunction[i];
  // ROLL UP, ROLL DOWN, INS, DEL, up, left, right, down, HOME/CLR, HELP, SHIFT+HOME/CLR
  static constexpr uint8_t kEditing[11] = {kKeyNextPage,  kKeyPreviousPage, kKeyDown,     kKeyUp,
                                           kKeyUp,        kKeyLeft,         kKeyRight,    kKeyDown,
                                           kKeyFirstPage, kKeyLeft,         kKeyShiftHome};
  for (size_t i = 0; i < 11; ++i) t[320 + i * 6] = kEditing[i];
  return t;
}

}  // namespace

const FunctionKeyTable AppKeyTable = MakeAppKeyTable();
FunctionKeyTable UserKeyTable = Pc98DefaultKeyTable();

void SaveFunctionKeys() { ReadFunctionKeyTable(UserKeyTable); }

void SetFunctionKeys(const FunctionKeyTable& table) {
  FunctionKeyTable copy = table;
  WriteFunctionKeyTable(copy);
}

void RestoreFunctionKeys() { SetFunctionKeys(UserKeyTable); }

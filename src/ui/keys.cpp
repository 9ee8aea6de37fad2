#include "ui/keys.h"

namespace {

FunctionKeyTable MakeAppKeyTable() {
  FunctionKeyTable t{};
  static constexpr uint8_t kFunction[10] = {0x12, 0x03, 0x06, 0x18, 0x0E, 0x0E, 0x04, 0x07, 0x10, 0x11};
  for (size_t i = 0; i < 10; ++i) t[i * 16] = kFunction[i];
  // ROLL UP, ROLL DOWN, INS, DEL, up, left, right, down, HOME/CLR, HELP, SHIFT+HOME/CLR
  static constexpr uint8_t kEditing[11] = {0x03, 0x12, 0x0A, 0x0B, 0x0B, 0x08, 0x0C, 0x0A, 0x14, 0x08, 0x1E};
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

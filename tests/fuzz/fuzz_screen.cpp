// The text screen under random writes: after every operation the grid is
// consistent (no half of a two-byte character alone, no lead byte in the
// last column, the cursor on the screen), and drawing it never sends a
// control byte of the screen to the terminal.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/platform.h"
#include "platform/screen/present.h"
#include "platform/screen/renderer.h"
#include "platform/screen/vram.h"

namespace {

void CheckGrid() {
  const TextScreen& s = Screen();
  if (s.cursorX < 1 || s.cursorX > kScreenColumns || s.cursorY < 1 || s.cursorY > kScreenRows) std::abort();
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int col = 1; col <= kScreenColumns; ++col) {
      const Cell& c = CellAt(col, row);
      if (c.kind == CellKind::Lead && (col == kScreenColumns || CellAt(col + 1, row).kind != CellKind::Trail)) std::abort();
      if (c.kind == CellKind::Trail && (col == 1 || CellAt(col - 1, row).kind != CellKind::Lead)) std::abort();
      if (c.color > 7) std::abort();
    }
  }
}

// Everything below 20h that the renderer sends is ESC of its own sequences
// (ESC "[" parameters and a final byte) or a bell.
void CheckOutput(const std::string& out) {
  for (size_t i = 0; i < out.size(); ++i) {
    auto b = static_cast<unsigned char>(out[i]);
    if (b == 0x1b) {
      if (i + 1 >= out.size() || out[i + 1] != '[') std::abort();
      size_t j = i + 2;
      while (j < out.size() && !(out[j] >= 0x40 && out[j] <= 0x7e)) {
        auto p = static_cast<unsigned char>(out[j]);
        if (!((p >= '0' && p <= '9') || p == ';' || p == '?')) std::abort();
        ++j;
      }
      if (j >= out.size()) std::abort();
      char f = out[j];
      if (f != 'H' && f != 'm' && f != 'J' && f != 'h' && f != 'l') std::abort();
      i = j;
    } else if (b < 0x20 && b != 0x07) {
      std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string error;
  StartPlatform(PlatformMode::Headless, error);
  std::string out;
  StartRendererForTest(80, 25, AmbiguousWidth::Narrow, &out);
  size_t i = 0;
  while (i < size) {
    uint8_t op = data[i++];
    switch (op % 8) {
      case 0:
        if (i + 1 < size) {
          MoveCursor(data[i] % 84, data[i + 1] % 28);
          i += 2;
        }
        break;
      case 1: {
        size_t n = i < size ? 1 + data[i++] % 24 : 0;
        if (i + n > size) n = size - i;
        WriteText(std::string_view(reinterpret_cast<const char*>(data + i), n));
        i += n;
        break;
      }
      case 2:
        ClearToEndOfRow();
        break;
      case 3:
        SetTwoByteOutput((op & 8) != 0);
        break;
      case 4:
        SetTextColor(op >> 4);
        SetReverse(op & 0x20);
        break;
      case 5:
        WriteLineBreak();
        break;
      case 6:
        FlushScreen();
        break;
      default:
        if ((op & 0xF0) == 0x70) ClearScreen();
        break;
    }
    CheckGrid();
  }
  FlushScreen();
  CheckOutput(out);
  StopRenderer();
  StopPlatform();
  return 0;
}

/*
 * Keeps the text screen in memory as a grid of cells and applies console output to it, wrapping
 * and scrolling as needed. Text runs through WriteBytes, which places single bytes and Shift_JIS
 * pairs at the cursor; WriteDosStandardOutput first picks escape sequences out of its input. One
 * shared TextScreen holds cells, cursor, colors and a flag for a lead byte still waiting for its
 * trail, so a pair may be split between two calls. Dirty-row bits and a change counter record what
 * was touched. Columns and rows count from 1.
 */
#include "platform/screen/vram.h"

#include "platform/screen/glyphs.h"
#include "text/charset.h"

namespace {

TextScreen g_screen;

void MarkRow(int row) {
  // Row 1 is bit 0 and row 25 is bit 24. Cursor moves raise only the counter, since no cell
  // differs.
  g_screen.dirtyRows |= 1u << (row - 1);
  ++g_screen.changes;
}

Cell Blank() {
  Cell c;
  c.color = g_screen.color;
  c.reverse = g_screen.reverse;
  return c;
}

// No range check: callers must keep the column within 1 to kScreenColumns and the row within 1 to
// kScreenRows.
Cell& At(int column, int row) { return g_screen.cells[row - 1][column - 1]; }

// Before a cell is overwritten: the other half of a two-byte character that
// it belongs to becomes a blank, so that no half is left alone.
void DetachCell(int column, int row) {
  Cell& c = At(column, row);
  if (c.kind == CellKind::Lead && column < kScreenColumns) {
    Cell& t = At(column + 1, row);
    if (t.kind == CellKind::Trail) {
      t.kind = CellKind::Single;
      t.code = ' ';
      t.graphic = false;
    }
  } else if (c.kind == CellKind::Trail && column > 1) {
    Cell& l = At(column - 1, row);
    if (l.kind == CellKind::Lead) {
      l.kind = CellKind::Single;
      l.code = ' ';
      l.graphic = false;
    }
  }
}

void ScrollUp() {
  for (int r = 1; r < kScreenRows; ++r) {
    for (int c = 0; c < kScreenColumns; ++c) g_screen.cells[r - 1][c] = g_screen.cells[r][c];
  }
  // A default cell, not Blank(): the row scrolled in doesn't take the current color or reverse.
  Cell blank;
  for (int c = 0; c < kScreenColumns; ++c) g_screen.cells[kScreenRows - 1][c] = blank;
  g_screen.dirtyRows = (1u << kScreenRows) - 1;
  ++g_screen.changes;
}

void NextRow() {
  if (g_screen.cursorY == kScreenRows) {
    ScrollUp();
  } else {
    ++g_screen.cursorY;
  }
}

void Advance() {
  // Wraps at once: a character put in the last column of the bottom row scrolls the screen before
  // anything else is written.
  if (++g_screen.cursorX > kScreenColumns) {
    g_screen.cursorX = 1;
    NextRow();
  }
}

// A lead byte that waited for its trail byte and did not get one shows as a
// single glyph of its own.
void DropPendingLead() {
  if (!g_screen.leadPending) return;
  g_screen.leadPending = false;
  // PutLead left the cursor on the trail half, so the lead is one column to the left. The cursor
  // stays put, and the next byte then lands on the blanked half.
  int col = g_screen.cursorX - 1;
  int row = g_screen.cursorY;
  if (col < 1) return;
  Cell& l = At(col, row);
  if (l.kind == CellKind::Lead) {
    l.kind = CellKind::Single;
    l.graphic = true;
    Cell& t = At(col + 1, row);
    if (t.kind == CellKind::Trail) {
      t.kind = CellKind::Single;
      t.code = ' ';
      t.graphic = false;
    }
    MarkRow(row);
  }
}

void PutSingle(uint8_t b) {
  int col = g_screen.cursorX;
  int row = g_screen.cursorY;
  DetachCell(col, row);
  Cell& c = At(col, row);
  c = Blank();
  c.code = b;
  // Bytes from 80h up are marked graphic only while two-byte output is off.
  c.graphic = !g_screen.twoByteOutput && b >= 0x80;
  MarkRow(row);
  Advance();
}

void PutLead(uint8_t lead) {
  // A pair is never split across rows: with the cursor in column 80 the lead goes to column 1 of
  // the next row, and column 80 keeps what it had.
  if (g_screen.cursorX == kScreenColumns) {
    g_screen.cursorX = 1;
    NextRow();
  }
  int col = g_screen.cursorX;
  int row = g_screen.cursorY;
  DetachCell(col, row);
  // The second cell may be the lead of another pair, whose trail would otherwise be left alone.
  DetachCell(col + 1, row);
  Cell& l = At(col, row);
  l = Blank();
  l.code = lead;
  l.kind = CellKind::Lead;
  Cell& t = At(col + 1, row);
  t = Blank();
  // Holds 0 until PutTrail fills it in. Color and reverse are fixed here, so changing them between
  // the two bytes doesn't give the halves different looks.
  t.code = 0;
  t.kind = CellKind::Trail;
  MarkRow(row);
  g_screen.cursorX = col + 1;
  g_screen.leadPending = true;
}

void PutTrail(uint8_t trail) {
  // Needs a pending lead: the cursor is then on the cell PutLead prepared.
  Cell& t = At(g_screen.cursorX, g_screen.cursorY);
  t.code = trail;
  g_screen.leadPending = false;
  MarkRow(g_screen.cursorY);
  Advance();
}

}  // namespace

TextScreen& Screen() { return g_screen; }

void ResetScreenState() {
  g_screen = TextScreen();
  g_screen.dirtyRows = (1u << kScreenRows) - 1;
  ++g_screen.changes;
}

void MoveCursor(int column, int row) {
  // A position off the screen is ignored entirely, and a pending lead keeps waiting.
  if (column < 1 || column > kScreenColumns || row < 1 || row > kScreenRows) return;
  DropPendingLead();
  g_screen.cursorX = column;
  g_screen.cursorY = row;
  ++g_screen.changes;
}

int CursorColumn() { return g_screen.cursorX; }
int CursorRow() { return g_screen.cursorY; }

// Only the low three bits count, so 9 gives color 1.
void SetTextColor(int color) { g_screen.color = static_cast<uint8_t>(color & 7); }

void SetReverse(uint8_t attribute) { g_screen.reverse = (attribute & 0x20) != 0; }

void ClearScreen() {
  // No need for DropPendingLead, as both halves are overwritten below.
  g_screen.leadPending = false;
  Cell blank = Blank();
  for (auto& row : g_screen.cells) {
    for (auto& c : row) c = blank;
  }
  g_screen.cursorX = 1;
  g_screen.cursorY = 1;
  g_screen.dirtyRows = (1u << kScreenRows) - 1;
  ++g_screen.changes;
}

void ClearToEndOfRow() {
  DropPendingLead();
  int row = g_screen.cursorY;
  // If the cursor is on the trail half of a pair, its lead lies outside the cleared range and must
  // be blanked here.
  DetachCell(g_screen.cursorX, row);
  Cell blank = Blank();
  for (int c = g_screen.cursorX; c <= kScreenColumns; ++c) At(c, row) = blank;
  MarkRow(row);
}

void SetCursorShape(int shape) {
  if (g_screen.cursorShape != shape) {
    g_screen.cursorShape = shape;
    ++g_screen.changes;
  }
}

namespace {

bool IsConsoleControl(uint8_t b) { return b == 0x07 || b == 0x08 || b == 0x0A || b == 0x0D; }

void ApplyControl(uint8_t b) {
  switch (b) {
    case 0x07: ++g_screen.bells; break;
    case 0x08:
      if (g_screen.cursorX > 1) --g_screen.cursorX;
      break;
    case 0x0D: g_screen.cursorX = 1; break;
    default:  // 0x0A
      // A line feed moves down and keeps the column; at the bottom row it scrolls.
      NextRow();
      break;
  }
  ++g_screen.changes;
}

// The console's text output; with controls false, every byte below 20h is
// shown as its glyph (no bell, no cursor movement).
void WriteBytes(std::string_view bytes, bool controls) {
  for (size_t i = 0; i < bytes.size(); ++i) {
    auto b = static_cast<uint8_t>(bytes[i]);
    // Checked before anything else, because this byte may complete a lead from an earlier call.
    // Otherwise the lead becomes a single glyph and the byte is handled as usual.
    if (g_screen.leadPending) {
      if (IsSjisTrail(b)) {
        PutTrail(b);
        continue;
      }
      DropPendingLead();
    }
    if (controls && IsConsoleControl(b)) {
      ApplyControl(b);
      continue;
    }
    if (g_screen.twoByteOutput && IsLeadByte(b)) {
      PutLead(b);
      // With no trail following in this string, the lead stays pending for the next byte or call.
      if (i + 1 < bytes.size() && IsSjisTrail(static_cast<uint8_t>(bytes[i + 1]))) {
        PutTrail(static_cast<uint8_t>(bytes[++i]));
      }
      continue;
    }
    PutSingle(b);
  }
}

}  // namespace

void WriteText(std::string_view bytes) { WriteBytes(bytes, true); }

void WriteGlyphs(std::string_view bytes) { WriteBytes(bytes, false); }

void WriteLineBreak() {
  DropPendingLead();
  g_screen.cursorX = 1;
  NextRow();
  ++g_screen.changes;
}

void SetTwoByteOutput(bool on) {
  // Must come before the switch: WriteBytes completes a pending lead whatever the mode.
  DropPendingLead();
  g_screen.twoByteOutput = on;
}

void ResetTextMode() {
  // Color and reverse are set before ClearScreen, which fills the cells with them.
  g_screen.twoByteOutput = true;
  g_screen.color = 7;
  g_screen.reverse = false;
  // The console library hides the function-key line when the screen does
  // not already show its full 25 rows, by writing ESC "[>1h".
  if (g_screen.functionKeyLine) WriteDosStandardOutput("\x1b[>1h");
  ClearScreen();
}

void SetBreakChecking(bool on) { g_screen.breakChecking = on; }

void WriteDosStandardOutput(std::string_view bytes) {
  size_t i = 0;
  while (i < bytes.size()) {
    if (bytes[i] == 0x1B && i + 1 < bytes.size() && bytes[i + 1] == '[') {
      size_t j = i + 2;
      while (j < bytes.size() && !(bytes[j] >= 0x40 && bytes[j] <= 0x7E)) ++j;
      // A sequence without its final byte is dropped along with the rest of the string.
      if (j >= bytes.size()) break;
      std::string_view params = bytes.substr(i + 2, j - i - 2);
      char final = bytes[j];
      if (final == 'm' && (params.empty() || params == "0")) {
        g_screen.color = 7;
        g_screen.reverse = false;
      } else if (final == 'J' && params == "2") {
        ClearScreen();
      } else if (params == ">1" && (final == 'h' || final == 'l')) {
        // "h" hides the function-key line and "l" shows it. Sequences not matched here are skipped
        // without output.
        g_screen.functionKeyLine = final == 'l';
        ++g_screen.changes;
      }
      i = j + 1;
      continue;
    }
    size_t j = i;
    while (j < bytes.size() && bytes[j] != 0x1B) ++j;
    // An ESC not followed by "[" is written by itself, as a glyph; without this step the loop
    // would never move on.
    if (j == i) ++j;
    WriteText(bytes.substr(i, j - i));
    i = j;
  }
}

const Cell& CellAt(int column, int row) { return At(column, row); }

std::string ScreenTextSjis(int row, int column, int count) {
  std::string s;
  int end = column + count - 1;
  if (end > kScreenColumns) end = kScreenColumns;
  for (int c = column; c <= end; ++c) {
    const Cell& cell = At(c, row);
    // A range starting on a trail half skips it, but one ending on a lead returns that byte
    // without its trail.
    if (cell.kind == CellKind::Trail && c == column) continue;
    s += static_cast<char>(cell.code);
  }
  return s;
}

std::string ScreenTextUtf8(int row, int column, int count) {
  std::string s;
  int end = column + count - 1;
  if (end > kScreenColumns) end = kScreenColumns;
  for (int c = column; c <= end; ++c) {
    const Cell& cell = At(c, row);
    if (cell.kind == CellKind::Lead && c < kScreenColumns) {
      // Reads the trail even when it lies just past the range, so a pair cut by the end still
      // comes out whole.
      s += Utf8OfWideCode(static_cast<uint16_t>((cell.code << 8) | At(c + 1, row).code));
      ++c;
    } else if (cell.kind == CellKind::Trail) {
      continue;
    } else {
      s += Utf8OfSingleCode(cell.code, cell.graphic);
    }
  }
  return s;
}

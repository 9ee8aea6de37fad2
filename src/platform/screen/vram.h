// The PC-98 text screen: 80 x 25 cells, the cursor and the console's
// colour, reverse and mode settings, with the console operations that the
// program draws with. Writing only marks what changed; the renderer
// (renderer.h) shows the grid on the real terminal when present.h decides;
// tests read it directly.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

constexpr int kScreenColumns = 80;
constexpr int kScreenRows = 25;

enum class CellKind : uint8_t {
  Single,  // one single-byte code
  Lead,    // left half of a two-byte character (code is the lead byte)
  Trail,   // right half (code is the trail byte)
};

struct Cell {
  uint8_t code = ' ';
  CellKind kind = CellKind::Single;
  uint8_t color = 7;     // 0-7: 1 blue, 2 green, 3 cyan, 4 red, 5 magenta, 6 yellow, 7 white
  bool reverse = false;  // the colour fills the cell, the character dark on it
  bool graphic = false;  // a single byte written while two-byte output was off
  bool operator==(const Cell&) const = default;
};

struct TextScreen {
  Cell cells[kScreenRows][kScreenColumns];
  int cursorX = 1;  // 1-80
  int cursorY = 1;  // 1-25
  uint8_t color = 7;
  bool reverse = false;
  int cursorShape = 1;  // 0 hidden, 1 shown blinking, 3 shown steady
  bool twoByteOutput = true;
  bool functionKeyLine = true;  // the PC-98 function-key display line
  bool breakChecking = true;
  unsigned bells = 0;
  // A lead byte written as the last byte of a write waits for its trail byte.
  bool leadPending = false;
  // Rows changed since the renderer last looked (bit r-1 for row r), and a
  // count of every change, cursor included.
  uint32_t dirtyRows = 0;
  uint64_t changes = 0;
};

// The one screen of the program.
TextScreen& Screen();
// Blank screen, cursor at (1, 1), colour 7, default modes.
void ResetScreenState();

// Console operations. Positions are (column, row) from 1.
void MoveCursor(int column, int row);  // outside the screen: the cursor stays
int CursorColumn();
int CursorRow();
void SetTextColor(int color);        // 0-7; reverse is left as it is
void SetReverse(uint8_t attribute);  // on when bit 20h is set
void ClearScreen();                  // every cell blank, cursor at (1, 1)
void ClearToEndOfRow();              // from the cursor to column 80; the cursor stays
void SetCursorShape(int shape);      // 0 hidden, 1 blinking, 3 steady
inline void CursorOn() { SetCursorShape(1); }
inline void CursorOff() { SetCursorShape(0); }
void WriteText(std::string_view bytes);  // at the cursor, in the current colour and reverse
// The same, but every byte below 20h shows as its glyph: 07h, 08h, 0Ah and
// 0Dh neither ring nor move the cursor (text from files, such as documents).
void WriteGlyphs(std::string_view bytes);
void WriteLineBreak();  // cursor to column 1 of the next row
void SetTwoByteOutput(bool on);
void ResetTextMode();  // mode 0: 80 x 25, two-byte output on, cleared
void SetBreakChecking(bool on);
// Bytes written to MS-DOS standard output: the console driver's escape
// sequences ESC "[m", ESC "[2J", ESC "[>1h", ESC "[>1l" act on the screen,
// other bytes are written as text.
void WriteDosStandardOutput(std::string_view bytes);

// Reading the screen (tests, the renderer).
const Cell& CellAt(int column, int row);
// The bytes of a row from a column, as Shift-JIS: a two-byte character as its
// two bytes, a single cell as its byte.
std::string ScreenTextSjis(int row, int column = 1, int count = kScreenColumns);
// The same as UTF-8, with the PC-98 glyphs and control pictures.
std::string ScreenTextUtf8(int row, int column = 1, int count = kScreenColumns);

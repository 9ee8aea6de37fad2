// What the terminal is sent for each cell of the text screen.
//
// The cells hold PC-98 codes. Standard rows are drawn by CP932; the PC-98 rows
// 85h-86h, the single-byte block graphics and the control-code glyphs are
// this program's own tables.
#pragma once

#include <cstdint>
#include <string>

// How the terminal draws East Asian Ambiguous characters.
enum class AmbiguousWidth : uint8_t { Narrow, Wide, Unknown };

// A one-column cell: appends exactly one column's worth of UTF-8 to out.
// graphic: the byte was written while two-byte output was off (or is a lone
// byte of the 80h-9Fh/E0h-FFh range), so it shows the PC-98 block graphics.
void AppendSingleGlyph(std::string& out, uint8_t code, bool graphic, AmbiguousWidth aw);

// How a two-column cell is drawn.
enum class WideDraw : uint8_t {
  Natural,  // one glyph that every terminal draws two columns wide
  Pair,     // two one-column glyphs, left then right
  Robust,   // blanks, then the glyph over them at the cell's left column
};
struct WideGlyph {
  WideDraw draw;
  std::string left;   // the glyph (Natural, Robust) or the left half (Pair)
  std::string right;  // the right half (Pair only)
};
WideGlyph GlyphOfWideCell(uint16_t code, AmbiguousWidth aw);

// The Unicode text of a two-byte code for reading the screen in tests and
// tools: CP932, the PC-98 ruled lines as box drawing, the half-width rows as
// their ASCII or katakana, other codes U+3013.
std::string Utf8OfWideCode(uint16_t code);
// Same for a one-column cell (no ASCII stand-ins).
std::string Utf8OfSingleCode(uint8_t code, bool graphic);

// The text screen under random writes, drawn onto terminals of every kind
// the program meets: after every operation the grid is consistent (no half
// of a two-byte character alone, no lead byte in the last column, the cursor
// on the screen), drawing it never sends a control byte of the screen to the
// terminal, and what a model terminal shows after each frame is the grid:
// every cell's glyph in its column with its colours, and the cursor where
// the screen has it.
//
// The first byte chooses the terminal: how it draws East Asian Ambiguous
// characters (narrow, wide, or not known: then the drawing must be right on
// a narrow and on a wide terminal at once) and its size (80 x 25, 80 x 24
// which shows rows 2-25, larger ones, and ones too small, which show a
// notice inside their edges). The rest are operations on the screen; one
// of them resizes the terminal.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <clocale>
#include <string>
#include <vector>

#include "ambiguous_width.h"
#include "platform/platform.h"
#include "platform/screen/glyphs.h"
#include "platform/screen/present.h"
#include "platform/screen/renderer.h"
#include "platform/screen/vram.h"

namespace {

struct Size {
  int columns;
  int rows;
};
constexpr Size kSizes[] = {{80, 25}, {80, 24}, {81, 26}, {132, 43}, {79, 25}, {80, 23}, {40, 12}, {12, 3}};
constexpr size_t kSizeCount = sizeof kSizes / sizeof kSizes[0];

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "fuzz_screen: %s\n", what.c_str());
  std::abort();
}

void CheckGrid() {
  const TextScreen& s = Screen();
  if (s.cursorX < 1 || s.cursorX > kScreenColumns || s.cursorY < 1 || s.cursorY > kScreenRows)
    Fail("cursor off the screen");
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int col = 1; col <= kScreenColumns; ++col) {
      const Cell& c = CellAt(col, row);
      if (c.kind == CellKind::Lead && (col == kScreenColumns || CellAt(col + 1, row).kind != CellKind::Trail)) {
        Fail("a lead byte alone");
      }
      if (c.kind == CellKind::Trail && (col == 1 || CellAt(col - 1, row).kind != CellKind::Lead)) Fail("a trail alone");
      if (c.color > 7) Fail("a colour above 7");
    }
  }
}

// Everything below 20h that the renderer sends is ESC of its own sequences
// (ESC "[" parameters and a final byte) or a bell.
void CheckOutput(const std::string& out) {
  for (size_t i = 0; i < out.size(); ++i) {
    auto b = static_cast<unsigned char>(out[i]);
    if (b == 0x1b) {
      if (i + 1 >= out.size() || out[i + 1] != '[') Fail("a bare ESC");
      size_t j = i + 2;
      while (j < out.size() && !(out[j] >= 0x40 && out[j] <= 0x7e)) {
        auto p = static_cast<unsigned char>(out[j]);
        if (!((p >= '0' && p <= '9') || p == ';' || p == '?')) Fail("a strange parameter byte");
        ++j;
      }
      if (j >= out.size()) Fail("an unfinished sequence");
      char f = out[j];
      if (f != 'H' && f != 'm' && f != 'J' && f != 'h' && f != 'l') Fail("an unexpected sequence");
      i = j;
    } else if (b < 0x20 && b != 0x07) {
      Fail("a raw control byte");
    }
  }
}

bool IsAmbiguous(char32_t cp) {
  size_t lo = 0;
  size_t hi = sizeof kAmbiguousRanges / sizeof kAmbiguousRanges[0];
  while (lo < hi) {
    size_t mid = (lo + hi) / 2;
    if (cp < kAmbiguousRanges[mid].first) {
      hi = mid;
    } else if (cp > kAmbiguousRanges[mid].last) {
      lo = mid + 1;
    } else {
      return true;
    }
  }
  return false;
}

char32_t DecodeUtf8(const std::string& s, size_t& i) {
  auto b = static_cast<unsigned char>(s[i++]);
  if (b < 0x80) return b;
  int more = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : -1;
  if (more < 0) Fail("a stray UTF-8 continuation byte");
  char32_t cp = b & (0x3F >> more);
  for (int k = 0; k < more; ++k) {
    if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) Fail("a cut UTF-8 sequence");
    cp = (cp << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
  }
  return cp;
}

// A terminal with autowrap off that understands what the renderer sends:
// cursor moves, clearing, colours, showing and hiding the cursor, and UTF-8
// text, each character as wide as such a terminal draws it.
struct ModelTerminal {
  struct Glyph {
    std::string text = " ";
    int fg = 7;
    int bg = 0;
    bool continuation = false;  // the right column of a two-column glyph
  };
  bool wideAmbiguous = false;
  int columns = 80;
  int rows = 25;
  std::vector<Glyph> cells = std::vector<Glyph>(80 * 25);
  int x = 0;
  int y = 0;
  int fg = 7;
  int bg = 0;
  bool cursorShown = false;  // the platform hides it before the first frame

  void Resize(int newColumns, int newRows) {
    std::vector<Glyph> next(static_cast<size_t>(newColumns * newRows));
    for (int r = 0; r < newRows && r < rows; ++r) {
      for (int c = 0; c < newColumns && c < columns; ++c) next[static_cast<size_t>(r * newColumns + c)] = At(c, r);
    }
    cells = std::move(next);
    columns = newColumns;
    rows = newRows;
    if (x >= columns) x = columns - 1;
    if (y >= rows) y = rows - 1;
  }
  Glyph& At(int c, int r) { return cells[static_cast<size_t>(r * columns + c)]; }
  int WidthOf(char32_t cp) const {
    if (cp < 0x80) return 1;
    if (wideAmbiguous && IsAmbiguous(cp)) return 2;
    int w = wcwidth(static_cast<wchar_t>(cp));
    if (w < 0) Fail("a character without a width");
    return w;
  }
  // Writing over either half of a two-column glyph takes the whole glyph.
  void Clear(int c) {
    Glyph& g = At(c, y);
    if (g.continuation && c > 0) At(c - 1, y) = Glyph{" ", g.fg, g.bg, false};
    if (!g.continuation && c + 1 < columns && At(c + 1, y).continuation) At(c + 1, y) = Glyph{" ", g.fg, g.bg, false};
    g = Glyph{" ", fg, bg, false};
  }
  void Sgr(const std::string& params) {
    size_t start = 0;
    while (start <= params.size()) {
      size_t end = params.find(';', start);
      if (end == std::string::npos) end = params.size();
      int n = end == start ? 0 : std::atoi(params.substr(start, end - start).c_str());
      if (n == 0) {
        fg = 7;
        bg = 0;
      } else if (n >= 30 && n <= 37) {
        fg = n - 30;
      } else if (n >= 90 && n <= 97) {
        fg = n - 90;
      } else if (n >= 40 && n <= 47) {
        bg = n - 40;
      } else if (n >= 100 && n <= 107) {
        bg = n - 100;
      } else {
        Fail("an unexpected colour " + std::to_string(n));
      }
      start = end + 1;
    }
  }
  void Feed(const std::string& s) {
    size_t i = 0;
    while (i < s.size()) {
      auto b = static_cast<unsigned char>(s[i]);
      if (b == 0x1b) {
        size_t j = i + 2;
        while (j < s.size() && (static_cast<unsigned char>(s[j]) < 0x40 || static_cast<unsigned char>(s[j]) > 0x7e))
          ++j;
        std::string params = s.substr(i + 2, j - i - 2);
        char final = s[j];
        if (final == 'H') {
          int row = 1;
          int col = 1;
          if (!params.empty() && std::sscanf(params.c_str(), "%d;%d", &row, &col) < 1) Fail("a strange move");
          if (row < 1 || row > rows || col < 1 || col > columns) {
            Fail("a move past the terminal's edge to " + params);
          }
          y = row - 1;
          x = col - 1;
        } else if (final == 'J') {
          if (params != "2") Fail("a partial clear");
          for (Glyph& g : cells) g = Glyph{" ", fg, bg, false};
        } else if (final == 'm') {
          Sgr(params);
        } else if (params == "?25" && (final == 'h' || final == 'l')) {
          cursorShown = final == 'h';
        } else if (final == 'h' || final == 'l') {
          // Modes the terminal keeps: nothing on its cells.
        } else {
          Fail("an unexpected sequence");
        }
        i = j + 1;
        continue;
      }
      if (b == 0x07) {
        ++i;
        continue;
      }
      size_t start = i;
      char32_t cp = DecodeUtf8(s, i);
      int w = WidthOf(cp);
      if (w < 1) Fail("a character of no width");
      if (x + w > columns) Fail("text past the terminal's right edge");
      Clear(x);
      if (w == 2) Clear(x + 1);
      At(x, y) = Glyph{s.substr(start, i - start), fg, bg, false};
      if (w == 2) At(x + 1, y) = Glyph{"", fg, bg, true};
      x += w;
      if (x >= columns) x = columns - 1;  // autowrap off: the last column is written over
    }
  }
};

// The colours a cell of the screen shows with: its colour on black, or black
// on its colour when reversed (ANSI numbers).
constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void ExpectGlyph(ModelTerminal& t, int column, int row, const std::string& text, bool continuation, const Cell& cell,
                 const char* what) {
  const ModelTerminal::Glyph& g = t.At(column, row);
  int fg = cell.reverse ? 0 : kAnsi[cell.color & 7];
  int bg = cell.reverse ? kAnsi[cell.color & 7] : 0;
  if (g.continuation != continuation || (!continuation && g.text != text) || g.fg != fg || g.bg != bg) {
    Fail(std::string(what) + " drawn wrongly at terminal column " + std::to_string(column + 1) + ", row " +
         std::to_string(row + 1) + " (" + (t.wideAmbiguous ? "wide" : "narrow") + " terminal): \"" + g.text +
         "\" where \"" + (continuation ? "<right half>" : text) + "\" was due");
  }
}

// The terminal shows the grid from its row top (1 on a terminal of 24 rows).
void CompareWithGrid(ModelTerminal& t, AmbiguousWidth aw) {
  int top = t.rows < kScreenRows ? 1 : 0;
  for (int y = top; y < kScreenRows; ++y) {
    int row = y - top;
    for (int x = 0; x < kScreenColumns; ++x) {
      const Cell& c = CellAt(x + 1, y + 1);
      if (c.kind == CellKind::Lead && x + 1 < kScreenColumns && CellAt(x + 2, y + 1).kind == CellKind::Trail) {
        const Cell& trail = CellAt(x + 2, y + 1);
        if (trail.code == 0) {
          ExpectGlyph(t, x, row, " ", false, c, "a waiting lead byte");
          ExpectGlyph(t, x + 1, row, " ", false, c, "a waiting lead byte");
        } else {
          WideGlyph g = GlyphOfWideCell(static_cast<uint16_t>((c.code << 8) | trail.code), aw);
          switch (g.draw) {
            case WideDraw::Natural:
              ExpectGlyph(t, x, row, g.left, false, c, "a wide glyph");
              ExpectGlyph(t, x + 1, row, "", true, c, "a wide glyph");
              break;
            case WideDraw::Pair:
              ExpectGlyph(t, x, row, g.left, false, c, "a pair's left half");
              ExpectGlyph(t, x + 1, row, g.right, false, c, "a pair's right half");
              break;
            case WideDraw::Robust:
              ExpectGlyph(t, x, row, g.left, false, c, "an ambiguous glyph");
              if (t.wideAmbiguous) {
                ExpectGlyph(t, x + 1, row, "", true, c, "an ambiguous glyph");
              } else {
                ExpectGlyph(t, x + 1, row, " ", false, c, "the blank behind an ambiguous glyph");
              }
              break;
          }
        }
        ++x;
        continue;
      }
      std::string glyph;
      if (c.kind == CellKind::Single) {
        AppendSingleGlyph(glyph, c.code, c.graphic, aw);
      } else {
        glyph = " ";
      }
      ExpectGlyph(t, x, row, glyph, false, c, "a one-column glyph");
    }
  }
  const TextScreen& s = Screen();
  bool shown = s.cursorShape != 0 && s.cursorY - 1 >= top;
  if (t.cursorShown != shown) Fail("the cursor shown or hidden wrongly");
  if (shown && (t.x != s.cursorX - 1 || t.y != s.cursorY - 1 - top)) Fail("the cursor in the wrong place");
}

struct Terminals {
  AmbiguousWidth aw = AmbiguousWidth::Narrow;
  ModelTerminal narrow;
  ModelTerminal wide;
  bool fits = true;
  // The terminals that the renderer must be right on: one of each kind
  // where it does not know which it has.
  bool UsesNarrow() const { return aw != AmbiguousWidth::Wide; }
  bool UsesWide() const { return aw != AmbiguousWidth::Narrow; }
  void Resize(Size size) {
    narrow.Resize(size.columns, size.rows);
    wide.Resize(size.columns, size.rows);
    fits = size.columns >= kScreenColumns && size.rows >= kScreenRows - 1;
  }
  void Take(std::string& out) {
    CheckOutput(out);
    if (UsesNarrow()) narrow.Feed(out);
    if (UsesWide()) wide.Feed(out);
    out.clear();
    if (!fits) return;  // the notice, kept inside the edges by the model
    if (UsesNarrow()) CompareWithGrid(narrow, aw);
    if (UsesWide()) CompareWithGrid(wide, aw);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = false;
  if (!ready) {
    std::setlocale(LC_CTYPE, "C.UTF-8");
    ready = true;
  }
  if (size < 1) return 0;
  std::string error;
  StartPlatform(PlatformMode::Headless, error);
  Terminals terminals;
  terminals.aw = static_cast<AmbiguousWidth>(data[0] % 3);
  terminals.wide.wideAmbiguous = true;
  Size start = kSizes[(data[0] / 3) % kSizeCount];
  terminals.Resize(start);
  std::string out;
  StartRendererForTest(start.columns, start.rows, terminals.aw, &out);
  size_t i = 1;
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
      case 2: ClearToEndOfRow(); break;
      case 3: SetTwoByteOutput((op & 8) != 0); break;
      case 4:
        SetTextColor(op >> 4);
        SetReverse(op & 0x20);
        break;
      case 5: WriteLineBreak(); break;
      case 6:
        if (op & 0x80) {
          CursorOff();
        } else if (op & 0x40) {
          CursorOn();
        }
        FlushScreen();
        terminals.Take(out);
        break;
      default:
        if ((op & 0xF0) == 0x70) {
          ClearScreen();
        } else if ((op & 0xF0) == 0x30) {
          // The terminal is resized: the renderer is told, as by SIGWINCH.
          Size next = kSizes[(i < size ? data[i++] : 0) % kSizeCount];
          terminals.Resize(next);
          SetRendererTestSize(next.columns, next.rows);
        }
        break;
    }
    CheckGrid();
  }
  FlushScreen();
  terminals.Take(out);
  StopRenderer();
  StopPlatform();
  return 0;
}

#include "platform/screen/renderer.h"

#include <string>
#include <vector>

#include "platform/base/clock.h"
#include "platform/screen/glyphs.h"
#include "platform/screen/terminal.h"
#include "platform/screen/vram.h"

namespace {

bool g_active = false;
Cell g_front[kScreenRows][kScreenColumns];  // what the terminal shows
bool g_frontValid = false;                  // false: draw everything
uint64_t g_drawnChanges = ~uint64_t{0};
int64_t g_lastFrame = 0;
unsigned g_bellsRung = 0;
bool g_tooSmall = false;
int g_noticeColumns = 0;  // the size the notice names
int g_noticeRows = 0;
int g_top = 0;  // the first row of the screen that the terminal shows
RendererStats g_stats;

// The terminal's own state, so that nothing is sent twice.
int g_termX = -1;  // 0-based column of the terminal's cursor, -1 unknown
int g_termY = -1;
int g_termAttr = -1;  // colour | reverse << 3
int g_termCursorShown = -1;

std::string g_out;

// Set by tests instead of a terminal.
std::string* g_testSink = nullptr;
int g_testColumns = 80;
int g_testRows = 25;
AmbiguousWidth g_testAmbiguous = AmbiguousWidth::Narrow;

void SizeOfTerminal(int& columns, int& rows) {
  if (g_testSink) {
    columns = g_testColumns;
    rows = g_testRows;
  } else {
    TerminalSize(columns, rows);
  }
}

AmbiguousWidth AmbiguousOfTerminal() { return g_testSink ? g_testAmbiguous : TerminalAmbiguousWidth(); }

void Send(const std::string& bytes) {
  if (g_testSink) {
    *g_testSink += bytes;
  } else {
    WriteTerminal(bytes);
  }
}

// PC-98 colour numbers to ANSI colour numbers.
constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// x, y: a cell of the screen; the terminal shows the screen from row g_top.
void MoveTo(int x, int y) {
  if (x == g_termX && y == g_termY) return;
  g_out += "\x1b[";
  g_out += std::to_string(y + 1 - g_top);
  g_out += ';';
  g_out += std::to_string(x + 1);
  g_out += 'H';
  g_termX = x;
  g_termY = y;
}

void SetAttr(uint8_t color, bool reverse) {
  int attr = color | (reverse ? 8 : 0);
  if (attr == g_termAttr) return;
  g_termAttr = attr;
  int ansi = kAnsi[color & 7];
  if (reverse) {
    // Black on the colour.
    g_out += "\x1b[0;30;";
    g_out += std::to_string(ansi == 0 ? 40 : 100 + ansi);
    g_out += 'm';
  } else {
    g_out += "\x1b[0;";
    g_out += std::to_string(ansi == 0 ? 30 : 90 + ansi);
    g_out += ";40m";
  }
}

void DrawSingle(int x, int y, const Cell& c, AmbiguousWidth aw) {
  MoveTo(x, y);
  SetAttr(c.color, c.reverse);
  AppendSingleGlyph(g_out, c.code, c.graphic, aw);
  ++g_termX;
}

void DrawWide(int x, int y, const Cell& lead, const Cell& trail, AmbiguousWidth aw) {
  SetAttr(lead.color, lead.reverse);
  if (trail.code == 0) {
    // A lead byte still waiting for its second byte.
    MoveTo(x, y);
    g_out += "  ";
    g_termX += 2;
    return;
  }
  WideGlyph g = GlyphOfWideCell(static_cast<uint16_t>((lead.code << 8) | trail.code), aw);
  MoveTo(x, y);
  switch (g.draw) {
    case WideDraw::Natural:
      g_out += g.left;
      g_termX += 2;
      break;
    case WideDraw::Pair:
      g_out += g.left;
      g_out += g.right;
      g_termX += 2;
      break;
    case WideDraw::Robust:
      // Right whatever width the terminal gives the glyph: blanks over both
      // columns, the glyph from the left column, then an explicit move on.
      g_out += "  ";
      g_termX = -1;
      MoveTo(x, y);
      g_out += g.left;
      g_termX = -1;
      MoveTo(x + 2 < kScreenColumns ? x + 2 : x, y);
      break;
  }
}

// A terminal of 80 x 24 shows rows 2-25 (all but the title bar); a smaller
// one shows a notice instead.
bool Fits(int columns, int rows) { return columns >= kScreenColumns && rows >= kScreenRows - 1; }

// The notice, wrapped at spaces to the terminal's width (a word longer than
// the width is broken), cut at its height.
void DrawTooSmallNotice(int columns, int rows) {
  g_out += "\x1b[0m\x1b[H\x1b[2J";
  std::string text = "KUDEL needs a terminal of at least 80 x 24; this one is " + std::to_string(columns) + " x " +
                     std::to_string(rows) + ". Make it larger to go on, or press Ctrl+C to end KUDEL.";
  std::vector<std::string> lines(1);
  size_t i = 0;
  auto width = static_cast<size_t>(columns);
  while (i < text.size()) {
    size_t end = text.find(' ', i);
    if (end == std::string::npos) end = text.size();
    std::string word = text.substr(i, end - i);
    i = end + 1;
    while (!word.empty()) {
      std::string& line = lines.back();
      size_t need = line.empty() ? word.size() : line.size() + 1 + word.size();
      if (need <= width) {
        if (!line.empty()) line += ' ';
        line += word;
        word.clear();
      } else if (line.empty()) {
        line = word.substr(0, width);
        word.erase(0, width);
        lines.emplace_back();
      } else {
        lines.emplace_back();
      }
    }
  }
  for (size_t row = 0; row < lines.size() && row < static_cast<size_t>(rows); ++row) {
    if (lines[row].empty()) continue;
    g_out += "\x1b[";
    g_out += std::to_string(row + 1);
    g_out += ";1H";
    g_out += lines[row];
  }
  g_out += "\x1b[?25l";
  g_termX = g_termY = -1;
  g_termAttr = -1;
  g_termCursorShown = 0;
  g_noticeColumns = columns;
  g_noticeRows = rows;
}

void Flush() {
  if (!g_active) return;
  if (TakeTerminalRedrawRequest()) InvalidateTerminal();
  TextScreen& s = Screen();
  g_out.clear();
  int columns = 80;
  int rows = 25;
  SizeOfTerminal(columns, rows);
  if (!Fits(columns, rows)) {
    if (!g_tooSmall || !g_frontValid || columns != g_noticeColumns || rows != g_noticeRows) {
      g_tooSmall = true;
      g_frontValid = true;
      DrawTooSmallNotice(columns, rows);
    }
  } else {
    int top = rows < kScreenRows ? 1 : 0;
    if (g_tooSmall || top != g_top) {
      g_tooSmall = false;
      g_frontValid = false;
    }
    if (!g_frontValid) {
      g_top = top;
      g_out += "\x1b[0m\x1b[H\x1b[2J";
      g_termX = g_termY = -1;
      g_termAttr = -1;
      // Whoever wrote over the screen (a shell while the program was
      // stopped) may have shown the cursor: it is set again.
      g_termCursorShown = -1;
    }
    AmbiguousWidth aw = AmbiguousOfTerminal();
    uint32_t rowsToLook = g_frontValid ? s.dirtyRows : (1u << kScreenRows) - 1;
    for (int y = g_top; y < kScreenRows; ++y) {
      if (!(rowsToLook & (1u << y))) continue;
      for (int x = 0; x < kScreenColumns; ++x) {
        const Cell& c = s.cells[y][x];
        if (c.kind == CellKind::Lead && x + 1 < kScreenColumns && s.cells[y][x + 1].kind == CellKind::Trail) {
          const Cell& t = s.cells[y][x + 1];
          if (!g_frontValid || !(g_front[y][x] == c) || !(g_front[y][x + 1] == t)) {
            DrawWide(x, y, c, t, aw);
            g_front[y][x] = c;
            g_front[y][x + 1] = t;
          }
          ++x;
          continue;
        }
        // A lone half (cannot happen on a consistent screen) shows as a blank.
        Cell single = c;
        if (single.kind != CellKind::Single) {
          single.kind = CellKind::Single;
          single.code = ' ';
        }
        if (!g_frontValid || !(g_front[y][x] == c)) {
          DrawSingle(x, y, single, aw);
          g_front[y][x] = c;
        }
      }
    }
    g_frontValid = true;
    s.dirtyRows = 0;
    if (s.bells != g_bellsRung) {
      g_bellsRung = s.bells;
      g_out += '\a';
    }
    bool shown = s.cursorShape != 0 && s.cursorY - 1 >= g_top;
    if (shown) MoveTo(s.cursorX - 1, s.cursorY - 1);
    if ((shown ? 1 : 0) != g_termCursorShown) {
      g_out += shown ? "\x1b[?25h" : "\x1b[?25l";
      g_termCursorShown = shown ? 1 : 0;
    }
  }
  g_drawnChanges = s.changes;
  if (!g_out.empty()) {
    // Only a frame that sends something starts the gap to the next one: a
    // screen rewritten with what it showed (the game's numbers, every pass)
    // does not hold back the change that follows.
    g_lastFrame = MonotonicMicros();
    ++g_stats.frames;
    g_stats.bytes += g_out.size();
    Send(g_out);
  }
}

}  // namespace

void StartRenderer() {
  g_active = true;
  g_frontValid = false;
  g_drawnChanges = ~uint64_t{0};
  g_termX = g_termY = -1;
  g_termAttr = -1;
  g_termCursorShown = 0;
  g_tooSmall = false;
  g_top = 0;
  g_bellsRung = Screen().bells;
  g_stats = {};
}

void StopRenderer() {
  g_active = false;
  g_testSink = nullptr;
}

void StartRendererForTest(int columns, int rows, AmbiguousWidth aw, std::string* sink) {
  StartRenderer();
  g_testSink = sink;
  g_testColumns = columns;
  g_testRows = rows;
  g_testAmbiguous = aw;
}

bool RendererActive() { return g_active; }

bool ScreenFitsTerminal() {
  if (!g_active) return true;
  int columns = 80;
  int rows = 25;
  SizeOfTerminal(columns, rows);
  return Fits(columns, rows);
}

void SetRendererTestSize(int columns, int rows) {
  g_testColumns = columns;
  g_testRows = rows;
  RequestTerminalRedraw();
}

bool ScreenChangedSinceFrame() { return g_active && Screen().changes != g_drawnChanges; }

bool TakeRedrawRequest() {
  if (!g_active || !TakeTerminalRedrawRequest()) return false;
  InvalidateTerminal();
  return true;
}

int64_t LastFrameMicros() { return g_lastFrame; }

void DrawTerminalFrame() { Flush(); }

void InvalidateTerminal() {
  g_frontValid = false;
  ++Screen().changes;
}

RendererStats GetRendererStats() { return g_stats; }

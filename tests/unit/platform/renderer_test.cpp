#include <gtest/gtest.h>

#include <clocale>
#include <cwchar>
#include <algorithm>
#include <string>
#include <vector>

#include "headless.h"
#include "platform/base/random.h"
#include "platform/screen/present.h"
#include "platform/screen/renderer.h"
#include "platform/screen/terminal.h"
#include "platform/screen/vram.h"

using namespace std::string_literals;

namespace {

// A small terminal: cursor positioning, clearing, attributes and UTF-8 text
// with the widths of the C library (ambiguous characters narrow, as in most
// terminals and in tmux). It rejects anything else the renderer might send.
struct MiniTerminal {
  struct Glyph {
    std::string text = " ";
    int attr = 0;
  };
  std::vector<std::vector<Glyph>> cells;
  int x = 0, y = 0;
  int attr = 0;
  std::string errors;

  MiniTerminal() : cells(25, std::vector<Glyph>(80)) {}

  void Feed(const std::string& s) {
    size_t i = 0;
    while (i < s.size()) {
      auto b = static_cast<unsigned char>(s[i]);
      if (b == 0x1b) {
        if (i + 1 >= s.size() || s[i + 1] != '[') {
          errors += "bare ESC; ";
          return;
        }
        size_t j = i + 2;
        while (j < s.size() && (static_cast<unsigned char>(s[j]) < 0x40 || static_cast<unsigned char>(s[j]) > 0x7e))
          ++j;
        std::string params = s.substr(i + 2, j - i - 2);
        char final = s[j];
        if (final == 'H') {
          int row = 1, col = 1;
          if (!params.empty()) sscanf(params.c_str(), "%d;%d", &row, &col);
          y = row - 1;
          x = col - 1;
        } else if (final == 'J' && params == "2") {
          for (auto& r : cells)
            for (auto& c : r) c = Glyph();
        } else if (final == 'm') {
          attr = static_cast<int>(std::hash<std::string>()(params) & 0xffff);
        } else if (params + final != "?25h" && params + final != "?25l") {
          errors += "unexpected sequence " + params + final + "; ";
        }
        i = j + 1;
        continue;
      }
      if (b == 0x07) {
        ++i;
        continue;
      }
      if (b < 0x20) {
        errors += "raw control byte " + std::to_string(b) + "; ";
        ++i;
        continue;
      }
      size_t start = i;
      char32_t cp = DecodeUtf8(s, i);
      std::string text = s.substr(start, i - start);
      int w = wcwidth(static_cast<wchar_t>(cp));
      if (w < 1) w = 1;
      if (y < 25 && x < 80) {
        cells[y][x] = {text, attr};
        if (w == 2 && x + 1 < 80) cells[y][x + 1] = {"", attr};
      }
      x += w;
      if (x > 79) x = 79;  // autowrap is off: the last column is written over
    }
  }
};

class RendererTest : public ::testing::Test {
 protected:
  HeadlessTest headless;
  std::string out;
  void SetUp() override {
    std::setlocale(LC_CTYPE, "C.UTF-8");
    StartRendererForTest(80, 25, AmbiguousWidth::Narrow, &out);
  }
  void TearDown() override { StopRenderer(); }
};

void FillWithEverything() {
  MoveCursor(1, 1);
  SetTextColor(3);
  SetReverse(32);
  WriteText("KUDELJr. 名古屋 ☆ＰＩＬＫＯＴＡ☆ □■★※ αβ"_sj);
  SetReverse(0);
  MoveCursor(1, 3);
  std::string all;
  for (int b = 1; b < 0x100; ++b) {
    if (b == 0x07 || b == 0x08 || b == 0x0a || b == 0x0d) continue;
    if (IsLeadByte(static_cast<uint8_t>(b))) continue;
    all += static_cast<char>(b);
  }
  WriteText(all);
  MoveCursor(1, 10);
  WriteText("\x86\xae\x86\xa2\x86\xa2\x86\xb4\x86\xa4\x86\xa5\x86\xb7\x86\xa3\x86\xbd"s);
  SetTwoByteOutput(false);
  WriteText("\x86\x87\xe0\xf1\xfe");
  SetTwoByteOutput(true);
  MoveCursor(1, 12);
  WriteText("\x1b]52;c;aGVsbG8=\x07\x1b[2J\x1b]0;title\x07");  // a clipboard write and a title change as text
}

TEST_F(RendererTest, NoControlByteOfTheScreenReachesTheTerminal) {
  FillWithEverything();
  FlushScreen();
  MiniTerminal t;
  t.Feed(out);
  EXPECT_EQ(t.errors, "");
  EXPECT_EQ(out.find("\x1b]"), std::string::npos);
}

TEST_F(RendererTest, WideGlyphsStandOnTheirCells) {
  FillWithEverything();
  FlushScreen();
  MiniTerminal t;
  t.Feed(out);
  // Row 1: "名" in columns 10-11 and "☆" (ambiguous: narrow, then a blank) in 17-18.
  EXPECT_EQ(t.cells[0][9].text, "名");
  EXPECT_EQ(t.cells[0][10].text, "");
  EXPECT_EQ(t.cells[0][15].text, " ");
  EXPECT_EQ(t.cells[0][16].text, "☆");
  EXPECT_EQ(t.cells[0][17].text, " ");
  EXPECT_EQ(t.cells[0][18].text, "Ｐ");
  // The ruled lines join: corner and edge pieces in both halves of a cell.
  std::string frame;
  for (int c = 0; c < 18; ++c) frame += t.cells[9][c].text;
  EXPECT_EQ(frame, "┌──────┒│  ┃┕━━━━┛");
}

TEST_F(RendererTest, OnlyChangesAreSent) {
  FillWithEverything();
  FlushScreen();
  out.clear();
  FlushScreen();
  EXPECT_EQ(out, "");  // nothing changed, nothing sent
  MoveCursor(40, 20);
  WriteText("x");
  FlushScreen();
  EXPECT_LT(out.size(), 40u);
  EXPECT_NE(out.find('x'), std::string::npos);
}

// The gap between frames is counted from the last frame that sent
// something: the game writes the same numbers every pass, and such a frame
// must not hold back the real change after it.
TEST_F(RendererTest, OnlyAFrameThatSendsSomethingHoldsBackTheNextChange) {
  SetVirtualMonotonicClock(int64_t{1} << 40);
  auto write = [](const char* text) {
    MoveCursor(10, 5);
    WriteText(text);
  };
  write("7");
  FlushScreen();
  uint64_t frames = GetRendererStats().frames;
  AdvanceVirtualMonotonicClock(kFrameMicros + 1000);
  write("7");
  PresentIfDue();
  EXPECT_EQ(GetRendererStats().frames, frames) << "the same text again: nothing to send";
  AdvanceVirtualMonotonicClock(1000);
  write("8");
  PresentIfDue();
  EXPECT_EQ(GetRendererStats().frames, frames + 1) << "a change after an empty frame is drawn at once";
  AdvanceVirtualMonotonicClock(1000);
  write("9");
  PresentIfDue();
  EXPECT_EQ(GetRendererStats().frames, frames + 1) << "a change right after a real frame waits for the gap";
  AdvanceVirtualMonotonicClock(kFrameMicros);
  PresentIfDue();
  EXPECT_EQ(GetRendererStats().frames, frames + 2);
  EXPECT_NE(out.find('9'), std::string::npos);
  ClearVirtualMonotonicClock();
}

// A resize or a continue after a stop asks for the whole screen, also while
// long work changes nothing on it; the cursor's state is sent again too
// (the shell may have shown it).
TEST_F(RendererTest, TheTerminalsRequestDrawsEverythingAnewDuringWork) {
  MoveCursor(3, 4);
  WriteText("hello");
  CursorOff();
  FlushScreen();
  out.clear();
  PresentDuringWork();
  EXPECT_EQ(out, "") << "nothing changed, nothing asked";
  RequestTerminalRedraw();
  PresentDuringWork();
  EXPECT_NE(out.find("\x1b[2J"), std::string::npos);
  EXPECT_NE(out.find("hello"), std::string::npos);
  EXPECT_NE(out.find("\x1b[?25l"), std::string::npos) << "the cursor hidden again";
  out.clear();
  PresentDuringWork();
  EXPECT_EQ(out, "") << "the request is taken once";
}

// Drawing change after change gives the same terminal as drawing everything once.
TEST_F(RendererTest, IncrementalFramesEqualAFullDrawing) {
  MiniTerminal incremental;
  SetFixedRandomSeed(7);
  const std::string_view pieces[] = {"あ"_sj, "漢字"_sj,  "ab",   "\x1b", "ｱ"_sj,
                                     "□"_sj,  "\x86\xa2", "\x82", "  ",   "x\r\n"};
  for (int round = 0; round < 300; ++round) {
    MoveCursor(static_cast<int>(Random(80)) + 1, static_cast<int>(Random(24)) + 1);
    SetTextColor(static_cast<int>(Random(8)));
    SetReverse(Random(2) ? 32 : 0);
    WriteText(pieces[Random(std::size(pieces))]);
    if (Random(20) == 0) ClearToEndOfRow();
    if (Random(7) == 0) {
      FlushScreen();
      incremental.Feed(out);
      out.clear();
    }
  }
  FlushScreen();
  incremental.Feed(out);
  out.clear();
  InvalidateTerminal();
  FlushScreen();
  MiniTerminal full;
  full.Feed(out);
  EXPECT_EQ(incremental.errors, "");
  for (int r = 0; r < 25; ++r) {
    for (int c = 0; c < 80; ++c) {
      EXPECT_EQ(incremental.cells[r][c].text, full.cells[r][c].text) << r + 1 << "," << c + 1;
      EXPECT_EQ(incremental.cells[r][c].attr, full.cells[r][c].attr) << r + 1 << "," << c + 1;
    }
  }
}

TEST_F(RendererTest, AmbiguousGlyphsAreRepositionedWhenTheWidthIsUnknown) {
  StopRenderer();
  StartRendererForTest(80, 25, AmbiguousWidth::Unknown, &out);
  FlushScreen();
  MoveCursor(5, 2);
  WriteText("□"_sj);
  out.clear();
  FlushScreen();
  // Blanks over both columns, the glyph from the left column, then a move on.
  EXPECT_NE(out.find("\x1b[2;5H  \x1b[2;5H□\x1b[2;7H"), std::string::npos) << out;
}

// The terminal's row n (from 1) as text.
std::string TerminalRow(const MiniTerminal& t, int n) {
  std::string row;
  for (const auto& g : t.cells[static_cast<size_t>(n - 1)]) row += g.text;
  return row;
}

TEST_F(RendererTest, ATerminalOf80x24ShowsRows2To25) {
  StopRenderer();
  StartRendererForTest(80, 24, AmbiguousWidth::Narrow, &out);
  MoveCursor(1, 1);
  WriteText("TITLE BAR");
  MoveCursor(1, 2);
  WriteText("second row");
  MoveCursor(1, 25);
  WriteText("menu bar");
  MoveCursor(5, 12);
  CursorOn();
  FlushScreen();
  MiniTerminal t;
  t.Feed(out);
  EXPECT_EQ(t.errors, "");
  EXPECT_EQ(out.find("TITLE"), std::string::npos);
  EXPECT_EQ(TerminalRow(t, 1).substr(0, 10), "second row");
  EXPECT_EQ(TerminalRow(t, 24).substr(0, 8), "menu bar");
  EXPECT_TRUE(t.x == 4 && t.y == 10) << t.x << "," << t.y;  // the cursor one row up
  // Changes later are drawn one row up as well; a cursor on the title bar is hidden.
  out.clear();
  MoveCursor(1, 25);
  WriteText("MENU");
  MoveCursor(1, 1);
  FlushScreen();
  t.Feed(out);
  EXPECT_EQ(TerminalRow(t, 24).substr(0, 8), "MENU bar");
  EXPECT_NE(out.find("\x1b[?25l"), std::string::npos);
  // 80 x 25 again: every row, from the title bar.
  out.clear();
  SetRendererTestSize(80, 25);
  FlushScreen();
  MiniTerminal full;
  full.Feed(out);
  EXPECT_EQ(TerminalRow(full, 1).substr(0, 9), "TITLE BAR");
  EXPECT_EQ(TerminalRow(full, 25).substr(0, 8), "MENU bar");
}

// The notice's lines as the terminal shows them.
std::vector<std::string> NoticeLines(const std::string& out, int columns) {
  MiniTerminal t;
  t.Feed(out);
  std::vector<std::string> lines;
  for (int row = 1; row <= 25; ++row) {
    std::string text = TerminalRow(t, row).substr(0, static_cast<size_t>(columns));
    while (!text.empty() && text.back() == ' ') text.pop_back();
    if (!text.empty()) lines.push_back(text);
  }
  return lines;
}

TEST_F(RendererTest, ASmallTerminalGetsANoticeThatFitsAndNamesItsSize) {
  StopRenderer();
  StartRendererForTest(40, 10, AmbiguousWidth::Narrow, &out);
  WriteText("hello");
  FlushScreen();
  EXPECT_EQ(out.find("hello"), std::string::npos);
  struct Case {
    int columns, rows;
  } cases[] = {{40, 10}, {79, 25}, {80, 23}, {20, 12}, {79, 2}};
  for (const Case& c : cases) {
    out.clear();
    SetRendererTestSize(c.columns, c.rows);
    FlushScreen();
    std::vector<std::string> lines = NoticeLines(out, c.columns);
    std::string joined;
    for (const std::string& l : lines) {
      EXPECT_LE(static_cast<int>(l.size()), c.columns) << l;
      EXPECT_NE(l.front(), ' ');
      joined += (joined.empty() ? "" : " ") + l;
    }
    // Wrapped at spaces: joined with spaces it is the whole notice.
    std::string size = std::to_string(c.columns) + " x " + std::to_string(c.rows);
    EXPECT_EQ(joined, "KUDEL needs a terminal of at least 80 x 24; this one is " + size +
                          ". Make it larger to go on, or press Ctrl+C to end KUDEL.");
  }
  // Large enough again: the screen, and no notice.
  out.clear();
  SetRendererTestSize(80, 25);
  FlushScreen();
  EXPECT_NE(out.find("hello"), std::string::npos);
  EXPECT_EQ(out.find("needs"), std::string::npos);
}

TEST_F(RendererTest, ANarrowTerminalBreaksOnlyWordsLongerThanItsWidth) {
  StopRenderer();
  StartRendererForTest(6, 30, AmbiguousWidth::Narrow, &out);
  FlushScreen();
  std::vector<std::string> lines = NoticeLines(out, 6);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "KUDEL");
  EXPECT_EQ(lines[1], "needs");
  for (const std::string& l : lines) EXPECT_LE(l.size(), 6u);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Ctrl+C"), lines.end());
}

}  // namespace

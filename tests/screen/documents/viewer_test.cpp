// The viewer: pages, the cut into screen lines, the keys, the menu bar and
// the hand-back to the main loop, memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "documents/document.h"
#include "documents/viewer.h"
#include "documents_fixture.h"
#include "app/run.h"
#include "platform/base/heap.h"
#include "platform/keys/keyboard.h"
#include "text/charset.h"
#include "ui/frame.h"
#include "ui/state.h"

namespace {

struct ViewerTest : DocumentsTest {
  // A document of numbered lines "line 1" to "line n".
  void WriteNumbered(std::string_view name, int n) {
    std::string text;
    for (int i = 1; i <= n; ++i) text += "line " + std::to_string(i) + "\r\n";
    dir.Write(name, text);
  }
  std::vector<Shot> View(std::string_view name, const std::vector<std::string>& steps,
                         const std::function<void(size_t)>& beforeStep = {}) {
    return Run([&] { ViewDocument(name); }, steps, beforeStep);
  }
};

// The page of a document of n numbered lines that starts at record start
// (the lines, then "[EOF]" and 21 empty records).
std::vector<std::string> ExpectedPage(int n, int start) {
  std::vector<std::string> rows;
  for (int r = start; r < start + kPageRows; ++r) {
    if (r < n) {
      rows.push_back("line " + std::to_string(r + 1));
    } else {
      rows.push_back(r == n ? "[EOF]" : "");
    }
  }
  return rows;
}

void ExpectEndMarkerAt(const Shot& shot, int row) {
  EXPECT_EQ(shot.Row(row), "[EOF]");
  for (int c = 1; c <= 5; ++c) {
    EXPECT_EQ(shot.At(c, row).color, kCyan) << "row " << row;
    EXPECT_TRUE(shot.At(c, row).reverse) << "row " << row;
  }
  EXPECT_FALSE(shot.At(6, row).reverse);
}

TEST_F(ViewerTest, PagesMoveByTheKeys) {
  struct Case {
    int lines;
    std::vector<std::string> keys;
    std::vector<int> starts;  // the first record on screen before each key
  };
  const std::string next = " ", prev = "\x12", up = "8", down = "2", first = "\x14", last = "\x09";
  const Case cases[] = {
      // One line: next page does nothing; a line down shows the end marker on row 2.
      {1, {next, down, down, up}, {0, 0, 1, 1, 0}},
      // Two lines: one blank page follows, then nothing.
      {2, {next, next, prev}, {0, 22, 22, 0}},
      {0, {next, last, first}, {0, 0, 0, 0}},
      // Exactly one page: the end marker is on row 2 of the next.
      {22, {next, next, prev}, {0, 22, 22, 0}},
      // The end falls inside the second page: a blank page follows it.
      {30, {next, next, next, prev, up}, {0, 22, 44, 44, 22, 21}},
      {100,
       {next, next, prev, prev, prev, up,    down,   down,   up,     last,
        prev, next, up,   down, down, first, "\x02", "\x1e", "\x1a", "\x03"},
       {0, 22, 44, 22, 0, 0, 0, 1, 2, 1, 100, 78, 100, 99, 100, 100, 0, 100, 0, 0, 22}},
      // The keys of the PC-98 keyboard: ROLL UP, ROLL DOWN, the arrows, INS,
      // DEL, HOME/CLR and SHIFT+HOME/CLR.
      {100,
       {KeyBytes(Pc98Key::RollUp), KeyBytes(Pc98Key::RollDown), KeyBytes(Pc98Key::Down), KeyBytes(Pc98Key::Ins),
        KeyBytes(Pc98Key::Up), KeyBytes(Pc98Key::Del), KeyBytes(Pc98Key::RollUp), KeyBytes(Pc98Key::HomeClr),
        KeyBytes(Pc98Key::RollUp), KeyBytes(Pc98Key::ShiftHomeClr)},
       {0, 22, 0, 1, 2, 1, 0, 22, 0, 22, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.lines << " lines");
    ASSERT_EQ(c.starts.size(), c.keys.size() + 1);
    WriteNumbered("DOC.TXT", c.lines);
    std::vector<std::string> steps = c.keys;
    steps.push_back("Q");
    std::vector<Shot> shots = View("DOC.TXT", steps);
    ASSERT_EQ(shots.size(), c.starts.size());
    for (size_t k = 0; k < shots.size(); ++k) {
      int start = c.starts[k];
      EXPECT_EQ(shots[k].Page(), ExpectedPage(c.lines, start)) << "after key " << k;
      if (start <= c.lines && c.lines - start < kPageRows) ExpectEndMarkerAt(shots[k], 2 + c.lines - start);
    }
    EXPECT_EQ(DocumentLineCount, c.lines);
  }
}

TEST_F(ViewerTest, PreviousPageFromTheLastPageShowsTheLastLine) {
  WriteNumbered("DOC.TXT", 100);
  std::vector<Shot> shots = View("DOC.TXT", {"\x09", "\x12", "q"});
  EXPECT_EQ(shots.back().Page(), ExpectedPage(100, 78));
  EXPECT_EQ(shots.back().Row(23), "line 100");
}

TEST_F(ViewerTest, LinesAreCutIntoScreenLinesWithoutSplittingCharacters) {
  const std::string a = SJ("ア");  // 83 41: the second byte is below 81h
  const std::string n = SJ("ン");  // 83 93: the second byte lies in the lead-byte range
  auto repeat = [](const std::string& s, int times) {
    std::string r;
    for (int i = 0; i < times; ++i) r += s;
    return r;
  };
  struct Case {
    const char* what;
    std::string line;
    std::vector<std::string> screenLines;
  };
  const Case cases[] = {
      {"79 bytes", std::string(79, 'x'), {std::string(79, 'x')}},
      {"80 bytes and an empty line", std::string(80, 'x'), {std::string(80, 'x'), ""}},
      {"a lead byte in place 80 goes on", std::string(79, 'x') + SJ("あい"), {std::string(79, 'x'), SJ("あい")}},
      {"one letter and 79 characters", "a" + repeat(a, 79), {"a" + repeat(a, 39), repeat(a, 40), ""}},
      {"a second byte in place 80 stays", repeat(n, 40) + "x", {repeat(n, 40), "x"}},
      {"a character straddling 80", "a" + repeat(n, 40), {"a" + repeat(n, 39), n}},
      {"a lone lead byte in place 80", std::string(79, 'x') + "\x82 z", {std::string(79, 'x'), "\x82 z"}},
      {"255 bytes",
       std::string(255, 'y'),
       {std::string(80, 'y'), std::string(80, 'y'), std::string(80, 'y'), std::string(15, 'y')}},
      {"a line longer than 255 bytes is shown whole",
       std::string(300, 'z'),
       {std::string(80, 'z'), std::string(80, 'z'), std::string(80, 'z'), std::string(60, 'z')}},
      {"a long line keeps its characters whole across its parts",
       repeat(n, 200),
       {repeat(n, 40), repeat(n, 40), repeat(n, 40), repeat(n, 40), repeat(n, 40), ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dir.Write("CUT.TXT", c.line + "\r\n");
    std::vector<Shot> shots = View("CUT.TXT", {"Q"});
    ASSERT_EQ(shots.size(), 1u);
    std::string all;
    int row = 2;
    for (const std::string& expected : c.screenLines) {
      std::string got = ScreenTextSjis(row);
      while (!got.empty() && got.back() == ' ') got.pop_back();
      EXPECT_EQ(got, expected) << "row " << row;
      all += got;
      ++row;
    }
    ExpectEndMarkerAt(shots[0], row);
    EXPECT_EQ(all, c.line) << "every byte once, in order";
  }
}

TEST_F(ViewerTest, ATenMegabyteLineIsShownWhole) {
  // 131072 screen lines of 80 bytes, the empty one behind them, then the
  // second line.
  dir.Write("HUGE.TXT", std::string(10 << 20, 'w') + "\nsecond\n");
  std::vector<Shot> shots = View("HUGE.TXT", {"\t", "8", "8", "8", "Q"});
  EXPECT_EQ(shots[0].Row(2), std::string(80, 'w'));
  EXPECT_EQ(shots[0].Row(23), std::string(80, 'w'));
  EXPECT_EQ(shots[2].Row(2), "second");
  EXPECT_EQ(shots[3].Row(2), "");
  EXPECT_EQ(shots[4].Row(2), std::string(80, 'w'));
  EXPECT_EQ(DocumentLineCount, 2);
}

TEST_F(ViewerTest, ControlBytesShowAsGlyphsAndMoveNothing) {
  dir.Write("CTRL.TXT", std::string("a\x07"
                                    "b\x08"
                                    "c\x0B"
                                    "d\x1B"
                                    "e\x09"
                                    "f\x00"
                                    "g\x0C",
                                    14) +
                            "\r\nnext\r\n");
  unsigned bells = Screen().bells;
  std::vector<Shot> shots = View("CTRL.TXT", {"Q"});
  EXPECT_EQ(ScreenTextSjis(2).substr(0, 14), std::string("a\x07"
                                                         "b\x08"
                                                         "c\x0B"
                                                         "d\x1B"
                                                         "e\x09"
                                                         "f\x00"
                                                         "g\x0C",
                                                         14));
  EXPECT_EQ(shots[0].Row(3), "next");
  ExpectEndMarkerAt(shots[0], 4);
  EXPECT_EQ(Screen().bells, bells);
  EXPECT_EQ(shots[0].Row(1).substr(0, 10), "  KUDELJr.") << "nothing scrolled";
}

TEST_F(ViewerTest, ALastByteThatIsALeadByteStaysOnItsRow) {
  dir.Write("LEAD.TXT", "abc\x82");
  std::vector<Shot> shots = View("LEAD.TXT", {"Q"});
  EXPECT_EQ(ScreenTextSjis(2).substr(0, 5), "abc\x82 ");
  ExpectEndMarkerAt(shots[0], 3);
}

TEST_F(ViewerTest, ALiteralEndMarkerLineIsHighlightedToo) {
  dir.Write("EOF.TXT", "[EOF]\r\nafter\r\n");
  std::vector<Shot> shots = View("EOF.TXT", {"Q"});
  ExpectEndMarkerAt(shots[0], 2);
  EXPECT_EQ(shots[0].Row(3), "after");
  ExpectEndMarkerAt(shots[0], 4);
}

TEST_F(ViewerTest, EightyBytesOnTheLastRowLeaveTheStatusLine) {
  std::string text;
  for (int i = 1; i <= 22; ++i) text += "l" + std::to_string(i) + "\r\n";
  dir.Write("WIDE.TXT", text + std::string(80, 'y') + "\r\n");
  // One line down puts the 80 bytes on row 23.
  std::vector<Shot> shots = View("WIDE.TXT", {"2", "Q"});
  EXPECT_EQ(shots[1].Row(23), std::string(80, 'y'));
  EXPECT_EQ(shots[1].Row(24).substr(0, 2 + StartDir().size()), "  " + U8(StartDir()));
  EXPECT_TRUE(shots[1].At(1, 24).reverse);
  EXPECT_EQ(shots[1].Row(25), shots[0].Row(25));
}

TEST_F(ViewerTest, KeysHandBackOrLeave) {
  struct Case {
    std::string keys;
    int16_t menuItem;
  };
  // Every script ends with a key that leaves the viewer.
  const Case cases[] = {
      {"E", 1},        {"q", 1},          {"e", 1},           {"\x06", -2},
      {"\x18", -3},    {"\x04", -5},      {"\x07", -6},       {"?", -6},
      {"\x11", 8},     {"6\r", -2},       {"\x0C\x0C\r", -3}, {"6666\r", -5},
      {"66666\r", -6}, {"\x08\x08\r", 8}, {"44Q", 8},         {"4\x08\x08\x08\x08Q", 5},
      {"4q", 0},       {"6\x0C\x08Q", 2}, {"8\x0CQ", 2},      {"\x0C\x0C\x0C\x0C\x0C\x0C\x0C\x0CQ", 0},
  };
  for (const Case& c : cases) {
    WriteNumbered("DOC.TXT", 50);
    std::vector<std::string> steps;
    for (char k : c.keys) steps.emplace_back(1, k);
    View("DOC.TXT", steps);
    EXPECT_EQ(MenuItem, c.menuItem) << "keys " << testing::PrintToString(c.keys);
  }
}

TEST_F(ViewerTest, MenuBarFollowsTheHighlight) {
  WriteNumbered("DOC.TXT", 50);
  DrawMenuBar();
  std::vector<Shot> shots = View("DOC.TXT", {"6", "\x0C", "Q"});
  // On entry item 1 is highlighted and its neighbours plain.
  EXPECT_TRUE(shots[0].At(10, 25).reverse);
  EXPECT_FALSE(shots[0].At(19, 25).reverse);
  EXPECT_FALSE(shots[0].At(1, 25).reverse);
  EXPECT_TRUE(shots[1].At(19, 25).reverse);
  EXPECT_FALSE(shots[1].At(10, 25).reverse);
  EXPECT_TRUE(shots[2].At(28, 25).reverse);
  EXPECT_FALSE(shots[2].At(19, 25).reverse);
  EXPECT_EQ(MenuItem, 3);
  // The whole bar on leaving: only the current item highlighted.
  for (int item = 0; item <= 8; ++item) EXPECT_EQ(CellAt(9 * item + 1, 25).reverse, item == 3) << item;
}

TEST_F(ViewerTest, ReturnOnPagingItemsTurnsPages) {
  WriteNumbered("DOC.TXT", 100);
  std::vector<Shot> shots = View("DOC.TXT", {"\r", "\r", "4", "\r", "Q"});
  EXPECT_EQ(shots[1].Page(), ExpectedPage(100, 22));
  EXPECT_EQ(shots[2].Page(), ExpectedPage(100, 44));
  EXPECT_EQ(shots[4].Page(), ExpectedPage(100, 22));
}

TEST_F(ViewerTest, KeysTypedWhileLoadingAreActedOn) {
  WriteNumbered("DOC.TXT", 100);
  // The key waiting when the first page is up is taken first.
  PushKeyBytes(" ");
  std::vector<Shot> shots = View("DOC.TXT", {"Q"});
  EXPECT_EQ(shots[0].Page(), ExpectedPage(100, 22));
  PushKeyBytes("q");
  View("DOC.TXT", {});
  EXPECT_EQ(MenuItem, 1);
}

TEST_F(ViewerTest, BossKeyComesBackOneLineFurtherDown) {
  WriteNumbered("DOC.TXT", 100);
  struct Case {
    std::string keys;  // the last one starts the game
    int16_t menuItem;
  };
  const Case cases[] = {{"\x1b", 1}, {"\x10", 1}, {"666666\r", 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.keys));
    DrawMainScreen();
    std::vector<std::string> steps = {" "};
    for (char k : c.keys) steps.emplace_back(1, k);
    // Keys typed during the game never reach the viewer.
    steps.back() += "   ";
    steps.push_back("Q");
    size_t gameStep = steps.size() - 2;
    std::vector<Shot> shots = View("DOC.TXT", steps, [&](size_t step) {
      if (step == gameStep) LeaveGameWithEscape();
    });
    SetPollHook(nullptr);
    const Shot& after = shots.back();
    EXPECT_EQ(after.Page(), ExpectedPage(100, 23));
    EXPECT_EQ(after.Row(1).substr(0, 10), "  KUDELJr.");
    EXPECT_EQ(after.Row(24).substr(0, 2 + StartDir().size()), "  " + U8(StartDir()));
    for (int item = 0; item <= 8; ++item) {
      if (item == c.menuItem - 1 || item == c.menuItem + 1) {
        EXPECT_FALSE(after.At(9 * item + 1, 25).reverse) << item;
      }
    }
    EXPECT_TRUE(after.At(9 * c.menuItem + 1, 25).reverse);
    EXPECT_EQ(MenuItem, c.menuItem);
  }
}

TEST_F(ViewerTest, BossKeyOnTheLastPageKeepsIt) {
  WriteNumbered("DOC.TXT", 100);
  std::vector<Shot> shots = View("DOC.TXT", {"\x09", "\x10", "Q"}, [](size_t step) {
    if (step == 1) LeaveGameWithEscape();
  });
  EXPECT_EQ(shots[2].Page(), ExpectedPage(100, 100));
}

TEST_F(ViewerTest, DictionaryDialogKeepsTheViewerOpen) {
  WriteNumbered("DOC.TXT", 100);
  for (const std::string key : {"\x0E", "666\r"}) {
    size_t next = 0;
    std::vector<std::string> steps = {key, " ", "Q"};
    std::vector<Shot> shots;
    std::string dialogLine;
    SetIdleKeySource([&] {
      // The dictionary dialog reads a name: cancel it.
      if (RowTrimmed(12).find("現在の辞書") != std::string::npos && dialogLine.empty()) {
        dialogLine = RowTrimmed(12);
        PushKeyBytes("\x1b");
        return true;
      }
      shots.push_back(TakeShot());
      if (next >= steps.size()) return false;
      for (char k : steps[next++]) PushKeyBytes(std::string(1, k));
      return true;
    });
    ViewDocument("DOC.TXT");
    SetIdleKeySource(nullptr);
    ASSERT_EQ(shots.size(), 3u);
    // The page around the dialog stays; a space then turns it.
    EXPECT_EQ(shots[1].Row(2), "line 1");
    EXPECT_EQ(shots[1].Row(23), "line 22");
    EXPECT_EQ(shots[2].Page(), ExpectedPage(100, 22));
    EXPECT_EQ(MenuItem, key == "\x0E" ? 1 : 4);
  }
}

TEST_F(ViewerTest, MissingFileShowsTheRedMessageAndKeepsTheDocument) {
  WriteNumbered("DOC.TXT", 3);
  View("DOC.TXT", {"Q"});
  MenuItem = 2;
  ViewDocument("NOSUCH.TXT");
  EXPECT_EQ(MenuItem, 5);
  EXPECT_EQ(RowText(12, 22, 26), "文書ファイルがあらせんに。");
  EXPECT_EQ(CellAt(20, 11).color, kRed);
  EXPECT_TRUE(CellAt(20, 11).reverse);
  EXPECT_EQ(RecordText(FirstLine), "line 1") << "the loaded document stays";
  EXPECT_EQ(DocumentLineCount, 3);
  EXPECT_FALSE(CellAt(19, 25).reverse) << "the file item is drawn plain";
}

TEST_F(ViewerTest, DocumentAfterDocumentUsesNoMoreMemory) {
  WriteNumbered("A.TXT", 2000);
  WriteNumbered("B.TXT", 10);
  View("A.TXT", {"Q"});
  size_t afterA = HeapMark();
  for (int i = 0; i < 30; ++i) {
    View("B.TXT", {"Q"});
    View("A.TXT", {"Q"});
    ASSERT_EQ(HeapMark(), afterA) << "round " << i;
  }
  // What is allocated after the document (a conversion's dictionary) goes
  // back with the next document, also after a discard.
  DiscardDocument();
  size_t discarded = HeapMark();
  ASSERT_NE(HeapAlloc(100000), nullptr);
  DiscardDocument();
  EXPECT_EQ(HeapMark(), discarded);
  ASSERT_NE(HeapAlloc(100000), nullptr);
  View("A.TXT", {"Q"});
  EXPECT_EQ(HeapMark(), afterA);
}

TEST_F(ViewerTest, ShortMemoryCutsTheDocumentAndShowsTheYellowMessage) {
  SetHeapCapacity(32 << 10);
  WriteNumbered("BIG.TXT", 5000);
  std::vector<Shot> shots = View("BIG.TXT", {"\x09", "\x12", "Q"});
  EXPECT_EQ(DocumentLineCount, 5000) << "every line is counted";
  EXPECT_NE(shots[0].Row(12).find("ファイルがでかすぎてメモリーにはいらせん。"), std::string::npos) << shots[0].Row(12);
  EXPECT_EQ(shots[0].At(20, 11).color, kYellow);
  EXPECT_EQ(shots[0].Row(2), "line 1");
  // The stored lines are the start of the file, then one empty line, then the end.
  std::vector<std::string> page = shots[2].Page();
  EXPECT_EQ(page[21], "");
  ASSERT_GE(page[20].size(), 6u);
  int lastStored = std::stoi(page[20].substr(5));
  EXPECT_GT(lastStored, 100);
  EXPECT_LT(lastStored, 5000);
  for (int i = 0; i < 21; ++i) EXPECT_EQ(page[static_cast<size_t>(i)], "line " + std::to_string(lastStored - 20 + i));
  EXPECT_EQ(shots[1].Page()[0], "[EOF]");
}

TEST_F(ViewerTest, ShortMemoryCutsALongLineInTheMiddle) {
  SetHeapCapacity(32 << 10);
  dir.Write("LONG.TXT", std::string(1 << 20, 'm') + "\nafter\n");
  std::vector<Shot> shots = View("LONG.TXT", {"\x09", "8", "Q"});
  EXPECT_EQ(DocumentLineCount, 2) << "every line is counted";
  EXPECT_NE(shots[0].Row(12).find("ファイルがでかすぎてメモリーにはいらせん。"), std::string::npos) << shots[0].Row(12);
  EXPECT_EQ(shots[0].Row(2), std::string(80, 'm'));
  EXPECT_EQ(shots[1].Row(2), "[EOF]");
  EXPECT_EQ(shots[2].Row(2), std::string(80, 'm')) << "the stored start of the line, then the end marker";
}

// ESC during a long load gives it up: what was read is shown, with a
// yellow message over the first page, and the viewer goes on as usual.
TEST_F(ViewerTest, EscapeGivesUpALongLoadAndShowsWhatWasRead) {
  WriteNumbered("BIG.TXT", 400000);  // about 5 MB
  std::vector<Shot> shots = Run(
      [&] {
        PushKeyBytes("\x1b");
        ViewDocument("BIG.TXT");
      },
      {"\x09", "\x12", "Q"});
  ASSERT_EQ(shots.size(), 3u);
  EXPECT_NE(shots[0].Row(12).find("読込みを途中でやめたがね。"), std::string::npos) << shots[0].Row(12);
  EXPECT_EQ(shots[0].At(20, 11).color, kYellow);
  EXPECT_EQ(shots[0].Row(2), "line 1");
  EXPECT_GT(DocumentLineCount, 1000);
  EXPECT_LT(DocumentLineCount, 400000);
  // The end marker follows the lines read (the last one as far as it was
  // read).
  EXPECT_EQ(shots[1].Page()[0], "[EOF]");
  std::vector<std::string> page = shots[2].Page();
  EXPECT_EQ(page[20], "line " + std::to_string(DocumentLineCount - 1));
  EXPECT_EQ(("line " + std::to_string(DocumentLineCount)).substr(0, page[21].size()), page[21]);
}

// The load of a document of less than a megabyte does not look at the
// keyboard: a key typed meanwhile is the viewer's.
TEST_F(ViewerTest, AShortLoadLeavesTypedKeysToTheViewer) {
  WriteNumbered("DOC.TXT", 100);
  std::vector<Shot> shots = Run(
      [&] {
        PushKeyBytes("\x09");  // to the last page
        ViewDocument("DOC.TXT");
      },
      {"Q"});
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_EQ(DocumentLineCount, 100);
  EXPECT_NE(std::find(shots[0].rows.begin(), shots[0].rows.end(), "[EOF]"), shots[0].rows.end());
}

TEST_F(ViewerTest, TinyArenaStillShowsTheEndMarker) {
  for (size_t capacity : {size_t{64}, size_t{1024}, size_t{3000}}) {
    SCOPED_TRACE(capacity);
    SetHeapCapacity(capacity);
    WriteNumbered("DOC.TXT", 50);
    std::vector<Shot> shots = View("DOC.TXT", {" ", "\x12", "\x09", "8", "Q"});
    EXPECT_EQ(DocumentLineCount, 50);
    EXPECT_TRUE(std::any_of(shots[0].rows.begin(), shots[0].rows.end(),
                            [](const std::string& row) { return row.substr(0, 5) == "[EOF]"; }));
    EXPECT_EQ(shots[3].Row(2), "[EOF]");
  }
}

TEST_F(ViewerTest, EmptyFileAndCtrlZ) {
  for (const char* bytes : {"", "\x1A", "\x1Ahidden\r\n"}) {
    dir.Write("E.TXT", bytes);
    std::vector<Shot> shots = View("E.TXT", {"Q"});
    ExpectEndMarkerAt(shots[0], 2);
    EXPECT_EQ(shots[0].Row(3), "");
    EXPECT_EQ(DocumentLineCount, 0);
  }
}

}  // namespace

namespace {

TEST_F(ViewerTest, Utf8AndLfDocumentsShowTheirFormOnTheStatusLine) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string form;
    std::string firstRow;
  };
  const Case cases[] = {
      {"A.TXT", "日本語と😀\nnext\n", "UTF-8 LF", SJ("日本語と〓")},
      {"B.TXT",
       "\xEF\xBB\xBF"
       "かな\r\n",
       "UTF-8 CRLF", SJ("かな")},
      {"C.TXT", SJ("かな\nnext\n"), "SJIS LF", SJ("かな")},
      {"D.TXT", SJ("かな\r\nnext\r\n"), "", SJ("かな")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dir.Write(c.name, c.bytes);
    std::vector<Shot> shots = View(c.name, {"Q"});
    std::string got = ScreenTextSjis(2);
    while (!got.empty() && got.back() == ' ') got.pop_back();
    EXPECT_EQ(got, c.firstRow);
    // The form ends on column 65, a blank before it (the viewer's position
    // stands on its left).
    std::string formArea = shots[0].Row(24).substr(54, 11);  // columns 55 to 65
    if (c.form.empty()) {
      EXPECT_EQ(shots[0].Row(24).find("SJIS"), std::string::npos) << shots[0].Row(24);
      EXPECT_EQ(shots[0].Row(24).find("UTF-8"), std::string::npos) << shots[0].Row(24);
    } else {
      EXPECT_EQ(formArea.substr(formArea.size() - c.form.size()), c.form) << shots[0].Row(24);
      EXPECT_EQ(formArea[formArea.size() - c.form.size() - 1], ' ') << shots[0].Row(24);
    }
  }
  ViewedTextForm.clear();
}

}  // namespace

// The pager's keys: search, go to, the last page, the position on the
// status line. Every one of them is a key that the viewer's PC-98 keys
// leave alone.
namespace {

struct PagerTest : ViewerTest {
  // 100 numbered lines; the given ones say " match" behind their number.
  void WriteMatches(const std::vector<int>& matching) {
    std::string text;
    for (int i = 1; i <= 100; ++i) {
      text += "line " + std::to_string(i);
      if (std::find(matching.begin(), matching.end(), i) != matching.end()) text += " match";
      text += "\r\n";
    }
    dir.Write("DOC.TXT", text);
  }
  // The number of the line on row 2.
  static int TopLine(const Shot& shot) {
    const std::string& row = shot.Row(2);
    return row.rfind("line ", 0) == 0 ? std::stoi(row.substr(5)) : 0;
  }
  // The status line's position: the text before the dictionary's name.
  static std::string Position(const Shot& shot) {
    std::string status = shot.Row(24).substr(0, 65);
    while (!status.empty() && status.back() == ' ') status.pop_back();
    return status.substr(status.rfind("  ") + 2);
  }
};

TEST_F(PagerTest, SearchTurnsToEachMatchForwardAndBack) {
  WriteMatches({5, 40, 90});
  std::vector<Shot> shots = View("DOC.TXT", {"/match\r", "n", "n", "n", "N", "N", "N", "q"});
  // The line with the match at the top; the match near the end on the last page.
  const int tops[] = {1, 5, 40, 80, 80, 40, 5, 5};
  ASSERT_EQ(shots.size(), std::size(tops));
  for (size_t k = 0; k < shots.size(); ++k) EXPECT_EQ(TopLine(shots[k]), tops[k]) << "shot " << k;
  // Every match on the page in reverse video, and nothing else.
  const Shot& last = shots[3];
  EXPECT_EQ(last.Row(12), "line 90 match");
  for (int c = 9; c <= 13; ++c) EXPECT_TRUE(last.At(c, 12).reverse) << c;
  EXPECT_FALSE(last.At(8, 12).reverse);
  EXPECT_FALSE(last.At(14, 12).reverse);
  EXPECT_FALSE(last.At(1, 2).reverse);
  // No match after the last: red, and the page stays.
  EXPECT_NE(shots[4].Row(12).find("「match」はこの先にあらせん。"), std::string::npos) << shots[4].Row(12);
  EXPECT_EQ(shots[4].At(20, 11).color, kRed);
  EXPECT_NE(shots[7].Row(12).find("「match」はこの前にあらせん。"), std::string::npos) << shots[7].Row(12);
  EXPECT_EQ(MenuItem, 1);
}

TEST_F(PagerTest, SearchBeginsAtTheTopOfThePageShown) {
  WriteMatches({3, 30, 60});
  std::vector<Shot> shots = View("DOC.TXT", {" ", "/match\r", "q"});
  EXPECT_EQ(TopLine(shots[1]), 23);
  EXPECT_EQ(TopLine(shots[2]), 30);
  // With the match on the page, n looks after it; with the match paged
  // away, n and N look from the page's top.
  shots = View("DOC.TXT", {"/match\r", "\x14", "n", "G", "N", "g", "n", "q"});
  const int tops[] = {1, 3, 1, 30, 80, 60, 1, 3};
  ASSERT_EQ(shots.size(), std::size(tops));
  for (size_t k = 0; k < shots.size(); ++k) EXPECT_EQ(TopLine(shots[k]), tops[k]) << "shot " << k;
}

TEST_F(PagerTest, AMissSaysSoAndLeavesThePage) {
  struct Case {
    const char* what;
    std::string document;
    std::string typed;
  };
  const Case cases[] = {
      {"a text that is not there", "one\r\ntwo\r\n", "three"},
      // ア is 83 41, イ 83 43: "A" and "C" only as their second bytes.
      {"second bytes of two-byte characters", SJ("アイ\r\nイア\r\n"), "A"},
      {"a capital does not find small letters", "kudel\r\n", "Kudel"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dir.Write("MISS.TXT", c.document);
    std::vector<Shot> shots = View("MISS.TXT", {"/" + c.typed + "\r", "q"});
    EXPECT_EQ(shots[1].Page()[0], shots[0].Page()[0]);
    EXPECT_NE(shots[1].Row(12).find("「" + c.typed + "」はこの先にあらせん。"), std::string::npos) << shots[1].Row(12);
    EXPECT_EQ(shots[1].At(20, 11).color, kRed);
    for (int c2 = 1; c2 <= 4; ++c2) EXPECT_FALSE(shots[1].At(c2, 2).reverse);
  }
}

TEST_F(PagerTest, TheFieldKeepsTheLastTextAndEscapeGivesUp) {
  WriteMatches({10, 50});
  std::vector<Shot> shots = View("DOC.TXT", {"/xyz\x1b", "/match\r", "g", "/", "\r", "/", "x\x08\x08\x08ma\r", "q"});
  // ESC: the page as it was, nothing searched.
  EXPECT_EQ(TopLine(shots[1]), 1);
  EXPECT_FALSE(shots[1].At(9, 11).reverse);
  EXPECT_EQ(TopLine(shots[2]), 10);
  // The last text is shown in the field, and Return takes it again.
  EXPECT_NE(shots[4].Row(12).find("探す言葉：match"), std::string::npos) << shots[4].Row(12);
  EXPECT_EQ(TopLine(shots[5]), 10);
  // A typed character begins a new text; BS takes back whole characters.
  EXPECT_EQ(TopLine(shots[7]), 10);
  EXPECT_EQ(MenuItem, 1);
  // The next viewer: n looks for the last text at once.
  shots = View("DOC.TXT", {"n", "n", "q"});
  EXPECT_EQ(TopLine(shots[1]), 10);
  EXPECT_EQ(TopLine(shots[2]), 50);
}

TEST_F(PagerTest, NextWithoutAnyTextSaysHowToSearch) {
  WriteNumbered("DOC.TXT", 30);
  std::vector<Shot> shots = View("DOC.TXT", {"/\r", "n", "N", "q"});
  EXPECT_EQ(TopLine(shots[1]), 1);
  for (size_t k : {size_t{2}, size_t{3}}) {
    EXPECT_NE(shots[k].Row(12).find("先に / で探す言葉を入れてちょー。"), std::string::npos) << shots[k].Row(12);
    EXPECT_EQ(TopLine(shots[k]), 1);
  }
}

TEST_F(PagerTest, GoToALineOrAPercentage) {
  WriteNumbered("DOC.TXT", 100);
  struct Case {
    std::string typed;
    int top;  // 0: the red message, the page stays
  };
  const Case cases[] = {
      {"50", 50},         {"1", 1},    {"0", 1},     {"80", 80},
      {"81", 80},         {"100", 80}, {"1000", 80}, {"99999999999", 80},
      {"50%", 50},        {"0%", 1},   {"100%", 80}, {"250%", 80},
      {SJ("５０％"), 50}, {"12x", 0},  {"%", 0},     {"-5", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    std::vector<Shot> shots = View("DOC.TXT", {" ", ":" + c.typed + "\r", "q"});
    if (c.top == 0) {
      EXPECT_EQ(TopLine(shots[2]), 23);
      EXPECT_NE(shots[2].Row(12).find("行番号か 50% のように入れてちょー。"), std::string::npos) << shots[2].Row(12);
    } else {
      EXPECT_EQ(TopLine(shots[2]), c.top);
    }
  }
}

TEST_F(PagerTest, TheLastPageShowsTheLastLinesAboveTheEndMarker) {
  struct Case {
    int lines;
    int top;  // 0: the end marker on row 2 (an empty document)
  };
  const Case cases[] = {{100, 80}, {22, 2}, {21, 1}, {5, 1}, {0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    WriteNumbered("DOC.TXT", c.lines);
    std::vector<Shot> shots = View("DOC.TXT", {"G", "g", "G", "q"});
    for (size_t k : {size_t{1}, size_t{3}}) {
      if (c.top == 0) {
        ExpectEndMarkerAt(shots[k], 2);
        continue;
      }
      EXPECT_EQ(TopLine(shots[k]), c.top);
      int markerRow = 2 + c.lines - c.top + 1;
      EXPECT_EQ(shots[k].Row(markerRow - 1), "line " + std::to_string(c.lines));
      ExpectEndMarkerAt(shots[k], markerRow);
    }
    EXPECT_EQ(shots[2].Page(), shots[0].Page());
  }
}

TEST_F(PagerTest, EndGoesToTheLastPageAndTheLeftArrowStillMovesTheHighlight) {
  WriteNumbered("DOC.TXT", 100);
  // Keypad 1 and End are both the HELP key; typed ^H is the left arrow's code.
  const std::vector<std::string> steps = {"", "\x14", "", "\x08", "q"};
  std::vector<Shot> shots = View("DOC.TXT", steps, [](size_t step) {
    if (step == 0) PushPc98Key(Pc98Key::Help);
    if (step == 2) PushPc98Key(Pc98Key::Left);
  });
  EXPECT_EQ(TopLine(shots[1]), 80);
  ExpectEndMarkerAt(shots[1], 23);
  EXPECT_TRUE(shots[1].At(10, 25).reverse) << "the highlight stays on the next-page item";
  EXPECT_EQ(TopLine(shots[3]), 1);
  EXPECT_TRUE(shots[3].At(1, 25).reverse) << "the left arrow moved it";
  EXPECT_TRUE(shots[4].At(73, 25).reverse) << "so did ^H";
  EXPECT_EQ(MenuItem, 8);
  // End and then q: back at the menu's next-page item, not the end item.
  View("DOC.TXT", {"", "q"}, [](size_t step) {
    if (step == 0) PushPc98Key(Pc98Key::Help);
  });
  EXPECT_EQ(MenuItem, 1);
}

TEST_F(PagerTest, TheStatusLineShowsWhereThePageIs) {
  WriteNumbered("DOC.TXT", 100);
  std::vector<Shot> shots = View("DOC.TXT", {" ", ":50\r", "G", "\x09", "q"});
  EXPECT_EQ(Position(shots[0]), "1-22/100 22%");
  EXPECT_EQ(Position(shots[1]), "23-44/100 44%");
  EXPECT_EQ(Position(shots[2]), "50-71/100 71%");
  EXPECT_EQ(Position(shots[3]), "80-100/100 100%");
  EXPECT_EQ(Position(shots[4]), "EOF/100 100%");
  // Leaving clears it.
  EXPECT_EQ(RowTrimmed(24).find("100%"), std::string::npos) << RowTrimmed(24);
  EXPECT_TRUE(ViewedPosition.empty());
  // Text lines, not screen lines: a line of 200 bytes takes three rows.
  dir.Write("LONG.TXT", "a\r\n" + std::string(200, 'b') + "\r\nc\r\n");
  shots = View("LONG.TXT", {"2", "2", "q"});
  EXPECT_EQ(Position(shots[0]), "1-3/3 100%");
  EXPECT_EQ(Position(shots[1]), "2-3/3 100%");
  EXPECT_EQ(Position(shots[2]), "2-3/3 100%") << "the page begins inside the long line";
}

TEST_F(PagerTest, ALongPathKeepsItsNameAndThePositionGetsShorter) {
  // UTF-8 LF documents: the form "UTF-8 LF" stands on the status line too.
  std::string text;
  for (int i = 1; i <= 2000; ++i) text += "行 " + std::to_string(i) + "\n";
  struct Case {
    size_t pathLength;     // of the directory and the host name shown
    std::string position;  // "": none
  };
  const Case cases[] = {{22, "1-22/2000 1%"}, {40, "1-22/2000 1%"}, {44, "1/2000 1%"}, {50, "1%"}, {54, ""}};
  const std::string start = StartDir();
  char letter = 'a';
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pathLength);
    size_t stem = c.pathLength - start.size() - 4;
    std::string host = std::string(stem, letter) + ".txt";
    std::string dos = stem <= 8 ? std::string(stem, static_cast<char>(letter - 0x20)) + ".TXT"
                                : std::string(6, static_cast<char>(letter - 0x20)) + "~1.TXT";
    ++letter;
    dir.Write(host, text);
    std::vector<Shot> shots = View(dos, {"q"});
    const std::string& status = shots[0].Row(24);
    EXPECT_NE(status.find(U8(start) + host + " "), std::string::npos) << status;
    EXPECT_EQ(status.substr(57, 8), "UTF-8 LF") << status;
    if (c.position.empty()) {
      EXPECT_EQ(status.find('%'), std::string::npos) << status;
    } else {
      EXPECT_EQ(status.substr(56 - c.position.size(), c.position.size() + 1), c.position + " ") << status;
    }
  }
}

}  // namespace

namespace {

// The change marks of a converted file, on the headless screen.
struct ChangeMarksTest : PagerTest {
  void Convert(const std::string& dictionary, const std::string& document) {
    dir.Write("MY.DIC", dictionary);
    dir.Write("DOC.TXT", document);
    DictionaryName = "MY.DIC";
    DictionaryDir.clear();
    DocumentDir = StartDir();
    DocumentName = "DOC.TXT";
    ASSERT_TRUE(RunConversion(';', DictionaryName, DocumentName));
  }
  ~ChangeMarksTest() override {
    DictionaryName = "NAGOYA.DIC";
    DocumentName = std::string(kNoNameMarker);
  }
  static std::vector<int> Marked(const Shot& shot, int row) {
    std::vector<int> columns;
    for (int c = 1; c <= 80; ++c) {
      if (shot.At(c, row).color == kMagenta) columns.push_back(c);
    }
    return columns;
  }
};

TEST_F(ChangeMarksTest, MarksStandOnTheReplacementsAcrossScreenLines) {
  // 78 x and "ab": the replacement "XYZ" is cut after its second byte.
  Convert("ab;XYZ\r\nq;\r\nkk;K\r\n", std::string(78, 'x') + "ab\r\nkkkk q kk\r\n");
  std::vector<Shot> shots = View("DOC.KDL", {"c", "2", "c", "q"});
  EXPECT_EQ(shots[1].Row(2), std::string(78, 'x') + "XY");
  EXPECT_EQ(Marked(shots[1], 2), (std::vector<int>{79, 80}));
  EXPECT_EQ(Marked(shots[1], 3), (std::vector<int>{1}));
  // "kkkk q kk": KK, an empty replacement, K.
  EXPECT_EQ(shots[1].Row(4), "KK  K");
  EXPECT_EQ(Marked(shots[1], 4), (std::vector<int>{1, 2, 5}));
  EXPECT_NE(shots[1].Row(12).find("MY.DICで5か所置き換えたがね。"), std::string::npos) << shots[1].Row(12);
  // A page that begins inside the long line keeps the marks in place.
  EXPECT_EQ(Marked(shots[2], 2), (std::vector<int>{1}));
  EXPECT_EQ(Marked(shots[2], 3), (std::vector<int>{1, 2, 5}));
  EXPECT_EQ(Marked(shots[3], 2), std::vector<int>{});
}

TEST_F(ChangeMarksTest, UnicodeDocumentsKeepTheirMarksInPlace) {
  struct Case {
    const char* what;
    std::string document;
    std::string row;  // row 2 (Shift-JIS shown as UTF-8)
    std::vector<int> marked;
  };
  const Case cases[] = {
      // 😀 has no Shift-JIS form: 〓 on screen, two columns.
      {"a character without a Shift-JIS form",
       "😀です😀です\n",
       "〓だがや〓だがや",
       {3, 4, 5, 6, 7, 8, 11, 12, 13, 14, 15, 16}},
      {"a byte order mark", "\xEF\xBB\xBFですです\n", "だがやだがや", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
      {"CR LF line ends", "です\r\naです\r\n", "だがや", {1, 2, 3, 4, 5, 6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Convert(SJ("です;だがや\r\n"), c.document);
    std::vector<Shot> shots = View("DOC.KDL", {"c", "q"});
    EXPECT_EQ(shots[1].Row(2), c.row);
    EXPECT_EQ(Marked(shots[1], 2), c.marked);
    EXPECT_NE(shots[1].Row(12).find("か所置き換えたがね。"), std::string::npos) << shots[1].Row(12);
  }
}

TEST_F(ChangeMarksTest, AConvertedFileNamedAfterTheHostName) {
  // report-2024-draft.kdl gets the alias REPORT~2.KDL: REPORT~1.KDL is the
  // notes, which are no conversion of the draft.
  dir.Write("report-2024-aaaa.kdl", "notes\r\n");
  dir.Write("report-2024-draft.txt", "ab ab\r\n");
  dir.Write("MY.DIC", "ab;XYZ\r\n");
  DictionaryName = "MY.DIC";
  DictionaryDir.clear();
  DocumentDir = StartDir();
  DocumentName = "REPORT~1.TXT";
  ASSERT_TRUE(RunConversion(';', DictionaryName, DocumentName));
  ASSERT_EQ(ConvertedName, "REPORT~2.KDL");
  std::vector<Shot> shots = View(ConvertedName, {"c", "q"});
  EXPECT_EQ(shots[1].Row(2), "XYZ XYZ");
  EXPECT_EQ(Marked(shots[1], 2), (std::vector<int>{1, 2, 3, 5, 6, 7}));
  shots = View("REPORT~1.KDL", {"c", "q"});
  EXPECT_NE(shots[1].Row(12).find("変換したファイルでにゃあで、印はつけれせん。"), std::string::npos)
      << shots[1].Row(12);
}

TEST_F(ChangeMarksTest, MarksOnAndOffUseNoMoreMemory) {
  Convert(SJ("です;だがや\r\n"), "😀ですです\n");
  std::vector<size_t> marks;
  std::vector<std::string> steps;
  for (int i = 0; i < 20; ++i) steps.push_back("c");
  steps.push_back("q");
  std::vector<Shot> shots = View("DOC.KDL", steps, [&](size_t) { marks.push_back(HeapMark()); });
  EXPECT_EQ(Marked(shots[1], 2), (std::vector<int>{3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}));
  EXPECT_EQ(Marked(shots[19], 2), Marked(shots[1], 2));
  for (size_t k = 1; k < marks.size(); ++k) EXPECT_EQ(marks[k], marks[0]) << k;
}

TEST_F(ChangeMarksTest, NoMarksWhereTheFileIsNotTheResult) {
  struct Case {
    const char* what;
    std::function<void(ChangeMarksTest&)> change;
    std::string message;
  };
  const std::string notTheResult = "今の文書と辞書で変換したもんとちがうがね。";
  const Case cases[] = {
      {"the document changed", [](ChangeMarksTest& t) { t.dir.Write("DOC.TXT", "ab ab ab\r\n"); }, notTheResult},
      {"the dictionary changed", [](ChangeMarksTest& t) { t.dir.Write("MY.DIC", SJ("ab;ばば\r\n")); }, notTheResult},
      {"the converted file changed", [](ChangeMarksTest& t) { t.dir.Write("DOC.KDL", "XYZ XYX\r\n"); }, notTheResult},
      {"another document is chosen",
       [](ChangeMarksTest& t) {
         DocumentName = "OTHER.TXT";
         (void)t;
       },
       "変換したファイルでにゃあで、印はつけれせん。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Convert("ab;XYZ\r\n", "ab ab\r\n");
    dir.Write("OTHER.TXT", "ab\r\n");
    c.change(*this);
    std::vector<Shot> shots = View("DOC.KDL", {"c", "q"});
    EXPECT_NE(shots[1].Row(12).find(c.message), std::string::npos) << shots[1].Row(12);
    EXPECT_EQ(shots[1].At(20, 11).color, kRed);
    EXPECT_EQ(Marked(shots[1], 2), std::vector<int>{});
  }
}

}  // namespace

namespace {

// The pager's keys are keys that the viewer ignored before: every other
// byte still leaves the page, the menu bar and the status line alone.
TEST_F(PagerTest, EveryOtherKeyStillDoesNothing) {
  const std::string acting = std::string(
                                 "\x03 \x12\x1a\x0b"
                                 "8\x0a"
                                 "2\x14\x1e\x02\x09\x08"
                                 "4\x0c"
                                 "6\r\x0e\x1b\x10\x06\x18\x04\x07?\x11",
                                 26) +
                             "EeQq" + "Gg/nN:cC";
  WriteNumbered("DOC.TXT", 100);
  for (int b = 0; b < 256; ++b) {
    if (acting.find(static_cast<char>(b)) != std::string::npos) continue;
    SCOPED_TRACE(b);
    std::vector<Shot> shots = View("DOC.TXT", {" ", std::string(1, static_cast<char>(b)), "q"});
    EXPECT_EQ(shots[2].rows, shots[1].rows);
    EXPECT_EQ(MenuItem, 1);
  }
}

}  // namespace

namespace {

// The message of a load given up, as the bytes the program writes.
TEST(ViewerMessagesTest, AreShiftJis) {
  EXPECT_EQ("読込みを途中でやめたがね。"_sj,
            std::string_view("\x93\xc7\x8d\x9e\x82\xdd\x82\xf0\x93\x72\x92\x86\x82\xc5\x82\xe2\x82\xdf\x82\xbd\x82\xaa"
                             "\x82\xcb\x81\x42"));
}

// The status line names the file on screen by its host name: the converted
// file, not its document; a file of another directory with its directory.
TEST_F(ViewerTest, TheStatusLineNamesTheFileShown) {
  dir.Write("report-2024-draft.txt", "draft\r\n");
  dir.Write("report-2024-draft.kdl", "converted\r\n");
  dir.Write("docs/議事録 第1回.txt", SJ("一\r\n"));
  DocumentName = "REPORT~1.TXT";
  std::string start = U8(StartDir());
  struct Case {
    std::string opened;
    std::string shown;
  };
  const Case cases[] = {
      {"REPORT~1.KDL", start + "report-2024-draft.kdl"},
      {StartDir() + "REPORT~1.TXT", start + "report-2024-draft.txt"},
      {StartDir() + "DOCS\\" + SJ("議事録~1.TXT"), start + "DOCS\\議事録 第1回.txt"},
      {"DOCS\\" + SJ("議事録~1.TXT"), "DOCS\\議事録 第1回.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    std::vector<Shot> shots = View(c.opened, {"q"});
    ASSERT_EQ(shots.size(), 1u);
    EXPECT_EQ(shots[0].Row(24).substr(0, c.shown.size() + 2), "  " + c.shown);
    EXPECT_TRUE(shots[0].Row(24).ends_with(" NAGOYA.DIC"));
    EXPECT_TRUE(ViewedPath.empty()) << "named only while shown";
    EXPECT_EQ(StatusLinePath(), StartDir() + "REPORT~1.TXT");
  }
}

// A path too long for the status line is cut before the file's form.
TEST_F(ViewerTest, ALongPathOnTheStatusLineIsCut) {
  std::string name(80, 'x');
  dir.Write(name + ".txt", "long\n");
  std::vector<Shot> shots = View("XXXXXX~1.TXT", {"q"});
  const std::string& row = shots[0].Row(24);
  EXPECT_EQ(row.substr(0, 6), "  " + U8(StartDir()).substr(0, 4));
  EXPECT_NE(row.find("x… SJIS LF NAGOYA.DIC"), std::string::npos) << row;
}

}  // namespace

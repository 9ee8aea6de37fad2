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
       {next, next, prev, prev, prev, up, down, down, up, last, prev, next, up, down, down, first, "\x02", "\x1e",
        "\x1a", "\x03"},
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
      {"255 bytes", std::string(255, 'y'),
       {std::string(80, 'y'), std::string(80, 'y'), std::string(80, 'y'), std::string(15, 'y')}},
      {"a line longer than 255 bytes is shown whole", std::string(300, 'z'),
       {std::string(80, 'z'), std::string(80, 'z'), std::string(80, 'z'), std::string(60, 'z')}},
      {"a long line keeps its characters whole across its parts", repeat(n, 200),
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
  dir.Write("CTRL.TXT", std::string("a\x07" "b\x08" "c\x0B" "d\x1B" "e\x09" "f\x00" "g\x0C", 14) + "\r\nnext\r\n");
  unsigned bells = Screen().bells;
  std::vector<Shot> shots = View("CTRL.TXT", {"Q"});
  EXPECT_EQ(ScreenTextSjis(2).substr(0, 14), std::string("a\x07" "b\x08" "c\x0B" "d\x1B" "e\x09" "f\x00" "g\x0C", 14));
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
      {"E", 1},
      {"q", 1},
      {"e", 1},
      {"\x06", -2},
      {"\x18", -3},
      {"\x04", -5},
      {"\x07", -6},
      {"?", -6},
      {"\x11", 8},
      {"6\r", -2},
      {"\x0C\x0C\r", -3},
      {"6666\r", -5},
      {"66666\r", -6},
      {"\x08\x08\r", 8},
      {"44Q", 8},
      {"4\x08\x08\x08\x08Q", 5},
      {"4q", 0},
      {"6\x0C\x08Q", 2},
      {"8\x0CQ", 2},
      {"\x0C\x0C\x0C\x0C\x0C\x0C\x0C\x0CQ", 0},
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
      {"B.TXT", "\xEF\xBB\xBF" "かな\r\n", "UTF-8 CRLF", SJ("かな")},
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
    std::string formArea = shots[0].Row(24).substr(55, 10);  // columns 56 to 65
    while (!formArea.empty() && formArea.front() == ' ') formArea.erase(0, 1);
    EXPECT_EQ(formArea, c.form);
  }
  ViewedTextForm.clear();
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

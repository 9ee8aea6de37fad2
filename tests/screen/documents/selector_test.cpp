// The file selector: the five-column list, its cursor rules, walking the
// directory tree, and what taking an entry does.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "documents/dirchange.h"
#include "documents/document.h"
#include "documents/listing.h"
#include "documents/selector.h"
#include "documents/viewer.h"
#include "documents_fixture.h"
#include "platform/dos/dosfs.h"
#include "text/charset.h"
#include "ui/frame.h"
#include "ui/state.h"

namespace {

struct SelectorTest : DocumentsTest {
  std::vector<Shot> Select(const std::vector<std::string>& steps) {
    return Run([] { SelectDocument(); }, steps);
  }
};

int SlotColumn(int slot) { return ((slot - 1) % 5) * 16 + 2; }
int SlotRow(int slot, int top = 3) { return top + (slot - 1) / 5; }

std::string Trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

TEST_F(SelectorTest, HighlightMovesByTheCorrectedRules) {
  struct Case {
    int count;
    std::string keys;  // Return or ESC ends each
    int slot;          // 0 for ESC
  };
  const Case cases[] = {
      {3, "\r", 1},
      {3, "\x08\r", 3},  // left from the first goes to the end of the first row
      {3, "\x0A\r", 1},  // down stays in the top row's column
      {3, "\x0C\x0A\r", 2},
      {3, "\x0C\x0C\x0A\r", 3},
      {3, "\x0B\r", 1},  // up goes to the first entry
      {3, "\x0C\x0C\x0B\r", 1},
      {3, "\x0C\x0C\x0C\r", 1},  // right past the last wraps to the first
      {3, "\x09\x09\r", 3},      // TAB moves right
      {3, "\x09\x09\x09\r", 1},
      {3, "x5 \x14\r", 1},  // other keys change nothing
      {3, "\x0C\x1b", 0},
      {12, "\x08\r", 5},
      {12, "\x0A\x0A\x08\x0A\r", 5},  // down on 10 (row 2, column 5) goes to 5
      {12, "\x0A\x0C\x0C\x0A\r", 3},  // down on 8 goes to 3
      {12, "\x0A\x0C\x0A\r", 12},     // down on 7 reaches 12
      {12, "\x0A\x0A\r", 11},
      {12, "\x0A\x0A\x0A\r", 1},      // down on 11 goes to the top of its column
      {12, "\x0A\x0A\x0C\x0C\r", 1},  // right past 12 wraps
      {12, "\x0A\x0A\x0B\x0B\r", 1},
      {12, "\x0A\x0A\x0C\x0B\r", 7},
      {12, "\x08\x0C\r", 6},
      {1, "\x0A\x0B\x08\x0C\r", 1},
      {5, "\x0A\r", 5 - 4},
      {5, "\x0C\x0C\x0C\x0C\x0A\r", 5},  // down on 5 with 5 entries: 10 mod 5 is 0, then 5
  };
  std::string list[kFileListLimit + 1];
  list[0] = std::string(kNoNameMarker);
  for (int i = 1; i <= kFileListLimit; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "E%02d.TXT      ", i);
    list[i] = name;
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.count << " entries, keys " << testing::PrintToString(c.keys));
    ClearScreen();
    for (char k : c.keys) PushKeyBytes(std::string(1, k));
    std::string chosen = SelectFromList(list, static_cast<uint8_t>(c.count), 3);
    EXPECT_EQ(chosen, list[c.slot]);
    for (int slot = 1; slot <= c.count; ++slot) {
      EXPECT_EQ(CellAt(SlotColumn(slot), SlotRow(slot)).reverse, slot == c.slot) << "slot " << slot;
      EXPECT_EQ(Trimmed(RowText(SlotRow(slot), SlotColumn(slot), 13)), Trimmed(list[slot]));
    }
    EXPECT_FALSE(Screen().reverse);
  }
}

TEST_F(SelectorTest, FiveColumnsOfSixteenFromTheTopRow) {
  std::string list[kFileListLimit + 1];
  list[0] = std::string(kNoNameMarker);
  for (int i = 1; i <= kFileListLimit; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "N%03d.TXT     ", i);
    list[i] = name;
  }
  ClearScreen();
  PushKeyBytes("\r");
  SelectFromList(list, 100, 3);
  EXPECT_EQ(RowTrimmed(3), " N001.TXT        N002.TXT        N003.TXT        N004.TXT        N005.TXT");
  EXPECT_EQ(RowText(22, 66, 8), "N100.TXT");
  EXPECT_EQ(RowTrimmed(23), "");
  // Top row 0 counts as 1.
  ClearScreen();
  PushKeyBytes("\r");
  SelectFromList(list, 7, 0);
  EXPECT_EQ(RowText(1, 2, 8), "N001.TXT");
  EXPECT_EQ(RowText(2, 18, 8), "N007.TXT");
}

TEST_F(SelectorTest, TakingAFileViewsItAndShowsItsPath) {
  dir.Write("a.txt", "first line of A\r\n");
  dir.Write("b.txt", "first line of B\r\n");
  // "..\", "A.TXT", "B.TXT": take B.
  std::vector<Shot> shots = Select({"\x0C\x0C\r", "q"});
  ASSERT_EQ(shots.size(), 2u);
  const Shot& list = shots[0];
  EXPECT_EQ(list.Row(1).substr(0, 10), "  KUDELJr.");
  EXPECT_EQ(Trimmed(list.Row(3)), " ..\\             A.TXT           B.TXT");
  EXPECT_TRUE(list.At(2, 3).reverse);
  EXPECT_EQ(shots[1].Row(2), "first line of B");
  EXPECT_EQ(DocumentName, "B.TXT");
  EXPECT_EQ(DocumentDir, StartDir());
  EXPECT_EQ(RowText(24, 3, static_cast<int>(StartDir().size()) + 5), U8(StartDir()) + "B.TXT");
  EXPECT_EQ(MenuItem, 1);
}

TEST_F(SelectorTest, EscapeChoosesNoDocument) {
  dir.Write("A.TXT", "text\r\n");
  DocumentName = "OLD.TXT";
  Select({"\x0C\x1b"});
  EXPECT_EQ(DocumentName, kNoNameMarker);
  EXPECT_EQ(MenuItem, 2) << "no viewer ran";
}

TEST_F(SelectorTest, WalksIntoSubdirectoriesAndBackUp) {
  dir.Write("SUB/INNER.TXT", "inner\r\n");
  dir.Write("TOP.TXT", "top\r\n");
  // "..\", "SUB\", "TOP.TXT"; in SUB: "..\", "INNER.TXT".
  std::vector<Shot> shots = Select({"\x0C\r", "\r", "\x1b"});
  ASSERT_EQ(shots.size(), 3u);
  EXPECT_EQ(Trimmed(shots[0].Row(3)), " ..\\             SUB\\            TOP.TXT");
  EXPECT_EQ(Trimmed(shots[1].Row(3)), " ..\\             INNER.TXT");
  EXPECT_NE(shots[1].Row(24).find(U8(StartDir()) + "SUB\\"), std::string::npos) << shots[1].Row(24);
  EXPECT_EQ(Trimmed(shots[2].Row(3)), " ..\\             SUB\\            TOP.TXT");
  EXPECT_EQ(DocumentDir, StartDir());
}

TEST_F(SelectorTest, ParentOfARelativeDirectory) {
  // The program runs in TOP\CUR; DocumentDir is given relative to it.
  dir.Write("TOP/CUR/SUB/IN.TXT", "in\r\n");
  dir.Write("TOP/CUR/HERE.TXT", "here\r\n");
  dir.Write("TOP/UP.TXT", "up\r\n");
  ASSERT_EQ(chdir(dir.Host("TOP/CUR").c_str()), 0);
  InitDosFileSystem();
  DocumentDir = "SUB\\";
  // SUB\ -> "..\" lists the current directory (DocumentDir empty) -> "..\"
  // lists TOP (..\) -> "CUR\" lists ..\CUR\ -> "..\" lists TOP again.
  std::vector<Shot> shots = Select({"\r", "\r", "\x0C\r", "\r", "\x1b"});
  ASSERT_EQ(shots.size(), 5u);
  EXPECT_EQ(Trimmed(shots[0].Row(3)), " ..\\             IN.TXT");
  EXPECT_EQ(Trimmed(shots[1].Row(3)), " ..\\             HERE.TXT        SUB\\");
  EXPECT_EQ(Trimmed(shots[2].Row(3)), " ..\\             CUR\\            UP.TXT");
  EXPECT_EQ(Trimmed(shots[3].Row(3)), " ..\\             HERE.TXT        SUB\\");
  EXPECT_EQ(Trimmed(shots[4].Row(3)), " ..\\             CUR\\            UP.TXT");
  EXPECT_EQ(DocumentDir, "..\\");
}

TEST_F(SelectorTest, ParentOfANameEndingInByte5C) {
  // "ソ" is 83h 5Ch: its second byte is no separator.
  dir.Write("ソ/IN.TXT", "in\r\n");
  std::vector<Shot> shots = Select({"\x0C\r", "\r", "\x1b"});
  ASSERT_EQ(shots.size(), 3u);
  EXPECT_EQ(Trimmed(shots[1].Row(3)), " ..\\             IN.TXT");
  EXPECT_EQ(DocumentDir, StartDir());
  EXPECT_EQ(shots[2].Row(3), shots[0].Row(3));
}

TEST_F(SelectorTest, ListingIsKeptUntilTheDirectoryChanges) {
  dir.Write("A.TXT", "a\r\n");
  Select({"\x1b"});
  dir.Write("B.TXT", "b\r\n");
  std::vector<Shot> shots = Select({"\x1b"});
  EXPECT_EQ(Trimmed(shots[0].Row(3)), " ..\\             A.TXT") << "the old listing, without a search";
  FileListStale = true;
  shots = Select({"\x1b"});
  EXPECT_EQ(Trimmed(shots[0].Row(3)), " ..\\             A.TXT           B.TXT");
}

TEST_F(SelectorTest, FileThatVanishedAfterTheListing) {
  dir.Write("GONE.TXT", "soon gone\r\n");
  Select({"\x1b"});
  std::filesystem::remove(dir.Host("GONE.TXT"));
  MenuItem = 2;
  Select({"\x0C\r"});
  EXPECT_EQ(DocumentName, "GONE.TXT");
  EXPECT_EQ(MenuItem, 5);
  EXPECT_EQ(RowText(12, 22, 26), "文書ファイルがあらせんに。");
}

TEST_F(SelectorTest, AFailedOpenLeavesNothingOfALongerEarlierPath) {
  dir.Write("A.TXT", "soon gone\r\n");
  DocumentName = std::string(kNoNameMarker);
  Select({"\x1b"});
  DrawStatusLine();  // "...\<NONAME>"
  std::filesystem::remove(dir.Host("A.TXT"));
  Select({"\x0C\r"});
  EXPECT_EQ(RowText(12, 22, 26), "文書ファイルがあらせんに。");
  std::string path = U8(StartDir()) + "A.TXT";
  EXPECT_EQ(RowText(24, 3, static_cast<int>(path.size()) + 4), path + "    ");
  EXPECT_EQ(RowText(24, 67, 10), "NAGOYA.DIC");
}

// A path typed with "/" is a path with "\": "..\" goes up from it.
TEST_F(SelectorTest, APathTypedWithSlashesGoesUpByItsOwnParts) {
  dir.Write("SUB/INNER/IN.TXT", "in\r\n");
  dir.Write("SUB/S.TXT", "s\r\n");
  std::vector<Shot> shots = Run(
      [] {
        ChangeDocumentDir();
        SelectDocument();
      },
      {"SUB/INNER\r", "\r", "\x1b"});
  ASSERT_EQ(shots.size(), 3u);
  EXPECT_EQ(Trimmed(shots[1].Row(3)), " ..\\             IN.TXT");
  EXPECT_EQ(Trimmed(shots[2].Row(3)), " ..\\             INNER\\          S.TXT");
  EXPECT_EQ(DocumentDir, "SUB\\");
}

TEST_F(SelectorTest, NothingToListShowsTheRedMessageOnce) {
  DocumentDir = "B:\\";
  DocumentName = "KEEP.TXT";
  Select({});
  EXPECT_EQ(RowText(12, 22, 26), "文書ファイルがあらせんに。");
  EXPECT_EQ(CellAt(20, 11).color, kRed);
  EXPECT_EQ(DocumentName, "KEEP.TXT");
  EXPECT_FALSE(FileListStale);
  DrawMainScreen();
  Select({});
  EXPECT_EQ(RowText(12, 22, 26), "文書ファイルがあらせんに。");
}

// The first page holds the first hundred; the others follow it (see
// long_listing_test.cpp).
TEST_F(SelectorTest, AHundredEntriesOnTheFirstPage) {
  for (int i = 0; i < 120; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "F%03d.TXT", i);
    dir.Write(name, "text\r\n");
  }
  std::vector<Shot> shots = Select({"\x1b"});
  EXPECT_EQ(FileListCount, 100);
  EXPECT_EQ(RowText(22, 66, 8), "F098.TXT") << "slot 100, after \"..\\\"";
  EXPECT_EQ(shots[0].Row(23), "");
}

TEST_F(SelectorTest, JapaneseAndLongNamesCanBeViewed) {
  dir.Write("日本語.TXT", SJ("日本語の文書\r\n"));
  dir.Write("a rather long name.txt", "long\r\n");
  std::vector<Shot> shots = Select({"\x0C\r", "q"});
  EXPECT_EQ(shots[1].Row(2), "long");
  std::string alias = DocumentName;
  EXPECT_LE(alias.size(), 12u);
  EXPECT_NE(alias.find('~'), std::string::npos) << alias;
  // The Japanese name is the last entry.
  shots = Select({"\x0C\x0C\r", "q"});
  EXPECT_EQ(U8(DocumentName), "日本語.TXT");
  EXPECT_EQ(shots[1].Row(2), "日本語の文書");
}

// A directory whose DOS path would pass 64 bytes gets a drive of its own,
// as a substituted drive did; "..\" at its root leads back up.
TEST_F(SelectorTest, ADirectoryTooDeepForSixtyFourBytesGetsADriveOfItsOwn) {
  // Nested directories until the next one no longer fits.
  std::string host = "D";
  std::string dos = StartDir() + "D\\";
  while (dos.size() + 9 <= kDirLimit) {
    host += "/DDDDDDDD";
    dos += "DDDDDDDD\\";
  }
  dir.Write(host + "/DEEPNAME/inside.txt", "inside\r\n");
  dir.Write("EARLIER.TXT", "earlier\r\n");
  struct Case {
    const char* name;
    std::string startDir;
    std::vector<std::string> keys;
  };
  // Right at the deep directory, and after walking down to it from the
  // directory of the earlier document: into the deep one, back up, in
  // again, and its file taken.
  std::vector<std::string> walk{"\x0C\r"};
  for (std::string d = StartDir() + "D\\"; d.size() <= dos.size(); d += "DDDDDDDD\\") walk.push_back("\x0C\r");
  for (const Case& c : {Case{"there", dos, {"\x0C\r"}}, Case{"walked", StartDir(), walk}}) {
    SCOPED_TRACE(c.name);
    DocumentDir = c.startDir;
    DocumentName = "EARLIER.TXT";
    FileListStale = true;
    DrawStatusLine();
    std::vector<std::string> keys = c.keys;
    for (const char* k : {"\r", "\x0C\r", "\x0C\r", "q"}) keys.push_back(k);
    std::vector<Shot> shots = Select(keys);
    ASSERT_EQ(shots.size(), keys.size());
    const Shot& deep = shots[shots.size() - 4];
    EXPECT_EQ(Trimmed(deep.Row(3)), " ..\\             INSIDE.TXT");
    EXPECT_EQ(deep.Row(24).substr(0, 8), "  E:\\..\\") << "the drive on the status line";
    const Shot& up = shots[shots.size() - 3];
    EXPECT_EQ(Trimmed(up.Row(3)), " ..\\             DEEPNAME\\");
    // The directory too long for the field beside the name: its end.
    std::string end = U8(dos.substr(dos.size() - 58)) + "..\\ NAGOYA.DIC";
    EXPECT_EQ(up.Row(24).substr(0, 5), "  …");
    EXPECT_EQ(up.Row(24).substr(5), end);
    EXPECT_EQ(shots.back().Row(2), "inside");
    EXPECT_EQ(DocumentDir, "E:\\") << "the same drive again";
    EXPECT_EQ(DocumentName, "INSIDE.TXT");
    EXPECT_EQ(RowText(24, 3, 15), "E:\\INSIDE.TXT  ");
  }
}

}  // namespace

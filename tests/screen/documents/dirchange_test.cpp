// The drive and path dialog and the help command.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "documents/dirchange.h"
#include "documents/selector.h"
#include "documents/viewer.h"
#include "documents_fixture.h"
#include "platform/dos/dosfs.h"
#include "platform/dos/environment.h"
#include "platform/screen/vram.h"
#include "text/charset.h"
#include "ui/frame.h"
#include "ui/state.h"

namespace {

struct DirChangeTest : DocumentsTest {
  std::vector<Shot> Change(const std::string& keys) {
    std::vector<std::string> steps;
    for (char k : keys) steps.emplace_back(1, k);
    return Run([] { ChangeDocumentDir(); }, steps);
  }
};

TEST_F(DirChangeTest, TypedPathBecomesTheDocumentDirectory) {
  struct Case {
    std::string typed;  // Return or ESC ends it
    std::string documentDir;
  };
  const std::string so = SJ("ソ");
  const Case cases[] = {
      {"B\r", "B:\\"},
      {"b\r", "b:\\"},
      {"B:\r", "B:\\"},
      {"A:\\DOCS\r", "A:\\DOCS\\"},
      {"A:\\DOCS\\\r", "A:\\DOCS\\"},
      {"\\\r", "\\"},
      {"DOCS\r", "DOCS\\"},
      {"A: \\DOCS\r", "A:\\DOCS\\"},
      // A drive that is no letter is told, and the path typed again.
      {".\r\x1b", "A:\\OLD\\"},
      {":\r\x1b", "A:\\OLD\\"},
      {"1\r\x1b", "A:\\OLD\\"},
      {".:\\X\r\x1b", "A:\\OLD\\"},
      {":\\DOCS\r\x1b", "A:\\OLD\\"},
      {".\rB\r", "B:\\"},
      {"..\r", "..\\"},
      {"   \r", "A:\\OLD\\"},
      {"\r", "A:\\OLD\\"},
      {"XY\x1b", "A:\\OLD\\"},
      {"A:\\" + so + "\r", "A:\\" + so + "\\"},
      {"AB\x08"
       "C\r",
       "AC\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(U8(c.typed)));
    DocumentDir = "A:\\OLD\\";
    FileListStale = false;
    MenuItem = 5;
    Change(c.typed);
    EXPECT_EQ(DocumentDir, c.documentDir);
    EXPECT_TRUE(FileListStale);
    EXPECT_EQ(MenuItem, -2) << "the file selector follows";
  }
}

TEST_F(DirChangeTest, ADriveThatIsNoLetterIsToldInTheBox) {
  DocumentDir = "A:\\OLD\\";
  std::vector<Shot> shots = Change(".\r\x1b");
  const Shot& told = shots.back();
  EXPECT_EQ(U8(ScreenTextSjis(14, 12, 38)), "ドライブ名は A から Z の一文字だがね。");
  EXPECT_EQ(ScreenTextSjis(14, 12, 38), SJ("ドライブ名は A から Z の一文字だがね。"));
  EXPECT_EQ(told.At(12, 14).color, kRed);
  EXPECT_NE(told.Row(13).find("新しいパス名：                                "), std::string::npos) << "typed again";
  EXPECT_EQ(DocumentDir, "A:\\OLD\\");
  EXPECT_EQ(MenuItem, -2);
}

// "~" is the home directory, and a path with "/" that names a host
// directory is taken as the host names it, blanks and long names too; a
// directory too deep for 64 bytes gets a drive of its own.
TEST_F(DirChangeTest, HostPathsAndTheHomeDirectory) {
  dir.Write("home/my documents/letter.txt", "x");
  const std::string deep = "deep/aaaaaaaa/bbbbbbbb/cccccccc/dddddddd/eeeeeeee/ffffffff";
  dir.MakeDir(deep);
  std::string home = dir.Host("home");
  const char* saved = std::getenv("HOME");
  std::string savedHome = saved ? saved : "";
  setenv("HOME", home.c_str(), 1);
  std::string homeDos;
  ASSERT_TRUE(DosPathOfHost(home, homeDos));
  std::string myDocs;
  ASSERT_TRUE(DosPathOfHost(dir.Host("home/my documents"), myDocs));
  struct Case {
    std::string typed;
    std::string documentDir;
  };
  const Case cases[] = {
      {"~\r", homeDos + "\\"},
      {"~/\r", homeDos + "\\"},
      {" ~/my documents \r", myDocs + "\\"},
      {"home/my documents\r", myDocs + "\\"},
      // Not a host directory: the DOS rule.
      {"A:/DOCS\r", "A:\\DOCS\\"},
      {"home/none\r", "home\\none\\"},
      // "~" that names no directory is told.
      {"~/none\r\x1b", "A:\\OLD\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    DocumentDir = "A:\\OLD\\";
    std::vector<Shot> shots = Change(c.typed);
    EXPECT_EQ(DocumentDir, c.documentDir);
  }
  Change("~/none\r\x1b");
  EXPECT_EQ(ScreenTextSjis(14, 12, 32), SJ("そのディレクトリはあらせんがね。"));
  // A home directory too deep for a DOS path of 64 bytes.
  setenv("HOME", dir.Host(deep).c_str(), 1);
  Change("~\r");
  EXPECT_EQ(DocumentDir, "E:\\");
  EXPECT_EQ(RowText(24, 3, 4), "E:\\ ");
  if (saved) {
    setenv("HOME", savedHome.c_str(), 1);
  } else {
    unsetenv("HOME");
  }
}

TEST_F(DirChangeTest, ThirtyTwoBytesAtMost) {
  // The full field refuses the rest and waits for the Return.
  Type(std::string(40, 'X') + "\r");
  Run([] { ChangeDocumentDir(); }, {});
  EXPECT_EQ(DocumentDir, std::string(32, 'X') + "\\");
  ClearKeyboard();
}

TEST_F(DirChangeTest, DialogLayout) {
  DocumentDir = "A:\\A-RATHER-LONG\\DIRECTORY\\PATH\\OF\\DOCS\\";
  DocumentName = "MEMO.TXT";
  std::vector<Shot> shots = Change("C:\\X\r");
  const Shot& open = shots[0];
  for (int row = 11; row <= 14; ++row) {
    for (int column : {10, 11, 59}) {
      EXPECT_EQ(open.At(column, row).color, kGreen) << column << "," << row;
      EXPECT_TRUE(open.At(column, row).reverse) << column << "," << row;
    }
    EXPECT_FALSE(open.At(60, row).reverse);
  }
  EXPECT_EQ(RowText(12, 12, 46), "現在のパス名：A:\\A-RATHER-LONG\\DIRECTORY\\PATH\\");
  EXPECT_FALSE(open.At(12, 12).reverse);
  EXPECT_EQ(open.At(12, 12).color, kWhite);
  // The input field is at column 26 of row 13, with the cursor shown.
  EXPECT_EQ(open.screen.cursorX, 26);
  EXPECT_EQ(open.screen.cursorY, 13);
  EXPECT_NE(open.screen.cursorShape, 0);
  EXPECT_EQ(RowText(13, 12, 14), "新しいパス名：");
  // Typed text is echoed there; afterwards the status line shows the path.
  EXPECT_EQ(RowText(13, 26, 4), "C:\\X");
  EXPECT_EQ(Screen().cursorShape, 0);
  EXPECT_EQ(RowText(24, 3, 13), "C:\\X\\MEMO.TXT");
  EXPECT_TRUE(CellAt(3, 24).reverse);
}

TEST_F(DirChangeTest, ShortPathIsPaddedInTheDialog) {
  DocumentDir = "A:\\";
  std::vector<Shot> shots = Change("\x1b");
  EXPECT_EQ(RowText(12, 26, 32), "A:\\" + std::string(29, ' '));
  EXPECT_TRUE(shots[0].At(59, 12).reverse) << "the box goes on behind the field";
}

TEST_F(DirChangeTest, HelpDocumentComesFromTheCurrentDirectory) {
  dir.Write("KUDELJR.DOC", SJ("くでる　解説\r\n二行目\r\n"));
  dir.Write("ELSE/KUDELJR.DOC", "the wrong one\r\n");
  DocumentDir = StartDir() + "ELSE\\";
  MenuItem = 6;
  std::vector<Shot> shots = Run([] { ShowHelp(); }, {"q"});
  EXPECT_EQ(shots[0].Row(2), "くでる　解説");
  EXPECT_EQ(shots[0].Row(3), "二行目");
  EXPECT_EQ(shots[0].Row(4), "[EOF]");
  EXPECT_FALSE(shots[0].At(55, 25).reverse) << "the help item is drawn plain";
  EXPECT_EQ(MenuItem, 1);
}

TEST_F(DirChangeTest, MissingHelpDocumentShowsTheRedMessage) {
  SetEnvironmentForTest("", "");
  MenuItem = 6;
  Run([] { ShowHelp(); }, {});
  EXPECT_EQ(RowText(12, 22, 26), "文書ファイルがあらせんに。");
  EXPECT_EQ(MenuItem, 5);
}

TEST_F(DirChangeTest, InstalledHelpDocumentWhenTheCurrentDirectoryHasNone) {
  dir.Write("share/KUDELJR.DOC", "installed help\r\n");
  SetEnvironmentForTest("", dir.Host("share"));
  std::vector<Shot> shots = Run([] { ShowHelp(); }, {"q"});
  EXPECT_EQ(shots[0].Row(2), "installed help");
  // One in the current directory comes first.
  dir.Write("KUDELJR.DOC", "local help\r\n");
  shots = Run([] { ShowHelp(); }, {"q"});
  EXPECT_EQ(shots[0].Row(2), "local help");
}

}  // namespace

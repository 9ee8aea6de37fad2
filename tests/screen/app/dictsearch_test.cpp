#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "app/dictdialog.h"
#include "convert/dictsearch.h"
#include "headless.h"
#include "platform/dos/dosfs.h"
#include "platform/dos/environment.h"
#include "platform/screen/vram.h"
#include "text/charset.h"
#include "ui/frame.h"
#include "ui/keys.h"
#include "ui/state.h"

namespace {

class DictionarySearchTest : public testing::Test {
 protected:
  HeadlessTest platform;
  TempDir dir;
  ~DictionarySearchTest() override { ResetEnvironment(); }
  // The DOS form of a directory of the test, with its closing "\".
  std::string Dos(std::string_view name) const {
    std::string dos;
    EXPECT_TRUE(DosPathOfHost(dir.Host(name), dos));
    return dos + "\\";
  }
};

TEST_F(DictionarySearchTest, FindsTheDictionaryHereThenAlongPath) {
  dir.MakeDir("BIN");
  dir.Write("DIC/NAGOYA.DIC", "A;B");
  dir.Write("RO/MY.DIC", "A;B");
  chmod(dir.Host("RO/MY.DIC").c_str(), 0444);
  SetEnvironmentForTest(dir.Host("BIN") + ":" + dir.Host("RO") + ":" + dir.Host("DIC"), "");
  EXPECT_EQ(FindDictionaryDir("", "NAGOYA.DIC"), Dos("DIC"));
  // Read-only along PATH counts as absent; so does a name found nowhere.
  EXPECT_EQ(FindDictionaryDir("", "MY.DIC"), "");
  EXPECT_EQ(FindDictionaryDir("", "NONE.DIC"), "");
  // The first directory is tried first: the empty one is here, which
  // wins whatever PATH holds; another one is not here.
  dir.Write("NAGOYA.DIC", "A;B");
  EXPECT_EQ(FindDictionaryDir("", "NAGOYA.DIC"), "");
  EXPECT_EQ(FindDictionaryDir(Dos("BIN"), "NAGOYA.DIC"), Dos("DIC"));
  dir.Write("BIN/NAGOYA.DIC", "A;B");
  EXPECT_EQ(FindDictionaryDir(Dos("BIN"), "NAGOYA.DIC"), Dos("BIN"));
}

TEST_F(DictionarySearchTest, FindsTheBundledDictionaryFromAnyDirectory) {
  dir.Write("SHARE/NAGOYA.DIC", "A;B");
  dir.MakeDir("WORK");
  SetEnvironmentForTest("", dir.Host("SHARE"));
  EXPECT_EQ(FindDictionaryDir("", "NAGOYA.DIC"), Dos("SHARE"));
}

class ChooseDictionaryTest : public DictionarySearchTest {
 protected:
  ChooseDictionaryTest() {
    InitScreenTexts();
    SetFunctionKeys(AppKeyTable);
    DrawMainScreen();
  }
};

TEST_F(ChooseDictionaryTest, TakesTheTypedNameAndAddsDic) {
  struct Case {
    const char* typed;
    const char* name;
  };
  for (const Case& c : {Case{"MYDIC\r", "MYDIC.DIC"}, Case{"MY.TXT\r", "MY.TXT"}, Case{"M Y\r", "MY.DIC"},
                        Case{"\x1b", "MY.DIC"}, Case{"\r", "MY.DIC"}}) {
    SCOPED_TRACE(c.typed);
    Type(c.typed);
    ChooseDictionary();
    EXPECT_EQ(DictionaryName, c.name);
    // The dialog's last line and the status line show the name; nothing of
    // a longer earlier name stays behind.
    EXPECT_EQ(RowText(13, 24, static_cast<int>(std::string(c.name).size())), c.name);
    EXPECT_EQ(RowText(24, 67, 13), std::string(c.name) + std::string(13 - std::string(c.name).size(), ' '));
    EXPECT_TRUE(CellAt(67, 24).reverse);
    EXPECT_EQ(CellAt(67, 24).color, kWhite);
    EXPECT_EQ(Screen().cursorShape, 0);
  }
}

TEST_F(ChooseDictionaryTest, DrawsTheBoxWithTheCurrentName) {
  SetIdleKeySource([] {
    // The dialog as it waits for the name.
    EXPECT_EQ(RowText(12, 12, 25), "現在の辞書：NAGOYA.DIC   ");
    EXPECT_EQ(RowText(13, 12, 25), "新しい辞書：             ");
    for (int row = 11; row <= 14; ++row) {
      EXPECT_EQ(CellAt(10, row).color, kGreen);
      EXPECT_TRUE(CellAt(10, row).reverse);
      EXPECT_TRUE(CellAt(38, row).reverse);
    }
    EXPECT_EQ(CursorColumn(), 24);
    EXPECT_EQ(CursorRow(), 13);
    EXPECT_NE(Screen().cursorShape, 0);
    PushKeyBytes("\x1b");
    return true;
  });
  ChooseDictionary();
  SetIdleKeySource(nullptr);
  EXPECT_EQ(DictionaryName, "NAGOYA.DIC");
}

TEST_F(ChooseDictionaryTest, CancellingSearchesAgainFromTheCurrentDirectory) {
  dir.Write("DIC/NAGOYA.DIC", "A;B");
  dir.Write("OTHER/NAGOYA.DIC", "A;B");
  SetEnvironmentForTest(dir.Host("DIC"), "");
  DictionaryDir = Dos("OTHER");
  Type("\x1b");
  ChooseDictionary();
  EXPECT_EQ(DictionaryDir, Dos("OTHER"));
  std::filesystem::remove(dir.Host("OTHER/NAGOYA.DIC"));
  Type("\x1b");
  ChooseDictionary();
  EXPECT_EQ(DictionaryDir, Dos("DIC"));
  // A name found nowhere leaves the current directory.
  Type("NONE\r");
  ChooseDictionary();
  EXPECT_EQ(DictionaryName, "NONE.DIC");
  EXPECT_EQ(DictionaryDir, "");
}

}  // namespace

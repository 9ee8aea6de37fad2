/*
 * Checks the state the program starts with: the dictionary, its directory and the game delay from
 * the command line, the document directory from a current directory, and the start time from the
 * clock. InitApplicationState leaves its results in globals, which the tests read after the call,
 * so the arguments and the fake clock have to be ready before it.
 */
#include <gtest/gtest.h>

#include "headless.h"
#include "ui/state.h"

namespace {

struct CommandLineCase {
  const char* name;
  std::vector<std::string> arguments;
  // Thirteen bytes at most: ABCDEFGHIJ with .DIC would have 14 and loses the C.
  std::string dictionary;
  // 70 when no option sets it, and -1 when the option's value is not a number.
  int16_t gameDelay;
  // Has a default so that the cases without a path can leave it out, which works only while it is
  // the last field.
  std::string dictionaryDir = "";
};

class CommandLineTest : public ::testing::TestWithParam<CommandLineCase> {
 protected:
  HeadlessTest headless;
};

TEST_P(CommandLineTest, SetsDictionaryAndGameDelay) {
  const CommandLineCase& c = GetParam();
  InitApplicationState(c.arguments);
  EXPECT_EQ(DictionaryName, c.dictionary);
  EXPECT_EQ(GameDelay, c.gameDelay);
  EXPECT_EQ(DictionaryDir, c.dictionaryDir);
  // The menu item and the document's name are the same in each case, whatever the arguments.
  EXPECT_EQ(MenuItem, 0);
  EXPECT_EQ(DocumentName, " < NO NAME > ");
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, CommandLineTest,
    ::testing::Values(CommandLineCase{"NoArguments", {}, "NAGOYA.DIC", 70},
                      // Options alone keep the default dictionary.
                      CommandLineCase{"LowerCaseOption", {"/s=30"}, "NAGOYA.DIC", 30},
                      CommandLineCase{"ZeroDelay", {"/S=0"}, "NAGOYA.DIC", 0},
                      CommandLineCase{"NotANumber", {"/S=X"}, "NAGOYA.DIC", -1},
                      CommandLineCase{"BlanksInNumber", {"/S=1 2"}, "NAGOYA.DIC", 12},
                      // A DOS path: its directory is where the dictionary is.
                      CommandLineCase{"DosPath", {"A:\\DICS\\MINE.DIC"}, "MINE.DIC", 70, "A:\\DICS\\"},
                      CommandLineCase{"DosPathKeepsItsName", {"A:\\DICS\\MINE"}, "MINE", 70, "A:\\DICS\\"},
                      CommandLineCase{"NameAfterPathHasNoDir", {"A:\\X\\A.DIC", "B"}, "B.DIC", 70},
                      // 表 (95 5C) ends in a byte that is no separator.
                      CommandLineCase{"TwoByteNameIsNoPath", {"\x95\x5c"}, "\x95\x5c.DIC", 70},
                      CommandLineCase{"NameGetsDic", {"MYDIC"}, "MYDIC.DIC", 70},
                      CommandLineCase{"CutAfterDic", {"ABCDEFGHIJ"}, "ABCDEFGHIJ.DI", 70},
                      CommandLineCase{"NameWithDot", {"FOO.TXT"}, "FOO.TXT", 70},
                      CommandLineCase{"CutBeforeTheDot", {"ABCDEFGHIJKLMNOP.X"}, "ABCDEFGHIJKLM", 70},
                      CommandLineCase{"LaterNameWins", {"ONE", "TWO"}, "TWO.DIC", 70},
                      CommandLineCase{"LaterOptionWins", {"/S=5", "X", "/s=9"}, "X.DIC", 9},
                      CommandLineCase{"ShortOptionIsAName", {"/S"}, "/S.DIC", 70}),
    [](const ::testing::TestParamInfo<CommandLineCase>& p) { return std::string(p.param.name); });

TEST(DocumentDirTest, FromTheCurrentDirectory) {
  EXPECT_EQ(DocumentDirOf("A:\\"), "A:\\");
  EXPECT_EQ(DocumentDirOf("A:\\WORK\\DOCS"), "A:\\WORK\\DOCS\\");
  EXPECT_EQ(DocumentDirOf("A\\DOCS"), "A:\\DOCS\\");  // a ":" goes in front of a second "\"
  // 3 + 70 = 73 bytes, enough to pass the 64 at which the result is cut.
  std::string longDir = "A:\\" + std::string(70, 'X');
  EXPECT_EQ(DocumentDirOf(longDir).size(), 64u);
}

TEST(StartTimeTest, SecondsSinceMidnight) {
  HeadlessTest headless;
  // Set before the call below, which takes the start time from it: 46800 + 840 + 15 = 47655
  // seconds.
  SetFakeClock({1994, 3, 5}, {13, 14, 15, 0});
  InitApplicationState({});
  EXPECT_EQ(StartTime, 13 * 3600 + 14 * 60 + 15);
}

}  // namespace

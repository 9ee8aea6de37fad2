/*
 * Checks the globals that InitApplicationState sets from the command line and the clock, and the
 * directory text that DocumentDirOf builds. One parameterized test runs over a table of argument
 * lists with the dictionary name and delay expected from each.
 */
#include <gtest/gtest.h>

#include "headless.h"
#include "state.h"

namespace {

struct CommandLineCase {
  // Becomes the suffix of the test's name, so it must be unique and hold only letters, digits or
  // underscores.
  const char* name;
  std::vector<std::string> arguments;
  std::string dictionary;
  int16_t gameDelay;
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
  // These two start the same whatever the arguments are.
  EXPECT_EQ(MenuItem, 0);
  EXPECT_EQ(DocumentName, " < NO NAME > ");
}

// The default dictionary applies only without arguments; an option alone leaves the name empty.
// Names are cut to 13 bytes: "ABCDEFGHIJ.DIC" has 14 and loses its "C". A name with a dot gets no
// ".DIC", even when the cut removes the dot.
INSTANTIATE_TEST_SUITE_P(
    Arguments, CommandLineTest,
    ::testing::Values(CommandLineCase{"NoArguments", {}, "NAGOYA.DIC", 70},
                      CommandLineCase{"LowerCaseOption", {"/s=30"}, "", 30},
                      CommandLineCase{"ZeroDelay", {"/S=0"}, "", 0},
                      CommandLineCase{"NotANumber", {"/S=X"}, "", -1},
                      CommandLineCase{"BlanksInNumber", {"/S=1 2"}, "", 12},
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
  // The path has 73 bytes before any closing backslash, so the result is cut to 64.
  std::string longDir = "A:\\" + std::string(70, 'X');
  EXPECT_EQ(DocumentDirOf(longDir).size(), 64u);
}

TEST(StartTimeTest, SecondsSinceMidnight) {
  HeadlessTest headless;
  // The clock must be set first, because InitApplicationState reads it. The result, 47655, would
  // not fit a signed 16-bit integer.
  SetFakeClock({1994, 3, 5}, {13, 14, 15, 0});
  InitApplicationState({});
  EXPECT_EQ(StartTime, 13 * 3600 + 14 * 60 + 15);
}

}  // namespace

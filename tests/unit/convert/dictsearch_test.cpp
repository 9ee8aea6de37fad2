/*
 * Checks which directories are taken from the PATH string of a DOS environment block. PathDirs is
 * the common route: it packs a list of strings into a block, wraps that in an EnvironmentCopy and
 * lets PathDirsOf fill a vector. Each test then compares that vector, order included, with the
 * directories it expects.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "convert/dictsearch.h"
#include "platform/dos/environment.h"

namespace {

using Strings = std::vector<std::string>;

// An environment block: each string and its zero byte, then a zero byte.
std::vector<uint8_t> Block(const Strings& strings) {
  std::vector<uint8_t> block;
  for (const std::string& s : strings) {
    block.insert(block.end(), s.begin(), s.end());
    block.push_back(0);
  }
  // With no strings the block is this single zero byte.
  block.push_back(0);
  return block;
}

Strings PathDirs(const Strings& environment) {
  Strings dirs;
  int n = PathDirsOf(EnvironmentCopy(Block(environment)), dirs);
  // Not an ASSERT, which cannot be used in a function that returns a value; a wrong count is
  // reported and the directories are still compared.
  EXPECT_EQ(static_cast<size_t>(n), dirs.size());
  return dirs;
}

struct PathCase {
  const char* name;
  Strings environment;
  Strings expected;
};

TEST(GetPathDirs, TakesTheDirectoriesOfPath) {
  const std::vector<PathCase> cases = {
      {"two directories", {"COMSPEC=A:\\COMMAND.COM", "PATH=A:\\BIN;A:\\DIC", "PROMPT=$P$G"}, {"A:\\BIN", "A:\\DIC"}},
      {"any case of the name", {"Path=A:\\DIC"}, {"A:\\DIC"}},
      {"lower case", {"path=A:\\DIC"}, {"A:\\DIC"}},
      {"the last PATH string counts", {"PATH=A:\\OLD", "TEMP=A:\\TMP", "PATH=A:\\NEW"}, {"A:\\NEW"}},
      {"a final semicolon gives no empty directory", {"PATH=A:\\BIN;A:\\DIC;"}, {"A:\\BIN", "A:\\DIC"}},
      {"an empty piece between semicolons stays", {"PATH=A:\\BIN;;A:\\DIC"}, {"A:\\BIN", "", "A:\\DIC"}},
      {"leading blanks of the value go", {"PATH=  A:\\BIN"}, {"A:\\BIN"}},
      {"no PATH", {"COMSPEC=A:\\COMMAND.COM"}, {}},
      {"empty PATH", {"PATH="}, {}},
      {"a lone semicolon", {"PATH=;"}, {""}},
      {"a name that only begins with PATH", {"PATHEXT=.COM"}, {}},
      {"no strings at all", {}, {}},
  };
  for (const PathCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PathDirs(c.environment), c.expected);
  }
}

TEST(GetPathDirs, KeepsTheFirstThirtyPieces) {
  std::string path = "PATH=";
  Strings expected;
  for (int i = 0; i < 40; ++i) {
    std::string dir = "A:\\" + std::to_string(i);
    path += dir + ";";
    if (i < kPathListSize) expected.push_back(dir);
  }
  // Drops the semicolon behind the last piece, leaving 5 + 190 + 39 = 234 bytes.
  path.pop_back();
  // Within the 255 bytes of the copy: 40 pieces of 4 to 5 bytes and "PATH=".
  ASSERT_LT(path.size(), 250u);
  EXPECT_EQ(PathDirs({path}), expected);
}

TEST(ReadEnvironment, MoreThanThirtyStringsStillFindPath) {
  Strings environment;
  for (int i = 0; i < 40; ++i) environment.push_back("V" + std::to_string(i) + "=");
  // PATH stands behind forty other strings, so a search that gave up after thirty would return no
  // directories.
  environment.push_back("PATH=A:\\DIC");
  EXPECT_EQ(PathDirs(environment), Strings{"A:\\DIC"});
}

}  // namespace

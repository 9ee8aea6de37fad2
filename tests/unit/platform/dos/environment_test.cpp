/*
 * Checks how the host's PATH and the data directory become a DOS environment block, and how such a
 * block is copied and split again. The fixture's tests set both inputs, directly or through the
 * variable and a reset, then read the block through Strings() and follow its DOS paths back to
 * host files. That environment is shared by the whole process, so it is reset after each of these
 * tests. The last test needs no fixture, as it builds its own blocks.
 */
#include "platform/dos/environment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "headless.h"
#include "platform/dos/datadir.h"
#include "platform/dos/dosfs.h"

namespace {

class EnvironmentTest : public testing::Test {
 protected:
  // The variable goes first, so that an environment built after the reset cannot pick up this
  // test's directory.
  void TearDown() override {
    unsetenv("KUDEL_DATA_DIR");
    ResetEnvironment();
  }

  // The strings of the block, checked for its form: each ended by a zero
  // byte, then the closing zero byte, all within 255 bytes.
  std::vector<std::string> Strings() {
    const std::vector<uint8_t>& block = DosEnvironmentBlock();
    EXPECT_LE(block.size(), 255u);
    std::vector<std::string> strings;
    std::string s;
    // Lives past the loop to tell where the closing zero was found. For the bytes A, 0, 0 the loop
    // breaks at i = 2 and i + 1 is the size; without a closing zero, i itself reaches the size and
    // the check fails.
    size_t i = 0;
    for (; i < block.size(); ++i) {
      if (block[i] == 0) {
        if (s.empty()) break;
        strings.push_back(s);
        s.clear();
      } else {
        s += static_cast<char>(block[i]);
      }
    }
    EXPECT_EQ(i + 1, block.size()) << "the closing zero byte ends the block";
    return strings;
  }

  HeadlessTest platform;
  TempDir dir;
};

TEST_F(EnvironmentTest, PathHoldsTheHostDirectoriesAndTheDataDirectory) {
  dir.MakeDir("bin");
  dir.MakeDir("tools/long directory name");
  dir.MakeDir("data");
  dir.Write("afile", "x");
  std::string cwd = DosCurrentDirectory();
  std::string path = dir.Host("bin") + ":/no/such/dir::" + dir.Host("afile") + ":" +
                     dir.Host("tools/long directory name") + ":" + dir.Host("bin") + ":" + "tools";
  SetEnvironmentForTest(path, dir.Host("data"));
  EXPECT_EQ(DataDirectory(), dir.Host("data"));
  // Missing directories, files and empty entries are left out; a directory
  // named twice is kept once; relative ones are taken from the current
  // directory.
  EXPECT_EQ(Strings(), (std::vector<std::string>{"PATH=" + cwd + "\\BIN;" + cwd + "\\TOOLS\\LONGDI~1;" + cwd +
                                                 "\\TOOLS;" + cwd + "\\DATA"}));
}

TEST_F(EnvironmentTest, TheDataDirectoryAlwaysFitsInTheBlock) {
  std::string cwd = DosCurrentDirectory();
  std::string path;
  std::vector<std::string> dosDirs;
  for (int i = 0; i < 40; ++i) {
    std::string name = "dir" + std::to_string(i);
    dir.MakeDir(name);
    path += (i ? ":" : "") + dir.Host(name);
    dosDirs.push_back(cwd + "\\DIR" + std::to_string(i));
  }
  dir.MakeDir("data");
  SetEnvironmentForTest(path, dir.Host("data"));
  std::vector<std::string> strings = Strings();
  ASSERT_EQ(strings.size(), 1u);
  const std::string& value = strings[0];
  ASSERT_EQ(value.substr(0, 5), "PATH=");
  EXPECT_EQ(value.substr(value.size() - cwd.size() - 5), cwd + "\\DATA");
  // The host directories kept are the first ones, in order, as many as fit.
  std::string expected = "PATH=";
  size_t kept = 0;
  // Beside the entry and its semicolon, room must stay for the data directory (5 is the length of
  // \DATA) and two zero bytes. With a current directory of 20 bytes, eight entries of 26 give 5 +
  // 208 + 25 + 2 = 240; a ninth would make 266.
  while (kept < dosDirs.size() && expected.size() + dosDirs[kept].size() + 1 + cwd.size() + 5 + 2 <= 255) {
    expected += dosDirs[kept++] + ";";
  }
  // Both bounds together prove that the limit was really met: some directories fit and some did
  // not.
  EXPECT_GT(kept, 0u);
  EXPECT_LT(kept, dosDirs.size());
  EXPECT_EQ(value, expected + cwd + "\\DATA");
}

TEST_F(EnvironmentTest, ALongDataDirectoryGetsDriveD) {
  std::string deep = dir.Host("data");
  // The DOS form of this path, and of the long PATH directory below, is 61 bytes longer than the
  // current directory's.
  for (int i = 0; i < 8; ++i) deep += "/level" + std::to_string(i);
  std::string command = "mkdir -p '" + deep + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  dir.Write(deep.substr(dir.path().size() + 1) + "/NAGOYA.DIC", "dic");
  dir.MakeDir("longer/than/sixty/four/bytes/in/its/dos/form/a/b/c/d/e/f/g/h");
  dir.MakeDir("bin");
  std::string cwd = DosCurrentDirectory();
  SetEnvironmentForTest(dir.Host("longer/than/sixty/four/bytes/in/its/dos/form/a/b/c/d/e/f/g/h") + ":" +
                            dir.Host("bin"),
                        deep);
  // The long PATH directory could not be used by the dictionary search.
  EXPECT_EQ(Strings(), (std::vector<std::string>{"PATH=" + cwd + "\\BIN;D:\\"}));
  std::string host;
  ASSERT_TRUE(HostPathOfDos("D:\\NAGOYA.DIC", host));
  EXPECT_EQ(host, deep + "/NAGOYA.DIC");
  int handle = -1;
  ASSERT_EQ(DosOpen("d:\\nagoya.dic", DosOpenMode::Read, handle), 0);
  DosClose(handle);
  std::string dos;
  ASSERT_TRUE(DosPathOfHost(deep, dos));
  EXPECT_EQ(dos, "D:\\");
}

TEST_F(EnvironmentTest, NothingToSayGivesAnEmptyBlock) {
  SetEnvironmentForTest("", "");
  // Compared as bytes, since Strings() stops at the first zero and would find the second one left
  // over.
  EXPECT_EQ(DosEnvironmentBlock(), (std::vector<uint8_t>{0, 0}));
  EXPECT_EQ(DataDirectory(), "");
  std::string host;
  EXPECT_FALSE(HostPathOfDos("D:\\", host));
}

TEST_F(EnvironmentTest, TheDataDirectoryComesFromTheVariableWhenItHoldsTheFiles) {
  dir.MakeDir("empty");
  dir.Write("data/KUDELJR.DOC", "doc");
  setenv("KUDEL_DATA_DIR", dir.Host("data").c_str(), 1);
  ResetEnvironment();
  char* p = realpath(dir.Host("data").c_str(), nullptr);
  std::string expected = p ? p : "";
  std::free(p);
  EXPECT_EQ(DataDirectory(), expected);
  std::string dos;
  ASSERT_TRUE(DosPathOfHost(DataDirectory(), dos));
  std::vector<std::string> strings = Strings();
  ASSERT_EQ(strings.size(), 1u);
  // The host's own PATH fills the front and is not known here, so only the end is compared.
  EXPECT_EQ(strings[0].substr(strings[0].size() - dos.size() - 1), ";" + dos);

  // A directory without the data files does not count.
  setenv("KUDEL_DATA_DIR", dir.Host("empty").c_str(), 1);
  ResetEnvironment();
  EXPECT_EQ(DataDirectory().find(dir.path()), std::string::npos);
}

// An environment block: each string and its zero byte, then a zero byte.
std::vector<uint8_t> Block(const std::vector<std::string>& strings) {
  std::vector<uint8_t> block;
  for (const std::string& s : strings) {
    block.insert(block.end(), s.begin(), s.end());
    block.push_back(0);
  }
  block.push_back(0);
  return block;
}

using StringList = std::vector<std::string>;

TEST(ReadEnvironment, CopiesAtMost255BytesAndLeavesOutACutString) {
  std::string first = "A=" + std::string(100, 'a');
  std::string second = "PATH=A:\\" + std::string(200, 'p');
  // The first string takes 103 bytes with its zero, leaving 152 for the second, which needs 209.
  // Its zero byte is not copied, and that is how SplitEnvironmentCopy can tell it was cut.
  std::string copy = EnvironmentCopy(Block({first, second}));
  EXPECT_EQ(copy.size(), 255u);
  StringList strings;
  EXPECT_EQ(SplitEnvironmentCopy(copy, strings), 1);
  EXPECT_EQ(strings, StringList{first});
  // A block that fits is copied with its closing zero byte, and nothing
  // behind it.
  std::vector<uint8_t> block = Block({"PATH=A:\\X", "B=1"});
  block.push_back('Z');
  // The length is given because the literal holds zero bytes: 9 + 1 for the first string, 3 + 1
  // for the second and 1 to close make 15.
  EXPECT_EQ(EnvironmentCopy(block), std::string("PATH=A:\\X\0B=1\0\0", 15));
  EXPECT_EQ(SplitEnvironmentCopy(EnvironmentCopy(block), strings), 2);
  EXPECT_EQ(strings, (StringList{"PATH=A:\\X", "B=1"}));
}

}  // namespace

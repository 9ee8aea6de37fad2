// Dictionaries named on the command line: host paths found through the
// file layer, names that cannot be held refused.
#include "app/arguments.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/dos/dosfs.h"

namespace {

class ArgumentsTest : public ::testing::Test {
 protected:
  std::string root;
  std::string startDir;
  void SetUp() override {
    char cwd[PATH_MAX];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    startDir = cwd;
    char pattern[] = "/tmp/kudel-args-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root = pattern;
    mkdir((root + "/work").c_str(), 0755);
    mkdir((root + "/dics").c_str(), 0755);
    Touch(root + "/dics/mine.dic");
    Touch(root + "/dics/plain");
    Touch(root + "/dics/other.dic");
    Touch(root + "/work/mydictionary.dic");
    ASSERT_EQ(chdir((root + "/work").c_str()), 0);
    InitDosFileSystem();
  }
  void TearDown() override {
    ASSERT_EQ(chdir(startDir.c_str()), 0);
    std::string command = "rm -rf '" + root + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    InitDosFileSystem();
  }
  static void Touch(const std::string& path) { std::ofstream(path) << "a;b\r\n"; }
  // The DOS form of the temporary directory, as the file layer names it.
  std::string DosOf(const std::string& host) {
    std::string dos;
    EXPECT_TRUE(DosPathOfHost(host, dos)) << host;
    return dos;
  }
  std::vector<std::string> Prepare(std::vector<std::string> host, std::string* error = nullptr) {
    std::vector<std::string> out;
    std::string message;
    bool ok = PrepareArguments(host, out, message);
    if (error) *error = message;
    if (!ok) out.assign(1, "REFUSED");
    return out;
  }
};

TEST_F(ArgumentsTest, BareNamesAndOptionsStayAsTyped) {
  EXPECT_EQ(Prepare({"MYDIC", "/s=30", "FOO.TXT"}), (std::vector<std::string>{"MYDIC", "/s=30", "FOO.TXT"}));
  // UTF-8 is taken in Shift-JIS: 辞書 is 8E AB 8F 91.
  EXPECT_EQ(Prepare({"辞書"}), (std::vector<std::string>{"\x8e\xab\x8f\x91"}));
}

TEST_F(ArgumentsTest, HostPathsBecomeDosPaths) {
  std::string dics = DosOf(root + "/dics");
  EXPECT_EQ(Prepare({"../dics/mine.dic"}), (std::vector<std::string>{dics + "\\MINE.DIC"}));
  EXPECT_EQ(Prepare({root + "/dics/other.dic"}), (std::vector<std::string>{dics + "\\OTHER.DIC"}));
  // ".DIC" is added to a name without a dot, unless the file exists as named.
  EXPECT_EQ(Prepare({"../dics/mine"}), (std::vector<std::string>{dics + "\\MINE.DIC"}));
  EXPECT_EQ(Prepare({"../dics/plain"}), (std::vector<std::string>{dics + "\\PLAIN"}));
  // A long host name in the current directory goes by its alias.
  std::vector<std::string> alias = Prepare({"mydictionary.dic"});
  ASSERT_EQ(alias.size(), 1u);
  EXPECT_EQ(alias[0], DosOf(root + "/work") + "\\MYDICT~1.DIC");
}

TEST_F(ArgumentsTest, WhatCannotBeHeldIsRefusedWithAReason) {
  struct Case {
    std::string argument;
    std::string reason;
  };
  std::string deep = root + "/dics";
  for (int i = 0; i < 8; ++i) {
    deep += "/deeper" + std::to_string(i);
    mkdir(deep.c_str(), 0755);
  }
  Touch(deep + "/deep.dic");
  for (const Case& c : std::vector<Case>{
           {"../dics/missing.dic", "no such dictionary file"},
           {"../dics", "not a regular file"},
           {"ABCDEFGHIJ", "longer than 13 bytes"},
           {"A:\\DICS\\ABCDEFGHIJ.DIC", "longer than 13 bytes"},
           // A DOS path as typed is held as typed.
           {"A:\\DDDDDDDD\\DDDDDDDD\\DDDDDDDD\\DDDDDDDD\\DDDDDDDD\\DDDDDDDD\\DDDDDDDD\\X.DIC", "passes 64 bytes"},
       }) {
    std::string error;
    EXPECT_EQ(Prepare({c.argument}, &error), (std::vector<std::string>{"REFUSED"})) << c.argument;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.argument << ": " << error;
  }
}

// A dictionary in a directory too deep for a DOS path of 64 bytes is on a
// drive of its own.
TEST_F(ArgumentsTest, ADeepDictionaryIsOnADriveOfItsOwn) {
  std::string deep = root + "/dics";
  for (int i = 0; i < 8; ++i) {
    deep += "/deeper" + std::to_string(i);
    mkdir(deep.c_str(), 0755);
  }
  Touch(deep + "/deep.dic");
  EXPECT_EQ(Prepare({deep + "/deep.dic"}), (std::vector<std::string>{"E:\\DEEP.DIC"}));
}

}  // namespace

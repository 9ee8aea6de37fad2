// An alias is for reading and choosing: no file is emptied, replaced,
// renamed or deleted through a DOS name that is its alias, and a converted
// file is put in place by its host name.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/dos/dosfs.h"
#include "platform/dos/dosnames.h"
#include "fs_helpers.h"
#include "headless.h"
#include "platform/base/runtime.h"

namespace {

class AliasTest : public testing::Test {
 protected:
  void SetUp() override {
    dir.Write("report-2024-draft.txt", "draft");
    dir.Write("report-2024-final.txt", "final");
    dir.Write("report-2024-notes.kdl", "MY NOTES - DO NOT LOSE");
    dir.Write("memo.txt", "memo");
  }
  std::vector<std::string> HostNames() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  void ExpectEveryFileAsItWas() const {
    EXPECT_EQ(dir.Read("report-2024-draft.txt"), "draft");
    EXPECT_EQ(dir.Read("report-2024-final.txt"), "final");
    EXPECT_EQ(dir.Read("report-2024-notes.kdl"), "MY NOTES - DO NOT LOSE");
    EXPECT_EQ(dir.Read("memo.txt"), "memo");
  }
  HeadlessTest platform;
  TempDir dir;
};

TEST_F(AliasTest, AliasesReadButNeverEmptyRenameOrDelete) {
  ASSERT_EQ(ListNames("*.*", 0),
            (std::vector<std::string>{"MEMO.TXT", "REPORT~1.KDL", "REPORT~1.TXT", "REPORT~2.TXT"}));
  EXPECT_EQ(ReadDos("REPORT~1.KDL"), "MY NOTES - DO NOT LOSE");
  int handle = -1;
  EXPECT_EQ(DosOpen("REPORT~1.KDL", DosOpenMode::Create, handle), kErrAccessDenied);
  EXPECT_EQ(DosOpen("report~1.kdl", DosOpenMode::Create, handle), kErrAccessDenied);
  EXPECT_EQ(DosDelete("REPORT~1.TXT"), kErrAccessDenied);
  EXPECT_EQ(DosRename("REPORT~2.TXT", "FINAL.TXT"), kErrAccessDenied);
  EXPECT_EQ(DosRename("MEMO.TXT", "REPORT~1.KDL"), kErrAccessDenied);
  DosScratch scratch;
  ASSERT_EQ(DosCreateScratch("", scratch), 0);
  ASSERT_EQ(DosWrite(scratch.handle, "new", 3), 0);
  ASSERT_EQ(DosClose(scratch.handle), 0);
  EXPECT_EQ(DosReplaceWithScratch(scratch, "REPORT~1.KDL"), kErrAccessDenied);
  DosDiscardScratch(scratch);
  ExpectEveryFileAsItWas();
  EXPECT_EQ(HostNames().size(), 4u);
}

// The DOS name of a file whose host name is a valid 8.3 name in another case
// is its own name: MS-DOS names have no case.
TEST_F(AliasTest, AFileIsChangedByItsOwnNameInAnyCase) {
  int handle = -1;
  ASSERT_EQ(DosOpen("MEMO.TXT", DosOpenMode::Create, handle), 0);
  ASSERT_EQ(DosWrite(handle, "new", 3), 0);
  ASSERT_EQ(DosClose(handle), 0);
  EXPECT_EQ(dir.Read("memo.txt"), "new");
  ASSERT_EQ(DosRename("Memo.Txt", "MEMO2.TXT"), 0);
  EXPECT_EQ(ReadDos("MEMO2.TXT"), "new");
  ASSERT_EQ(DosDelete("memo2.txt"), 0);
  // A long name that the program made is its own name too.
  ASSERT_EQ(DosOpen("a long name.txt", DosOpenMode::Create, handle), 0);
  ASSERT_EQ(DosClose(handle), 0);
  EXPECT_EQ(DosDelete("a long name.txt"), 0);
  EXPECT_EQ(HostNames(),
            (std::vector<std::string>{"report-2024-draft.txt", "report-2024-final.txt", "report-2024-notes.kdl"}));
}

TEST_F(AliasTest, HostNamesOfDosNamesAndBack) {
  struct Case {
    const char* dos;
    const char* host;
  };
  const Case cases[] = {
      {"REPORT~1.TXT", "report-2024-draft.txt"},
      {"report~2.txt", "report-2024-final.txt"},
      {"REPORT~1.KDL", "report-2024-notes.kdl"},
      {"MEMO.TXT", "memo.txt"},
  };
  for (const Case& c : cases) {
    std::string host;
    ASSERT_TRUE(DosHostNameOf(c.dos, host)) << c.dos;
    EXPECT_EQ(host, c.host);
    std::string dos;
    ASSERT_TRUE(DosNameOfHostEntry("", c.host, dos)) << c.host;
    EXPECT_EQ(UpperDosName(dos), UpperDosName(c.dos));
  }
  std::string name;
  EXPECT_FALSE(DosHostNameOf("REPORT~3.TXT", name));
  EXPECT_FALSE(DosHostNameOf("*.TXT", name));
  EXPECT_FALSE(DosNameOfHostEntry("", "report-2024-draft.kdl", name));
  EXPECT_FALSE(DosNameOfHostEntry("X:\\", "memo.txt", name));
}

// The converted file is put in place by its host name: the notes whose
// alias the draft's converted file would have are never touched, and a file
// of the same name in another case is another file.
TEST_F(AliasTest, AResultReplacesOnlyTheFileOfItsHostName) {
  dir.Write("MEMO.KDL", "upper-case, another file");
  for (const char* target : {"report-2024-draft.kdl", "memo.kdl", "memo.kdl"}) {
    SCOPED_TRACE(target);
    DosScratch scratch;
    ASSERT_EQ(DosCreateScratch("", scratch), 0);
    ASSERT_EQ(DosWrite(scratch.handle, target, 4), 0);
    ASSERT_EQ(DosClose(scratch.handle), 0);
    ASSERT_EQ(DosReplaceHostFileWithScratch(scratch, target), 0);
    EXPECT_EQ(dir.Read(target), std::string(target, 4));
  }
  ExpectEveryFileAsItWas();
  EXPECT_EQ(dir.Read("MEMO.KDL"), "upper-case, another file");
  EXPECT_EQ(HostNames(),
            (std::vector<std::string>{"MEMO.KDL", "memo.kdl", "memo.txt", "report-2024-draft.kdl",
                                      "report-2024-draft.txt", "report-2024-final.txt", "report-2024-notes.kdl"}));
  // Names that are no host file names in the directory.
  for (const char* bad : {"", ".", "..", "sub/x.kdl"}) {
    DosScratch scratch;
    ASSERT_EQ(DosCreateScratch("", scratch), 0);
    ASSERT_EQ(DosClose(scratch.handle), 0);
    EXPECT_NE(DosReplaceHostFileWithScratch(scratch, bad), 0) << bad;
    DosDiscardScratch(scratch);
  }
  EXPECT_EQ(HostNames().size(), 7u);
}

}  // namespace

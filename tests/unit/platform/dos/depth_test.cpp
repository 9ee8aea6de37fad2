// Directories too deep for a DOS path of 64 bytes get drives of their own,
// as substituted drives did on MS-DOS.
#include <gtest/gtest.h>

#include <string>

#include "platform/dos/dosfs.h"
#include "fs_helpers.h"
#include "headless.h"

namespace {

class DepthTest : public testing::Test {
 protected:
  HeadlessTest platform;
  TempDir dir;
  const std::string deep = "deep/aaaaaaaa/bbbbbbbb/cccccccc/dddddddd/eeeeeeee/ffffffff";
};

TEST_F(DepthTest, ADeepDirectoryGetsADriveOfItsOwnOnce) {
  dir.Write(deep + "/inside.txt", "inside");
  dir.Write(deep + "/more/gggggggg/hhhhhhhh/iiiiiiii/jjjjjjjj/kkkkkkkk/llllllll/mmmmmmmm/x.txt", "x");
  std::string shallow;
  ASSERT_TRUE(DosDirectoryOfHost(dir.Host("deep"), shallow));
  EXPECT_EQ(shallow, DosCurrentDirectory() + "\\DEEP\\") << "a directory that fits keeps its path";
  std::string root;
  ASSERT_TRUE(DosDirectoryOfHost(dir.Host(deep), root));
  EXPECT_EQ(root, "E:\\");
  EXPECT_EQ(ReadDos("E:\\INSIDE.TXT"), "inside");
  std::string again;
  ASSERT_TRUE(DosSubstituteDrive(dir.Host(deep), again));
  EXPECT_EQ(again, "E:\\") << "the same directory keeps its drive";
  // Below it, paths are on that drive, and a deeper one gets the next.
  std::string below;
  ASSERT_TRUE(DosPathOfHost(dir.Host(deep + "/inside.txt"), below));
  EXPECT_EQ(below, "E:\\INSIDE.TXT");
  std::string deeper;
  ASSERT_TRUE(
      DosDirectoryOfHost(dir.Host(deep + "/more/gggggggg/hhhhhhhh/iiiiiiii/jjjjjjjj/kkkkkkkk/llllllll/mmmmmmmm"),
                         deeper));
  EXPECT_EQ(deeper, "F:\\");
  EXPECT_EQ(ReadDos("F:\\X.TXT"), "x");
  // Up from the root of such a drive: the directory above it.
  std::string parent;
  ASSERT_TRUE(DosParentOfDriveRoot("F:\\", parent));
  EXPECT_EQ(parent, "E:\\MORE\\GGGGGGGG\\HHHHHHHH\\IIIIIIII\\JJJJJJJJ\\KKKKKKKK\\LLLLLLLL\\");
  // The directory above E: is one level less deep: its path, when that
  // fits here, or a drive of its own again.
  ASSERT_TRUE(DosParentOfDriveRoot("e:\\", parent));
  std::string above = DosCurrentDirectory() + "\\DEEP\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE\\";
  EXPECT_EQ(parent, above.size() <= 64 ? above : "G:\\");
  EXPECT_EQ(ReadDos(parent + "FFFFFFFF\\INSIDE.TXT"), "inside");
  EXPECT_TRUE(DosIsRootOfItsOwn("F:\\"));
  for (const char* other : {"A:\\", "E:\\MORE\\", "E:", "", "B:\\"}) {
    EXPECT_FALSE(DosParentOfDriveRoot(other, parent)) << other;
    EXPECT_FALSE(DosIsRootOfItsOwn(other)) << other;
  }
  EXPECT_FALSE(DosDirectoryOfHost(dir.Host(deep + "/inside.txt"), parent)) << "no directory";
  EXPECT_FALSE(DosDirectoryOfHost(dir.Host("none"), parent));
}

TEST_F(DepthTest, DrivesRunOutAtZ) {
  std::string root;
  int given = 0;
  for (int i = 0; i < 30; ++i) {
    std::string d = deep + "/n" + std::to_string(i);
    dir.MakeDir(d);
    if (DosSubstituteDrive(dir.Host(d), root)) ++given;
  }
  EXPECT_EQ(given, 22) << "E: to Z:";
  EXPECT_EQ(root, "Z:\\");
}

}  // namespace

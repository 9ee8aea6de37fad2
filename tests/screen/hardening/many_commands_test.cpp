// Thousands of file commands in one run use up neither file handles nor
// memory.
#include <dirent.h>
#include <gtest/gtest.h>

#include <cstdio>

#include "documents/listing.h"
#include "documents/selector.h"
#include "documents/viewer.h"
#include "headless.h"
#include "platform/base/heap.h"
#include "ui/state.h"

namespace {

int OpenDescriptors() {
  int n = 0;
  DIR* d = opendir("/proc/self/fd");
  if (!d) return -1;
  while (readdir(d)) ++n;
  closedir(d);
  return n;
}

class ManyCommandsTest : public ::testing::Test {
 protected:
  HeadlessTest headless;
  TempDir dir;
};

TEST_F(ManyCommandsTest, TenThousandFileCommands) {
  std::string page;
  for (int i = 0; i < 30; ++i) page += SJ("名古屋の町は、とても大きいです。\r\n");
  dir.Write("A.TXT", page);
  dir.Write("B.TXT", page + page);
  DocumentDir.clear();
  int descriptors = -1;
  size_t heapTop = 0;
  for (int i = 0; i < 10000; ++i) {
    // The file command: the entry after "..\" or the one after it, then E
    // leaves the viewer.
    Type(i % 2 ? "\x0c\x0c\rE" : "\x0c\rE");
    SelectDocument();
    ASSERT_EQ(DocumentName, i % 2 ? "B.TXT" : "A.TXT") << i;
    if (i == 10) {
      descriptors = OpenDescriptors();
      heapTop = HeapMark();
    } else if (i > 10 && i % 2 == 0) {
      ASSERT_EQ(OpenDescriptors(), descriptors) << "after " << i << " commands";
      ASSERT_EQ(HeapMark(), heapTop) << "after " << i << " commands";
    }
  }
  EXPECT_EQ(DocumentLineCount, 60);  // the last one was B.TXT
}

}  // namespace

namespace {

TEST_F(ManyCommandsTest, ADirectoryOfTenThousandFilesListsThemAllFromItsFirstHundred) {
  for (int i = 0; i < 10000; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "F%05d.TXT", i);
    dir.Write(name, "text\r\n");
  }
  DocumentDir.clear();
  Type("\x1b");  // the list is shown; ESC gives up
  SelectDocument();
  EXPECT_EQ(FileListCount, 100);
  EXPECT_EQ(FileList[1].substr(0, 3), "..\\");
  EXPECT_EQ(FileList[2].substr(0, 10), "F00000.TXT");
  EXPECT_EQ(FileList[100].substr(0, 10), "F00098.TXT");
  ASSERT_EQ(FileListEntries.size(), 10001u);
  EXPECT_EQ(FileListEntries.back().display.substr(0, 10), "F09999.TXT");
  EXPECT_EQ(RowText(22, 66, 10), "F00098.TXT");  // the hundredth slot, row 22, fifth column
  EXPECT_EQ(DocumentName, " < NO NAME > ");
}

}  // namespace

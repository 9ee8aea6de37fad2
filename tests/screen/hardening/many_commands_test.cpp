// Thousands of file commands in one run use up neither file handles nor
// memory.
#include <dirent.h>
#include <gtest/gtest.h>

#include "headless.h"
#include "heap.h"
#include "selector.h"
#include "state.h"
#include "viewer.h"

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

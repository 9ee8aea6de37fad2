// The files that a conversion writes into before they take the place of the
// converted file, and files that this user may only read.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "fs_helpers.h"
#include "headless.h"
#include "platform/base/runtime.h"
#include "platform/dos/dosfs.h"

namespace {

constexpr uid_t kNobody = 65534;

class ScratchTest : public testing::Test {
 protected:
  void TearDown() override { FailNextDosOpens(0, 0); }
  // Host names in the directory, hidden ones too.
  std::vector<std::string> HostNames() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  static void Write(DosScratch& scratch, std::string_view bytes) {
    ASSERT_EQ(DosWrite(scratch.handle, bytes.data(), bytes.size()), 0);
    ASSERT_EQ(DosClose(scratch.handle), 0);
  }

  HeadlessTest platform;
  TempDir dir;
};

TEST_F(ScratchTest, ACompleteResultReplacesTheTargetInOneStepAndLeavesNothingBehind) {
  dir.Write("MEMO.KDL", "earlier");
  chmod(dir.Host("MEMO.KDL").c_str(), 0640);
  DosScratch scratch;
  ASSERT_EQ(DosCreateScratch("", scratch), 0);
  // It has no DOS name: searches never list it.
  EXPECT_EQ(ListNames("*.*", kAttrHidden | kAttrSystem), std::vector<std::string>{"MEMO.KDL"});
  Write(scratch, "new");
  EXPECT_EQ(dir.Read("MEMO.KDL"), "earlier");
  ASSERT_EQ(DosReplaceWithScratch(scratch, "memo.kdl"), 0);
  EXPECT_EQ(dir.Read("MEMO.KDL"), "new");
  struct stat st;
  ASSERT_EQ(stat(dir.Host("MEMO.KDL").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u) << "the permissions of the earlier file";
  EXPECT_EQ(HostNames(), std::vector<std::string>{"MEMO.KDL"});
  // A name that is not there yet is made.
  ASSERT_EQ(DosCreateScratch("", scratch), 0);
  Write(scratch, "x");
  ASSERT_EQ(DosReplaceWithScratch(scratch, "NEW.KDL"), 0);
  EXPECT_EQ(HostNames(), (std::vector<std::string>{"MEMO.KDL", "NEW.KDL"}));
}

TEST_F(ScratchTest, RunsAtOnceGetFilesOfTheirOwn) {
  DosScratch a;
  DosScratch b;
  ASSERT_EQ(DosCreateScratch("", a), 0);
  ASSERT_EQ(DosCreateScratch("", b), 0);
  EXPECT_NE(a.hostPath, b.hostPath);
  Write(a, "first");
  Write(b, "second");
  ASSERT_EQ(DosReplaceWithScratch(a, "A.KDL"), 0);
  ASSERT_EQ(DosReplaceWithScratch(b, "B.KDL"), 0);
  EXPECT_EQ(dir.Read("A.KDL"), "first");
  EXPECT_EQ(dir.Read("B.KDL"), "second");
}

TEST_F(ScratchTest, ATargetThatMayNotBeWrittenIsNotReplaced) {
  dir.Write("RO.KDL", "read only");
  chmod(dir.Host("RO.KDL").c_str(), 0444);
  dir.MakeDir("DIR.KDL");
  MakeFifo(dir.Host("PIPE.KDL"));
  for (const char* target : {"RO.KDL", "DIR.KDL", "PIPE.KDL", "X:\\A.KDL", "*.KDL"}) {
    SCOPED_TRACE(target);
    DosScratch scratch;
    ASSERT_EQ(DosCreateScratch("", scratch), 0);
    Write(scratch, "new");
    EXPECT_NE(DosReplaceWithScratch(scratch, target), 0);
    DosDiscardScratch(scratch);
  }
  EXPECT_EQ(dir.Read("RO.KDL"), "read only");
  EXPECT_EQ(HostNames(), (std::vector<std::string>{"DIR.KDL", "PIPE.KDL", "RO.KDL"}));
}

TEST_F(ScratchTest, ScratchFilesFailLikeCreatesDo) {
  FailNextDosOpens(1, 5);
  DosScratch scratch;
  EXPECT_EQ(DosCreateScratch("", scratch), 5);
  EXPECT_EQ(DosCreateScratch("A:\\NO\\SUCH\\", scratch), 3);
  EXPECT_EQ(DosCreateScratch("X:\\", scratch), kErrDriveNotReady);
  EXPECT_TRUE(HostNames().empty());
}

// A run that was killed leaves its file; the next one removes it, but never
// the file of a run that still lives.
TEST_F(ScratchTest, TheFilesOfRunsThatEndedAreRemovedByTheNext) {
  DosScratch living;
  ASSERT_EQ(DosCreateScratch("", living), 0);
  for (int run = 0; run < 3; ++run) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      DosScratch killed;
      if (DosCreateScratch("", killed) != 0) _exit(1);
      DosWrite(killed.handle, "half", 4);
      raise(SIGKILL);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
  }
  EXPECT_EQ(HostNames().size(), 2u) << "the living run's and the last killed one's";
  DosScratch next;
  ASSERT_EQ(DosCreateScratch("", next), 0);
  std::vector<std::string> names = HostNames();
  EXPECT_EQ(names.size(), 2u);
  EXPECT_TRUE(std::find(names.begin(), names.end(), std::filesystem::path(living.hostPath).filename()) !=
              names.end());
  DosClose(living.handle);
  DosClose(next.handle);
  DosDiscardScratch(living);
  DosDiscardScratch(next);
  EXPECT_TRUE(HostNames().empty());
}

// Runs the checks in a child process as the user nobody; skipped where the
// test cannot become another user.
void AsNobody(void (*checks)()) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (setresgid(kNobody, kNobody, kNobody) != 0 || setresuid(kNobody, kNobody, kNobody) != 0) _exit(2);
    checks();
    _exit(testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "a check failed as nobody (its output is above)";
}

// Another user's files as this user sees them: 0644 opens for everything that
// only reads, and what would write fails with 5, leaving the file as it was.
TEST_F(ScratchTest, AnotherUsersFileOpensForReadingAndRefusesWrites) {
  chmod(dir.path().c_str(), 0777);
  dir.Write("THEIRS.TXT", "their text");
  dir.Write("THEIRS.KDL", "their result");
  dir.Write("SECRET.TXT", "secret");
  chmod(dir.Host("SECRET.TXT").c_str(), 0600);
  AsNobody([] {
    int handle = -1;
    ASSERT_EQ(DosOpen("THEIRS.TXT", DosOpenMode::ReadWrite, handle), 0);
    char buffer[32];
    size_t got = 0;
    EXPECT_EQ(DosRead(handle, buffer, sizeof buffer, got), 0);
    EXPECT_EQ(std::string(buffer, got), "their text");
    EXPECT_EQ(DosWrite(handle, "x", 1), 5);
    DosClose(handle);
    EXPECT_EQ(DosOpen("THEIRS.TXT", DosOpenMode::Create, handle), 5);
    EXPECT_EQ(DosOpen("SECRET.TXT", DosOpenMode::ReadWrite, handle), 5);
    EXPECT_EQ(DosOpen("SECRET.TXT", DosOpenMode::Read, handle), 5);
    // The search shows the attribute from the owner's write bit.
    EXPECT_EQ(ListDos("THEIRS.TXT", 0), (std::vector<Listed>{{"THEIRS.TXT", kAttrArchive}}));
    DosScratch scratch;
    ASSERT_EQ(DosCreateScratch("", scratch), 0);
    EXPECT_EQ(DosWrite(scratch.handle, "mine", 4), 0);
    DosClose(scratch.handle);
    EXPECT_EQ(DosReplaceWithScratch(scratch, "THEIRS.KDL"), 5);
    DosDiscardScratch(scratch);
    EXPECT_EQ(ReadDos("THEIRS.KDL"), "their result");
  });
  EXPECT_EQ(dir.Read("THEIRS.TXT"), "their text");
}

}  // namespace

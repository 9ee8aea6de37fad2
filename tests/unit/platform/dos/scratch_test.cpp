// The files that a conversion writes into before they take the place of the
// converted file, and files that this user may only read.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <ios>
#include <string>
#include <vector>

#include "fs_helpers.h"
#include "headless.h"
#include "platform/base/runtime.h"
#include "platform/dos/dosfs.h"
#include "platform/dos/scratch.h"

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
  dir.Write("MEMO.TXT", "document");
  chmod(dir.Host("MEMO.TXT").c_str(), 0644);
  int document = -1;
  ASSERT_EQ(DosOpen("MEMO.TXT", DosOpenMode::Read, document), 0);
  ASSERT_EQ(DosScratchFollowsFile(scratch, document), 0);
  DosClose(document);
  unlink(dir.Host("MEMO.TXT").c_str());
  ASSERT_EQ(DosReplaceWithScratch(scratch, "memo.kdl"), 0);
  EXPECT_EQ(dir.Read("MEMO.KDL"), "new");
  struct stat st;
  ASSERT_EQ(stat(dir.Host("MEMO.KDL").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u) << "the earlier file was the stricter";
  EXPECT_EQ(HostNames(), std::vector<std::string>{"MEMO.KDL"});
  // A name that is not there yet is made.
  ASSERT_EQ(DosCreateScratch("", scratch), 0);
  Write(scratch, "x");
  ASSERT_EQ(DosReplaceWithScratch(scratch, "NEW.KDL"), 0);
  EXPECT_EQ(HostNames(), (std::vector<std::string>{"MEMO.KDL", "NEW.KDL"}));
}

// The bits of a converted file: the document's for the others, less the
// umask, less what a replaced file kept from them; the user's read and
// write always, never an execute bit.
TEST(ConvertedFileModeTest, IsNoMoreOpenThanTheDocumentTheUmaskAndTheReplacedFile) {
  struct Case {
    mode_t document;
    mode_t umask;
    int replaced;  // -1: nothing replaced
    mode_t expected;
  };
  for (const Case& c :
       {Case{0600, 022, -1, 0600}, Case{0644, 022, -1, 0644}, Case{0666, 022, -1, 0644}, Case{0666, 002, -1, 0664},
        Case{0640, 002, -1, 0640}, Case{0644, 077, -1, 0600}, Case{0444, 022, -1, 0644}, Case{0400, 022, -1, 0600},
        Case{0755, 022, -1, 0644}, Case{0000, 022, -1, 0600}, Case{0644, 022, 0600, 0600}, Case{0644, 022, 0640, 0640},
        Case{0600, 022, 0666, 0600}, Case{0666, 000, 0604, 0604}, Case{0666, 000, 0777, 0666}}) {
    SCOPED_TRACE(testing::Message() << std::oct << "document " << c.document << ", umask " << c.umask << ", replaced "
                                    << c.replaced);
    auto replaced = static_cast<mode_t>(c.replaced);
    EXPECT_EQ(ConvertedFileMode(c.document, c.umask, c.replaced < 0 ? nullptr : &replaced), c.expected);
  }
}

// Permission bits of a host file.
mode_t ModeOf(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 07777;
}

// Converts a document of the given bits into NAME.KDL through a scratch file.
void ConvertInto(TempDir& dir, mode_t documentMode, std::string_view target) {
  dir.Write("DOC.TXT", "document");
  chmod(dir.Host("DOC.TXT").c_str(), documentMode);
  DosScratch scratch;
  ASSERT_EQ(DosCreateScratch("", scratch), 0);
  EXPECT_EQ(ModeOf(scratch.hostPath), 0600u) << "private while it is written";
  ASSERT_EQ(DosWrite(scratch.handle, "converted", 9), 0);
  ASSERT_EQ(DosClose(scratch.handle), 0);
  int document = -1;
  ASSERT_EQ(DosOpen("DOC.TXT", DosOpenMode::Read, document), 0);
  ASSERT_EQ(DosScratchFollowsFile(scratch, document), 0);
  DosClose(document);
  ASSERT_EQ(DosReplaceWithScratch(scratch, target), 0);
}

// A private document gives a private converted file, also where the
// earlier one was open to all; a link in the converted file's place is
// replaced itself, and the file it led to keeps its bytes and bits.
TEST_F(ScratchTest, TheConvertedFileIsNoMoreOpenThanItsDocument) {
  mode_t mask = umask(022);
  umask(mask);
  ASSERT_EQ(mask & 044, 0u) << "the checks expect a umask that leaves the others' read bits";
  ConvertInto(dir, 0600, "NEW.KDL");
  EXPECT_EQ(ModeOf(dir.Host("NEW.KDL")), 0600u);
  ConvertInto(dir, 0644, "NEW.KDL");
  EXPECT_EQ(ModeOf(dir.Host("NEW.KDL")), 0600u) << "the stricter of the earlier file and the document";
  dir.Write("OPEN.KDL", "earlier");
  chmod(dir.Host("OPEN.KDL").c_str(), 0666);
  ConvertInto(dir, 0600, "OPEN.KDL");
  EXPECT_EQ(ModeOf(dir.Host("OPEN.KDL")), 0600u);
  EXPECT_EQ(dir.Read("OPEN.KDL"), "converted");

  dir.Write("THEIRS", "their file");
  chmod(dir.Host("THEIRS").c_str(), 0666);
  std::filesystem::create_symlink("THEIRS", dir.Host("LINK.KDL"));
  ConvertInto(dir, 0640, "LINK.KDL");
  struct stat st;
  ASSERT_EQ(lstat(dir.Host("LINK.KDL").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode)) << "the link itself was replaced";
  EXPECT_EQ(st.st_mode & 0777, 0640u) << "the bits come from the document, not from the link's target";
  EXPECT_EQ(dir.Read("LINK.KDL"), "converted");
  EXPECT_EQ(dir.Read("THEIRS"), "their file");
  EXPECT_EQ(ModeOf(dir.Host("THEIRS")), 0666u);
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
  EXPECT_TRUE(std::find(names.begin(), names.end(), std::filesystem::path(living.hostPath).filename()) != names.end());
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

// A link in a directory that everyone may write and that is sticky (/tmp)
// is followed only when it is this user's or the directory owner's: root
// does not read /etc/shadow through a link that nobody planted, and nobody
// does not read through root's link in a directory of his either. Elsewhere links are followed.
TEST_F(ScratchTest, AnotherUsersLinkInASharedDirectoryIsNotFollowed) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to own links as another user";
  chmod(dir.path().c_str(), 0755);
  dir.Write("SECRET.TXT", "secret");
  chmod(dir.Host("SECRET.TXT").c_str(), 0600);
  dir.Write("PUBLIC.TXT", "public");
  chmod(dir.Host("PUBLIC.TXT").c_str(), 0644);
  dir.MakeDir("SHARED");
  chmod(dir.Host("SHARED").c_str(), 01777);
  dir.MakeDir("OPEN");
  chmod(dir.Host("OPEN").c_str(), 0777);
  dir.MakeDir("HIS");
  chmod(dir.Host("HIS").c_str(), 01777);
  ASSERT_EQ(chown(dir.Host("HIS").c_str(), kNobody, kNobody), 0);
  auto link = [&](const std::string& target, const char* name, uid_t owner) {
    std::filesystem::create_symlink(dir.Host(target), dir.Host(name));
    ASSERT_EQ(lchown(dir.Host(name).c_str(), owner, owner), 0);
  };
  link("SECRET.TXT", "SHARED/SHADOW.TXT", kNobody);
  link("SECRET.TXT", "SHARED/MINE.TXT", 0);
  link("PUBLIC.TXT", "HIS/ROOTS.TXT", 0);
  link("PUBLIC.TXT", "SHARED/HIS.TXT", kNobody);
  link("SECRET.TXT", "OPEN/SHADOW.TXT", kNobody);
  link("SECRET.TXT", "HIS/SHADOW.TXT", kNobody);
  struct Case {
    const char* path;
    bool refused;
  };
  for (const Case& c : {Case{"SHARED\\SHADOW.TXT", true}, Case{"SHARED\\MINE.TXT", false},
                        Case{"OPEN\\SHADOW.TXT", false}, Case{"HIS\\SHADOW.TXT", false}}) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(DosIsForeignLink(c.path), c.refused);
    for (DosOpenMode mode : {DosOpenMode::Read, DosOpenMode::ReadWrite}) {
      int handle = -1;
      EXPECT_EQ(DosOpen(c.path, mode, handle), c.refused ? 5 : 0);
      if (handle >= 0) DosClose(handle);
    }
  }
  EXPECT_EQ(dir.Read("SECRET.TXT"), "secret");
  AsNobody([] {
    EXPECT_TRUE(DosIsForeignLink("HIS\\ROOTS.TXT"));
    EXPECT_FALSE(DosIsForeignLink("SHARED\\HIS.TXT"));
    EXPECT_EQ(ReadDos("HIS\\ROOTS.TXT"), "ERR5");
    EXPECT_EQ(ReadDos("SHARED\\HIS.TXT"), "public");
  });
}

}  // namespace

/*
 * Runs the DOS file calls against a real temporary directory and checks each outcome twice where
 * it matters: through the DOS layer, and on the host with plain file calls. The fixture fills the
 * directory before each test, so expected listings follow from its setup plus what the test itself
 * adds. Error cases are mostly tables of a DOS path and the error code it must give. Write limits,
 * forced open failures and the hook before an open live outside the fixture and are reset after
 * each test. Tests that change the host's current directory call InitDosFileSystem again, because
 * drives and the current DOS directory are worked out there.
 */
#include "platform/dos/dosfs.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "fs_helpers.h"
#include "headless.h"
#include "platform/base/runtime.h"

namespace {

// Resolves links, so that results can be compared with the link-free host paths the layer returns.
// realpath allocates its result when given a null buffer, hence the free; a path that cannot be
// resolved gives an empty string.
std::string RealPathOf(const std::string& path) {
  char* p = realpath(path.c_str(), nullptr);
  std::string s = p ? p : "";
  std::free(p);
  return s;
}

// A directory with one entry of every kind the layer knows.
class DosFsTest : public testing::Test {
 protected:
  // The names are picked for what they turn into: mixed case, no extension, a stem too long for
  // 8.3, a leading dot. Adding an entry here changes the expected lists of many tests.
  void SetUp() override {
    // A test that blocks on a FIFO fails here instead of hanging.
    alarm(60);
    dir.Write("readme", "read me");
    dir.Write("Zeta.txt", "zeta");
    dir.Write("alpha.txt", "alpha!");
    dir.Write("verylongname.txt", "long");
    dir.Write(".hidden", "h");
    dir.Write("ro.txt", "read only");
    // The missing write permission is what shows up as the read-only attribute 01h.
    chmod(dir.Host("ro.txt").c_str(), 0444);
    dir.Write("sub/inner.txt", "inner");
    dir.MakeDir(".git");
    MakeFifo(dir.Host("pipe"));
    MakeSocket(dir.Host("sock"));
    // The target must not exist: later tests check that neither a create nor a rename through this
    // link brings it into being.
    ASSERT_EQ(symlink("nowhere", dir.Host("dangling").c_str()), 0);
    ASSERT_EQ(symlink("alpha.txt", dir.Host("link.txt").c_str()), 0);
    ASSERT_EQ(symlink("sub", dir.Host("sublink").c_str()), 0);
  }
  // Runs even when an ASSERT left the test early, so a limit, forced failure or hook cannot leak
  // into the next test. The pending alarm is cancelled too, or it would end the process during a
  // later one.
  void TearDown() override {
    alarm(0);
    SetDosWriteLimit(-1);
    FailNextDosOpens(0, 0);
    SetDosBeforeOpenHook(nullptr);
  }

  // Members are built in this order and destroyed in reverse, so the platform is there for the
  // whole life of the directory.
  HeadlessTest platform;
  TempDir dir;
};

TEST_F(DosFsTest, ListingShowsDosNamesAttributesAndOrder) {
  // The attribute is a sum of bits: 01h read-only, 02h hidden, 10h directory, 20h archive. The
  // leading dot makes an entry hidden, so .git is 10h + 02h = 12h and .hidden is 20h + 02h = 22h.
  // A link shows the kind of its target: LINK.TXT is a file, SUBLINK a directory.
  const std::vector<Listed> all = {
      {".", 0x10},        {"..", 0x10},       {"ALPHA.TXT", 0x20},    {"GIT~1", 0x12},
      {"HIDDEN~1", 0x22}, {"LINK.TXT", 0x20}, {"README", 0x20},       {"RO.TXT", 0x21},
      {"SUB", 0x10},      {"SUBLINK", 0x10},  {"VERYLO~1.TXT", 0x20}, {"ZETA.TXT", 0x20},
  };
  // The FIFO, the socket and the broken link are never listed.
  EXPECT_EQ(ListDos("*.*", 0x3F), all);
  // Hidden and directory are the only bits that have to be asked for here, so 12h finds as much as
  // the full mask 3Fh.
  EXPECT_EQ(ListDos("*.*", 0x12), all);

  struct MaskCase {
    uint8_t mask;
    std::vector<std::string> names;
  };
  // The mask adds entries to the plain files and never narrows the list to one kind. Read-only
  // files appear even with mask 0. GIT~1 is in none of these lists because it needs both 02h and
  // 10h, and each mask here has at most one of them.
  const MaskCase cases[] = {
      {0x00, {"ALPHA.TXT", "LINK.TXT", "README", "RO.TXT", "VERYLO~1.TXT", "ZETA.TXT"}},
      {0x04, {"ALPHA.TXT", "LINK.TXT", "README", "RO.TXT", "VERYLO~1.TXT", "ZETA.TXT"}},
      {0x01, {"ALPHA.TXT", "LINK.TXT", "README", "RO.TXT", "VERYLO~1.TXT", "ZETA.TXT"}},
      {0x02, {"ALPHA.TXT", "HIDDEN~1", "LINK.TXT", "README", "RO.TXT", "VERYLO~1.TXT", "ZETA.TXT"}},
      {0x10, {".", "..", "ALPHA.TXT", "LINK.TXT", "README", "RO.TXT", "SUB", "SUBLINK", "VERYLO~1.TXT", "ZETA.TXT"}},
  };
  for (const MaskCase& c : cases) EXPECT_EQ(ListNames("*.*", c.mask), c.names) << int{c.mask};

  // The same names in a second listing, and the sizes of files.
  EXPECT_EQ(ListDos("*.*", 0x12), all);
  DosSearch search;
  ASSERT_EQ(DosFindFirst("ALPHA.TXT", 0, search), 0);
  // The six bytes of "alpha!".
  EXPECT_EQ(search.found.size, 6u);
  // The same search object is started again without being cleaned up first; a directory reports
  // size 0.
  ASSERT_EQ(DosFindFirst("SUB", 0x10, search), 0);
  EXPECT_EQ(search.found.size, 0u);
}

TEST_F(DosFsTest, PatternsSelectEntries) {
  struct Case {
    const char* pattern;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"*.TXT", {"ALPHA.TXT", "LINK.TXT", "RO.TXT", "VERYLO~1.TXT", "ZETA.TXT"}},
      {"*.txt", {"ALPHA.TXT", "LINK.TXT", "RO.TXT", "VERYLO~1.TXT", "ZETA.TXT"}},
      {"R*", {"README"}},
      {"*", {".", "..", "README", "SUB", "SUBLINK"}},
      {"?????.TXT", {"ALPHA.TXT", "LINK.TXT", "RO.TXT", "ZETA.TXT"}},
      {"readme", {"README"}},
      {"sub\\*.*", {".", "..", "INNER.TXT"}},
      {"SUBLINK\\*.*", {".", "..", "INNER.TXT"}},
      {"sub/*.*", {".", "..", "INNER.TXT"}},
  };
  for (const Case& c : cases) EXPECT_EQ(ListNames(c.pattern, 0x10), c.names) << c.pattern;
  // An extension pattern of * also matches an empty extension, so S*.* finds SUB. The socket
  // starts with S too but stays out.
  std::string absolute = DosCurrentDirectory() + "\\S*.*";
  EXPECT_EQ(ListNames(absolute, 0x10), (std::vector<std::string>{"SUB", "SUBLINK"}));
}

TEST_F(DosFsTest, TheRootOfADriveHasNoDots) {
  // Drive A: stands for the host's root directory, so this lists / itself and expects a tmp in it.
  // Dots come first where a listing has them, which is why looking at the first name is enough.
  std::vector<std::string> names = ListNames("A:\\*.*", 0x10);
  ASSERT_FALSE(names.empty());
  EXPECT_NE(names[0], ".");
  EXPECT_NE(names[0], "..");
  EXPECT_NE(std::find(names.begin(), names.end(), "TMP"), names.end());
  EXPECT_EQ(ListNames("a:\\TMP", 0x10), (std::vector<std::string>{"TMP"}));
}

TEST_F(DosFsTest, SearchesThatFindNothing) {
  dir.MakeDir("empty");
  struct Case {
    const char* pattern;
    uint8_t mask;
    int error;
  };
  // The error tells where the search failed. A directory that exists but offers no match gives no
  // more files; EMPTY with mask 0 is such a case, since its dots are directories and are filtered
  // out. A directory part that is missing, is a file, holds a wildcard or climbs above the root
  // gives path not found.
  const Case cases[] = {
      {"*.XYZ", 0x10, kErrNoMoreFiles},        {"EMPTY\\*.*", 0x00, kErrNoMoreFiles},
      {"NOSUCH\\*.*", 0x10, kErrPathNotFound}, {"README\\*.*", 0x10, kErrPathNotFound},
      {"S*\\*.*", 0x10, kErrPathNotFound},     {"B:\\*.*", 0x10, kErrDriveNotReady},
      {"A:\\..\\*.*", 0x10, kErrPathNotFound}, {"SUB\\", 0x10, kErrNoMoreFiles},
  };
  for (const Case& c : cases) {
    DosSearch search;
    ASSERT_EQ(DosFindFirst("*.*", 0x10, search), 0);  // a search full of entries is reused
    EXPECT_EQ(DosFindFirst(c.pattern, c.mask, search), c.error) << c.pattern;
    // A failed search must drop the entries of the one before it, or DosFindNext would go on
    // handing out names from the old directory.
    EXPECT_TRUE(search.entries.empty()) << c.pattern;
    EXPECT_EQ(DosFindNext(search), kErrNoMoreFiles) << c.pattern;
  }
  DosSearch search;
  // With the directory bit set, the same empty directory does have two entries.
  ASSERT_EQ(DosFindFirst("EMPTY\\*.*", 0x10, search), 0);
  EXPECT_EQ(search.found.name, ".");
  ASSERT_EQ(DosFindNext(search), 0);
  EXPECT_EQ(search.found.name, "..");
  EXPECT_EQ(DosFindNext(search), kErrNoMoreFiles);
  // Asking again after the end keeps giving the same error.
  EXPECT_EQ(DosFindNext(search), kErrNoMoreFiles);
}

TEST_F(DosFsTest, NamesAreFoundInAnyCaseAndByAlias) {
  std::string cwd = DosCurrentDirectory();
  std::string lowerCwd = cwd;
  // The cast to unsigned char is needed because tolower is undefined for negative values, which
  // plain char may hold.
  for (char& c : lowerCwd) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  struct Case {
    std::string path;
    const char* content;
  };
  // A path may mix separators, cases, aliases and dots, and each part is looked up by its DOS name
  // or by the host name as written. Content is compared, so finding the wrong file also fails.
  const Case cases[] = {
      {"readme", "read me"},
      {"README", "read me"},
      {"ReadMe", "read me"},
      {".\\README", "read me"},
      {"SUB\\..\\README", "read me"},
      {"sub\\inner.txt", "inner"},
      {"sub/inner.txt", "inner"},
      {"SUBLINK\\INNER.TXT", "inner"},
      {"verylo~1.txt", "long"},
      {"VERYLO~1.TXT", "long"},
      {"verylongname.txt", "long"},  // the host name as written
      {"LINK.TXT", "alpha!"},
      {"hidden~1", "h"},
      {cwd + "\\README", "read me"},
      {lowerCwd + "\\zeta.txt", "zeta"},
      {cwd.substr(2) + "\\SUB\\INNER.TXT", "inner"},  // the root of the current drive
      {"A:README", "read me"},                        // the current directory of drive A
      {"README.", "read me"},                         // a closing dot counts for nothing
      {"SUB.\\INNER.TXT", "inner"},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadDos(c.path), c.content) << c.path;
}

TEST_F(DosFsTest, JapaneseNames) {
  dir.Write("日本語.txt", "j");
  dir.Write("表/x.txt", "hyou");
  // In Shift-JIS the second byte of ビ is 72h, the letter r in ASCII. Upper-casing byte by byte
  // would make it 52h and so another character; only single-byte letters may change case.
  dir.Write("ビル.doc", "biru");
  dir.Write("日本語のファイル.txt", "long j");
  std::vector<std::string> names = ListNames("*.*", 0x10);
  // The long name takes 16 bytes in Shift-JIS. Its alias keeps the first six bytes, which are
  // three whole characters, and ~1 fills it up to eight. 日本語 alone is six bytes and needs no
  // alias.
  for (const char* expected : {"日本語.TXT", "表", "ビル.DOC", "日本語~1.TXT"}) {
    EXPECT_NE(std::find(names.begin(), names.end(), expected), names.end()) << expected;
  }
  EXPECT_EQ(ReadDos(SJ("日本語.txt")), "j");
  EXPECT_EQ(ReadDos(SJ("表\\X.TXT")), "hyou");  // 5Ch as second byte is no separator
  EXPECT_EQ(ReadDos(SJ("ビル.DOC")), "biru");
  EXPECT_EQ(ReadDos(SJ("日本語~1.txt")), "long j");
  EXPECT_EQ(ListNames(SJ("表\\*.*"), 0), (std::vector<std::string>{"X.TXT"}));
}

TEST_F(DosFsTest, OpenFollowsTheAttributeRules) {
  // Root could write to ro.txt; the attribute decides all the same.
  struct Case {
    const char* path;
    DosOpenMode mode;
    int error;
  };
  // A missing last part is file not found, a missing directory before it is path not found.
  // Wildcards follow the mode: opening *.TXT finds no file, while creating A?B is refused as a bad
  // path. PIPE fails differently from pipe because a system entry has no DOS name and answers only
  // to its exact host name.
  const Case cases[] = {
      {"RO.TXT", DosOpenMode::Read, 0},
      {"RO.TXT", DosOpenMode::ReadWrite, kErrAccessDenied},
      {"RO.TXT", DosOpenMode::Create, kErrAccessDenied},
      {"README", DosOpenMode::ReadWrite, 0},
      {"HIDDEN~1", DosOpenMode::ReadWrite, 0},
      {"SUB", DosOpenMode::Read, kErrAccessDenied},
      {"SUB", DosOpenMode::Create, kErrAccessDenied},
      {"SUB\\", DosOpenMode::Read, kErrAccessDenied},
      {".", DosOpenMode::Read, kErrAccessDenied},
      {"A:\\", DosOpenMode::Read, kErrAccessDenied},
      // System entries, reached only by their host names: never opened.
      {"pipe", DosOpenMode::Read, kErrAccessDenied},
      {"pipe", DosOpenMode::ReadWrite, kErrAccessDenied},
      {"pipe", DosOpenMode::Create, kErrAccessDenied},
      {"sock", DosOpenMode::Read, kErrAccessDenied},
      {"dangling", DosOpenMode::Read, kErrAccessDenied},
      {"dangling", DosOpenMode::Create, kErrAccessDenied},
      {"PIPE", DosOpenMode::Read, kErrFileNotFound},
      {"MISSING", DosOpenMode::Read, kErrFileNotFound},
      {"MISSING", DosOpenMode::ReadWrite, kErrFileNotFound},
      {"", DosOpenMode::Read, kErrFileNotFound},
      {"*.TXT", DosOpenMode::Read, kErrFileNotFound},
      {"NODIR\\X.TXT", DosOpenMode::Read, kErrPathNotFound},
      {"NODIR\\X.TXT", DosOpenMode::Create, kErrPathNotFound},
      {"README\\X.TXT", DosOpenMode::Read, kErrPathNotFound},
      {"A?B", DosOpenMode::Create, kErrPathNotFound},
      {"\x85\x40.TXT", DosOpenMode::Create, kErrPathNotFound},
      {"B:X.TXT", DosOpenMode::Read, kErrDriveNotReady},
      {"b:\\X.TXT", DosOpenMode::Create, kErrDriveNotReady},
      {"A:\\..\\X.TXT", DosOpenMode::Read, kErrPathNotFound},
      {"SUB\\...\\README", DosOpenMode::Read, kErrPathNotFound},  // "..." is no way up
  };
  for (const Case& c : cases) {
    // Starts at a value that is neither valid nor -1, so the check below proves that a failed open
    // sets the handle itself.
    int handle = 99;
    EXPECT_EQ(DosOpen(c.path, c.mode, handle), c.error) << c.path << " mode " << static_cast<int>(c.mode);
    if (c.error == 0) {
      // Handles 0 to 4 belong to the standard devices in DOS, so files start at 5.
      EXPECT_GE(handle, 5);
      EXPECT_EQ(DosClose(handle), 0);
    } else {
      EXPECT_EQ(handle, -1);
    }
  }
  // The refused Create on RO.TXT must not have emptied the file before it failed.
  EXPECT_EQ(dir.Read("ro.txt"), "read only");
  // A create through the broken link would have made its target.
  EXPECT_FALSE(dir.Exists("nowhere"));
  struct stat st;
  // lstat looks at the entry itself without opening it; the refused Create must have left the FIFO
  // in place.
  ASSERT_EQ(lstat(dir.Host("pipe").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// Runs between the layer's look at the name and its open. The result of unlink is ignored on
// purpose of use with a new name, where there is nothing to remove yet.
void SwapInFifo(const std::string& hostPath) {
  unlink(hostPath.c_str());
  mkfifo(hostPath.c_str(), 0644);
}

TEST_F(DosFsTest, AFifoSwappedInBeforeTheOpenDoesNotBlock) {
  // The layer has already seen a regular file when the FIFO takes its place, so a check before the
  // open is not enough. A plain open of a FIFO for reading would wait for a writer until the alarm
  // ends the test.
  SetDosBeforeOpenHook(SwapInFifo);
  for (DosOpenMode mode : {DosOpenMode::Read, DosOpenMode::ReadWrite, DosOpenMode::Create}) {
    dir.Write("swap.txt", "x");
    int handle = -1;
    EXPECT_EQ(DosOpen("SWAP.TXT", mode, handle), kErrAccessDenied) << static_cast<int>(mode);
    // Takes the FIFO away, so that the next round starts by writing a regular file again.
    unlink(dir.Host("swap.txt").c_str());
  }
  // A new file: the FIFO takes the name first, and the exclusive create fails.
  int handle = -1;
  EXPECT_EQ(DosOpen("FRESH.TXT", DosOpenMode::Create, handle), kErrAccessDenied);
}

TEST_F(DosFsTest, CreateMakesANameAsWrittenOrEmptiesTheFileFound) {
  int handle = -1;
  ASSERT_EQ(DosOpen("New.Txt", DosOpenMode::Create, handle), 0);
  ASSERT_EQ(DosWrite(handle, "abc", 3), 0);
  ASSERT_EQ(DosClose(handle), 0);
  // The host file keeps the case the caller wrote; only the DOS view below is upper-case.
  EXPECT_EQ(dir.Read("New.Txt"), "abc");
  EXPECT_EQ(ListNames("NEW.*", 0), (std::vector<std::string>{"NEW.TXT"}));

  // An existing file is found by its DOS name and emptied, not doubled.
  ASSERT_EQ(DosOpen("README", DosOpenMode::Create, handle), 0);
  // Closed without a write, so the emptiness checked next comes from the open alone.
  ASSERT_EQ(DosClose(handle), 0);
  EXPECT_EQ(dir.Read("readme"), "");
  EXPECT_FALSE(dir.Exists("README"));

  ASSERT_EQ(DosOpen(SJ("新規.txt"), DosOpenMode::Create, handle), 0);
  ASSERT_EQ(DosClose(handle), 0);
  EXPECT_TRUE(dir.Exists("新規.txt"));
  ASSERT_EQ(DosOpen("sub\\made.txt", DosOpenMode::Create, handle), 0);
  ASSERT_EQ(DosClose(handle), 0);
  EXPECT_TRUE(dir.Exists("sub/made.txt"));
  // A long name is created as written and opened again by it.
  ASSERT_EQ(DosOpen("a long name.text", DosOpenMode::Create, handle), 0);
  ASSERT_EQ(DosWrite(handle, "L", 1), 0);
  ASSERT_EQ(DosClose(handle), 0);
  EXPECT_EQ(ReadDos("a long name.text"), "L");
  // The alias drops the spaces, keeps six letters before ~1 and cuts the extension to three: a
  // long name.text becomes ALONGN~1.TEX.
  EXPECT_EQ(ReadDos("ALONGN~1.TEX"), "L");
}

TEST_F(DosFsTest, ListingsFollowEveryChangeAtOnce) {
  // Changes follow each other faster than the directory's time stamps step.
  std::vector<std::string> expected = ListNames("*.*", 0);
  int handle = -1;
  for (const char* name : {"A1.TXT", "A2.TXT", "A3.TXT"}) {
    ASSERT_EQ(DosOpen(name, DosOpenMode::Create, handle), 0);
    ASSERT_EQ(DosClose(handle), 0);
    expected.insert(expected.begin(), name);
    std::sort(expected.begin(), expected.end());
    // Listing straight after each create catches a remembered listing that is judged fresh by the
    // directory's time stamp alone.
    EXPECT_EQ(ListNames("*.*", 0), expected) << name;
  }
  ASSERT_EQ(DosDelete("A2.TXT"), 0);
  // ALPHA.TXT from the setup matches here as well, but not A?.TXT below, which allows two
  // characters at most.
  EXPECT_EQ(ListNames("A*.TXT", 0), (std::vector<std::string>{"A1.TXT", "A3.TXT", "ALPHA.TXT"}));
  ASSERT_EQ(DosRename("A3.TXT", "A4.TXT"), 0);
  EXPECT_EQ(ListNames("A?.TXT", 0), (std::vector<std::string>{"A1.TXT", "A4.TXT"}));
  // Another program's change right after a listing.
  dir.Write("ext.txt", "e");
  EXPECT_EQ(ListNames("E*.*", 0), (std::vector<std::string>{"EXT.TXT"}));
  EXPECT_EQ(ReadDos("EXT.TXT"), "e");
}

TEST_F(DosFsTest, AnEntryKeepsItsNameWhileOthersComeAndGo) {
  dir.Write("foo.txt", "lower");
  dir.Write("longname_b.txt", "b");
  // These reads matter beyond their checks: they make the layer give out the DOS names while each
  // file still has no rival.
  EXPECT_EQ(ReadDos("FOO.TXT"), "lower");
  EXPECT_EQ(ReadDos("LONGNA~1.TXT"), "b");
  // Both new names sort first and would take the names over in a fresh
  // listing.
  dir.Write("FOO.TXT", "upper");
  dir.Write("longname_a.txt", "a");
  EXPECT_EQ(ReadDos("FOO.TXT"), "lower");
  // The plain name is taken by foo.txt, so the newcomer gets a numbered alias although its host
  // name is already a valid DOS name.
  EXPECT_EQ(ReadDos("FOO~1.TXT"), "upper");
  EXPECT_EQ(ReadDos("LONGNA~1.TXT"), "b");
  EXPECT_EQ(ReadDos("LONGNA~2.TXT"), "a");
  // So does the start directory, whose parent changes all the time.
  std::string cwd = DosCurrentDirectory();
  // Working out the start directory again must lead to the same aliases along its path.
  InitDosFileSystem();
  EXPECT_EQ(DosCurrentDirectory(), cwd);
  // A name that goes is given again.
  ASSERT_EQ(unlink(dir.Host("longname_b.txt").c_str()), 0);
  dir.Write("longname_c.txt", "c");
  // Only the freed number is reused: longname_a.txt still holds ~2, so the new file gets ~1.
  EXPECT_EQ(ReadDos("LONGNA~1.TXT"), "c");
}

TEST_F(DosFsTest, RenameNeverReplacesAnExistingEntry) {
  struct Case {
    const char* from;
    const char* to;
    int error;
  };
  // The target counts as existing if its name leads to any entry, even a broken link or the source
  // itself, which is why a change of case alone is refused. Directories and system entries cannot
  // be the source.
  const Case failures[] = {
      {"ALPHA.TXT", "ZETA.TXT", kErrAccessDenied},
      {"ALPHA.TXT", "zeta.txt", kErrAccessDenied},
      {"alpha.txt", "ALPHA.TXT", kErrAccessDenied},
      {"ALPHA.TXT", "RO.TXT", kErrAccessDenied},
      {"ALPHA.TXT", "SUB", kErrAccessDenied},
      {"ALPHA.TXT", "pipe", kErrAccessDenied},
      {"ALPHA.TXT", "dangling", kErrAccessDenied},
      {"SUB", "SUB2", kErrAccessDenied},
      {"pipe", "PIPE2", kErrAccessDenied},
      {"MISSING", "X.TXT", kErrFileNotFound},
      {"ALPHA.TXT", "NODIR\\X.TXT", kErrPathNotFound},
      {"ALPHA.TXT", "A*.TXT", kErrPathNotFound},
      {"ALPHA.TXT", "B:\\X.TXT", kErrDriveNotReady},
  };
  for (const Case& c : failures) EXPECT_EQ(DosRename(c.from, c.to), c.error) << c.from << " -> " << c.to;
  // A refused rename must leave both source and target with their content.
  EXPECT_EQ(dir.Read("alpha.txt"), "alpha!");
  EXPECT_EQ(dir.Read("Zeta.txt"), "zeta");
  EXPECT_EQ(dir.Read("ro.txt"), "read only");
  EXPECT_FALSE(dir.Exists("nowhere"));

  EXPECT_EQ(DosRename("ALPHA.TXT", "BETA.KDL"), 0);
  EXPECT_TRUE(dir.Exists("BETA.KDL"));
  EXPECT_FALSE(dir.Exists("alpha.txt"));
  EXPECT_EQ(DosRename("RO.TXT", "RO2.TXT"), 0);  // a read-only file may be renamed
  EXPECT_EQ(dir.Read("RO2.TXT"), "read only");
  // A target path with a directory moves the file there, as long as it stays on the drive.
  EXPECT_EQ(DosRename("ZETA.TXT", "SUB\\ZETA.TXT"), 0);
  EXPECT_EQ(dir.Read("sub/ZETA.TXT"), "zeta");
}

TEST_F(DosFsTest, DeleteRemovesFilesOnly) {
  struct Case {
    const char* path;
    int error;
  };
  // The entries are tried in order on one directory; the two deletes that succeed come last, so
  // the failures before them see it complete.
  const Case cases[] = {
      {"RO.TXT", kErrAccessDenied},
      {"SUB", kErrAccessDenied},
      {"pipe", kErrAccessDenied},
      {"MISSING", kErrFileNotFound},
      {"*.TXT", kErrFileNotFound},
      {"NODIR\\X", kErrPathNotFound},
      {"B:\\X", kErrDriveNotReady},
      {"readme", 0},
      {"LINK.TXT", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(DosDelete(c.path), c.error) << c.path;
  EXPECT_TRUE(dir.Exists("ro.txt"));
  EXPECT_TRUE(dir.Exists("sub"));
  EXPECT_FALSE(dir.Exists("readme"));
  struct stat st;
  // lstat does not follow links, so its failure shows that the link itself is gone.
  EXPECT_NE(lstat(dir.Host("link.txt").c_str(), &st), 0);
  EXPECT_EQ(dir.Read("alpha.txt"), "alpha!");  // the link went, not its target
  EXPECT_EQ(lstat(dir.Host("pipe").c_str(), &st), 0);
}

TEST_F(DosFsTest, HandlesReadWriteAndSize) {
  int first = -1;
  ASSERT_EQ(DosOpen("DATA.BIN", DosOpenMode::Create, first), 0);
  EXPECT_GE(first, 5);
  EXPECT_LT(first, 256);
  ASSERT_EQ(DosWrite(first, "hello world", 11), 0);
  uint64_t size = 0;
  ASSERT_EQ(DosFileSize(first, size), 0);
  EXPECT_EQ(size, 11u);
  int second = -1;
  // The first handle is still open: written data must be visible through another handle at once,
  // and each handle has its own position.
  ASSERT_EQ(DosOpen("DATA.BIN", DosOpenMode::Read, second), 0);
  EXPECT_NE(second, first);
  char buf[32];
  size_t got = 0;
  ASSERT_EQ(DosRead(second, buf, 5, got), 0);
  EXPECT_EQ(std::string(buf, got), "hello");
  // Asking for 32 bytes with 6 left succeeds and returns 6. At the end of the file a read also
  // succeeds, with a count of 0, so callers must look at the count and not wait for an error.
  ASSERT_EQ(DosRead(second, buf, sizeof buf, got), 0);
  EXPECT_EQ(std::string(buf, got), " world");
  ASSERT_EQ(DosRead(second, buf, sizeof buf, got), 0);
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(DosWrite(second, "x", 1), kErrAccessDenied);
  ASSERT_EQ(DosClose(first), 0);
  ASSERT_EQ(DosClose(second), 0);
  int again = -1;
  ASSERT_EQ(DosOpen("DATA.BIN", DosOpenMode::ReadWrite, again), 0);
  EXPECT_EQ(again, first);  // the lowest free handle is given again
  ASSERT_EQ(DosClose(again), 0);

  // Covers the value a failed open leaves, handles below the first file handle, one that was
  // closed, and one beyond the range handed out.
  for (int bad : {-1, 0, 4, first, 1000}) {
    EXPECT_EQ(DosRead(bad, buf, 1, got), kErrInvalidHandle) << bad;
    EXPECT_EQ(DosWrite(bad, "x", 1), kErrInvalidHandle) << bad;
    EXPECT_EQ(DosFileSize(bad, size), kErrInvalidHandle) << bad;
    EXPECT_EQ(DosClose(bad), kErrInvalidHandle) << bad;
  }
}

TEST_F(DosFsTest, WritesPastTheLimitFailWith101) {
  int handle = -1;
  ASSERT_EQ(DosOpen("OUT.TXT", DosOpenMode::Create, handle), 0);
  // The limit counts down over successive writes: six bytes fit, then four of the next six, then
  // none. A short write is reported as an error although part of it reached the file. -1 lifts the
  // limit.
  SetDosWriteLimit(10);
  EXPECT_EQ(DosWrite(handle, "aaaaaa", 6), 0);
  EXPECT_EQ(DosWrite(handle, "bbbbbb", 6), kErrDiskWrite);
  EXPECT_EQ(DosWrite(handle, "c", 1), kErrDiskWrite);
  SetDosWriteLimit(-1);
  EXPECT_EQ(DosWrite(handle, "d", 1), 0);
  ASSERT_EQ(DosClose(handle), 0);
  EXPECT_EQ(dir.Read("OUT.TXT"), "aaaaaabbbbd");  // the disk took what fitted
}

TEST_F(DosFsTest, AFileTooLargeForTheHostFailsWith101) {
  struct rlimit old;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  // Passing the size limit raises SIGXFSZ, which ends the process by default. Ignored, it lets the
  // host's write fail with an error that the layer can translate.
  signal(SIGXFSZ, SIG_IGN);
  int handle = -1;
  ASSERT_EQ(DosOpen("BIG.TXT", DosOpenMode::Create, handle), 0);
  // Only the soft limit is lowered. The hard limit stays, since a process without privileges could
  // not raise it again.
  struct rlimit small = {100, old.rlim_max};
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  std::string block(200, 'x');
  // The block is twice the limit, so at most half of it can be written. The error is kept and
  // checked only after the old limit and signal handling are back, so that a failure message is
  // not written under them.
  int err = DosWrite(handle, block.data(), block.size());
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, SIG_DFL);
  EXPECT_EQ(err, kErrDiskWrite);
  DosClose(handle);
}

TEST_F(DosFsTest, OpensFailOnRequest) {
  // The count goes down with each open of either mode; the third open goes through. A create that
  // fails this way must not leave a file behind.
  FailNextDosOpens(2, kErrTooManyOpenFiles);
  int handle = -1;
  EXPECT_EQ(DosOpen("README", DosOpenMode::Read, handle), kErrTooManyOpenFiles);
  EXPECT_EQ(DosOpen("NEW.TXT", DosOpenMode::Create, handle), kErrTooManyOpenFiles);
  EXPECT_FALSE(dir.Exists("NEW.TXT"));
  ASSERT_EQ(DosOpen("README", DosOpenMode::Read, handle), 0);
  DosClose(handle);
}

TEST_F(DosFsTest, NothingLeaksOverManyOpens) {
  size_t before = OpenDescriptorCount();
  // Far more rounds than there are handles, so a handle that is not given back also shows up as a
  // failed open.
  for (int i = 0; i < 10000; ++i) {
    int handle = -1;
    ASSERT_EQ(DosOpen("README", DosOpenMode::Read, handle), 0);
    char c;
    size_t got = 0;
    ASSERT_EQ(DosRead(handle, &c, 1, got), 0);
    ASSERT_EQ(DosClose(handle), 0);
  }
  // The error paths and a search left unfinished must not keep a descriptor either.
  for (int i = 0; i < 500; ++i) {
    int handle = -1;
    ASSERT_NE(DosOpen("pipe", DosOpenMode::Read, handle), 0);
    ASSERT_NE(DosOpen("RO.TXT", DosOpenMode::ReadWrite, handle), 0);
    ASSERT_NE(DosOpen("MISSING", DosOpenMode::Read, handle), 0);
    DosSearch search;
    ASSERT_EQ(DosFindFirst("*.*", 0x10, search), 0);
  }
  EXPECT_EQ(OpenDescriptorCount(), before);
}

TEST_F(DosFsTest, TooManyOpenFilesIsReported) {
  std::vector<int> handles;
  int err = 0;
  // The bound only stops the loop if the error never comes. With handles from 5 to 255 there is
  // room for at most 251 open files.
  for (int i = 0; i < 1000 && err == 0; ++i) {
    int handle = -1;
    err = DosOpen("README", DosOpenMode::Read, handle);
    if (err == 0) handles.push_back(handle);
  }
  EXPECT_EQ(err, kErrTooManyOpenFiles);
  for (int h : handles) {
    EXPECT_LT(h, 256);
    DosClose(h);
  }
}

TEST_F(DosFsTest, CurrentDirectoryAndPathTranslation) {
  std::string cwd = DosCurrentDirectory();
  // The layer reports the directory with links resolved, so the expected host paths are built on
  // the resolved form.
  std::string real = RealPathOf(dir.path());
  // Expects the temporary directory to lie below /tmp.
  EXPECT_EQ(cwd.substr(0, 7), "A:\\TMP\\");
  std::string host;
  ASSERT_TRUE(HostPathOfDos(cwd, host));
  EXPECT_EQ(host, real);
  std::string dos;
  ASSERT_TRUE(DosPathOfHost(dir.path(), dos));
  EXPECT_EQ(dos, cwd);

  struct HostCase {
    std::string dos;
    std::string host;  // empty: false
  };
  // Parts that exist come back in their host spelling, as ZETA.TXT does as Zeta.txt; parts that do
  // not exist keep the spelling given, so a path for a new file can be translated too.
  const HostCase hostCases[] = {
      {"A:\\", "/"},
      {"a:\\tmp", "/tmp"},
      {"", real},
      {"SUB", real + "/sub"},
      {"sub\\inner.txt", real + "/sub/inner.txt"},
      {"VERYLO~1.TXT", real + "/verylongname.txt"},
      {"NEWDIR\\New.txt", real + "/NEWDIR/New.txt"},
      {"SUB\\..\\ZETA.TXT", real + "/Zeta.txt"},
      {SJ("新規\\表.txt"), real + "/新規/表.txt"},
      {"B:\\X", ""},
      {"A:\\..", ""},
      {"\x85\x40", ""},
  };
  for (const HostCase& c : hostCases) {
    std::string h;
    EXPECT_EQ(HostPathOfDos(c.dos, h), !c.host.empty()) << U8(c.dos);
    if (!c.host.empty()) {
      EXPECT_EQ(h, c.host) << U8(c.dos);
    }
  }

  struct DosCase {
    std::string host;
    std::string dos;  // empty: false
  };
  // The way back needs an entry that exists and has a DOS name, so system entries and missing
  // paths fail. A closing slash is dropped except at the root.
  const DosCase dosCases[] = {
      {"/", "A:\\"},
      {real + "/verylongname.txt", cwd + "\\VERYLO~1.TXT"},
      {real + "/sub/", cwd + "\\SUB"},
      {real + "/sublink", cwd + "\\SUB"},  // links are followed
      {real + "/.git", cwd + "\\GIT~1"},
      {real + "/pipe", ""},
      {real + "/dangling", ""},
      {"/no/such/dir", ""},
  };
  for (const DosCase& c : dosCases) {
    std::string d;
    EXPECT_EQ(DosPathOfHost(c.host, d), !c.dos.empty()) << c.host;
    if (!c.dos.empty()) {
      EXPECT_EQ(d, c.dos) << c.host;
    }
  }

  // InitDosFileSystem takes the process's current directory as its start, so it has to follow each
  // chdir. The last pair puts the fixture's directory back.
  ASSERT_EQ(chdir("/"), 0);
  InitDosFileSystem();
  EXPECT_EQ(DosCurrentDirectory(), "A:\\");
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  InitDosFileSystem();
  EXPECT_EQ(DosCurrentDirectory(), cwd);
}

// Makes directories below the current one so that the DOS form of the
// deepest is exactly length bytes long, and returns its host path.
std::string MakeDirectoryOfDosLength(const std::string& base, size_t baseLength, size_t length) {
  std::string path = base;
  size_t left = length - baseLength;
  while (left > 9) {
    // With 10 bytes left, a part of 8 would leave 1, just a separator and an empty last name. A
    // part of 7 leaves 2 instead: a separator and one letter.
    size_t part = left - 9 == 1 ? 7 : 8;
    path += "/" + std::string(part, 'd');
    left -= part + 1;
  }
  path += "/" + std::string(left - 1, 'e');
  std::string command = "mkdir -p '" + path + "'";
  EXPECT_EQ(std::system(command.c_str()), 0);
  return path;
}

TEST_F(DosFsTest, ALongStartDirectoryGetsDriveC) {
  std::string cwd = DosCurrentDirectory();
  std::string real = RealPathOf(dir.path());
  // With its closing "\", a directory of 63 bytes just fits.
  std::string fits = MakeDirectoryOfDosLength(dir.path() + "/fits", cwd.size() + 5, 63);
  ASSERT_EQ(chdir(fits.c_str()), 0);
  InitDosFileSystem();
  EXPECT_EQ(DosCurrentDirectory().size(), 63u);
  EXPECT_EQ(DosCurrentDirectory().substr(0, 2), "A:");

  // One byte more than before: 64 and the closing separator make 65, which no longer fits, so the
  // start directory becomes the root of C:.
  std::string deep = MakeDirectoryOfDosLength(dir.path() + "/long", cwd.size() + 5, 64);
  ASSERT_EQ(chdir(deep.c_str()), 0);
  InitDosFileSystem();
  EXPECT_EQ(DosCurrentDirectory(), "C:\\");
  // Write takes a path relative to the fixture's directory, so that directory and the slash after
  // it are cut off.
  dir.Write(deep.substr(dir.path().size() + 1) + "/x.txt", "in c");
  dir.MakeDir(deep.substr(dir.path().size() + 1) + "/sub");
  EXPECT_EQ(ReadDos("X.TXT"), "in c");
  EXPECT_EQ(ReadDos("C:\\x.txt"), "in c");
  EXPECT_EQ(ReadDos("\\X.TXT"), "in c");
  // The root of C: has no dots, as on A:, although on the host it is an ordinary directory with a
  // parent; its subdirectory does have them.
  EXPECT_EQ(ListNames("C:\\*.*", 0x10), (std::vector<std::string>{"SUB", "X.TXT"}));
  EXPECT_EQ(ListNames("C:\\SUB\\*.*", 0x10), (std::vector<std::string>{".", ".."}));
  std::string h;
  EXPECT_FALSE(HostPathOfDos("C:\\..", h));
  // The selector goes up from C:\ to the directory above the start.
  std::string above;
  ASSERT_TRUE(DosParentOfDriveRoot("C:\\", above));
  // The directory above may be given on either kind of drive, so it is translated back and
  // compared as a host path.
  ASSERT_TRUE(HostPathOfDos(above, h));
  EXPECT_EQ(h, RealPathOf(deep.substr(0, deep.rfind('/'))));
  EXPECT_FALSE(DosParentOfDriveRoot("C:\\SUB\\", above));
  std::string d;
  // The same directory also lies below A:, but a path that long would not fit, so C: is used for
  // it and what is below. Directories outside it stay on A:.
  ASSERT_TRUE(DosPathOfHost(deep, d));
  EXPECT_EQ(d, "C:\\");
  ASSERT_TRUE(DosPathOfHost(deep + "/sub", d));
  EXPECT_EQ(d, "C:\\SUB");
  ASSERT_TRUE(DosPathOfHost(real, d));
  EXPECT_EQ(d, cwd);
  // Drive A: is still there, and a rename does not move between drives.
  EXPECT_EQ(ReadDos(cwd + "\\README"), "read me");
  // Both names lie in one host directory tree, where a rename would work; the differing drives
  // alone decide. The file must still be there afterwards.
  EXPECT_EQ(DosRename("C:\\X.TXT", cwd + "\\X.TXT"), kErrNotSameDevice);
  EXPECT_EQ(ReadDos("X.TXT"), "in c");
  // Leaves the deep directory before the fixture goes away, and makes the layer start from the
  // usual one again.
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  InitDosFileSystem();
}

}  // namespace

// Opening files, the text-file conventions as documents are read, the
// existence test, extensions, and DOS paths with two-byte characters.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "headless.h"
#include "platform/dos/fileutil.h"
#include "text/pathtext.h"

namespace {

// Checks file opening, line reading and writing, the existence test, name changes and path
// splitting. Tests that touch files use this fixture: they put bytes down through dir, then open
// the same bare name through the calls under test, and read output back through dir. The name and
// path functions need no files and run from tables without it. platform is declared before dir, so
// it is set up first and torn down last.
struct FileTest : ::testing::Test {
  HeadlessTest platform;
  TempDir dir;
};

// The end is tested before each read, so an empty file gives no lines and a last line without a
// line end still counts. A failed open is recorded as a test failure, because the empty list
// returned would otherwise look like an empty file.
std::vector<std::string> ReadAllLines(std::string_view name) {
  TextFile file;
  std::vector<std::string> lines;
  if (!OpenTextFile(file, name, 0)) {
    ADD_FAILURE() << "cannot open " << name;
    return lines;
  }
  std::string line;
  while (!TextAtEnd(file)) {
    ReadTextLine(file, line);
    lines.push_back(line);
  }
  CloseTextFile(file);
  return lines;
}

TEST(ChangeExtensionTest, ReplacesOrAddsAtMostThreeBytes) {
  struct Case {
    const char* name;
    const char* extension;
    const char* expected;
  };
  // The first dot decides, so A.B.C becomes A.KDL and .PROFILE has an empty stem. An empty
  // extension still leaves the dot.
  const Case cases[] = {
      {"FOO.TXT", "KDL", "FOO.KDL"}, {"README", "KDL", "README.KDL"}, {"FOO.TXT", "ABCDE", "FOO.ABC"},
      {"FOO.TXT", "", "FOO."},       {"A.B.C", "KDL", "A.KDL"},       {".PROFILE", "KDL", ".KDL"},
      {"", "KDL", ".KDL"},           {"X.", "DOC", "X.DOC"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ChangeExtension(c.name, c.extension), c.expected) << c.name << " + " << c.extension;
  }
}

TEST(ChangeExtensionTest, KeepsTwoByteNames) { EXPECT_EQ(ChangeExtension(SJ("資料.TXT"), "KDL"), SJ("資料.KDL")); }

// The converted file's host name: the same first-dot rule on the document's
// host name, in the case of the name's own letters.
TEST(ConvertedHostNameTest, KeepsTheHostNameAndItsCase) {
  struct Case {
    const char* host;
    const char* expected;
  };
  // Letters in the old extension set the case: letter.TXT gives letter.KDL. Without any, the stem
  // does: draft.1 gives draft.kdl. With no letters at all it is capitals. Unlike in
  // ChangeExtension, a leading dot belongs to the stem.
  const Case cases[] = {
      {"report-2024-draft.txt", "report-2024-draft.kdl"},
      {"REPORT.TXT", "REPORT.KDL"},
      {"MEMO", "MEMO.KDL"},
      {"memo", "memo.kdl"},
      {"Notes.Txt", "Notes.KDL"},
      {"letter.TXT", "letter.KDL"},
      {"archive.tar.txt", "archive.kdl"},
      {"KUDELJR.$$$", "KUDELJR.KDL"},
      {"draft.1", "draft.kdl"},
      {".profile", ".profile.kdl"},
      {".notes.txt", ".notes.kdl"},
      {"議事録.txt", "議事録.kdl"},
      {"議事録", "議事録.KDL"},
      {"会議 メモ 2024.md", "会議 メモ 2024.kdl"},
  };
  for (const Case& c : cases) EXPECT_EQ(ConvertedHostName(c.host, "KDL"), c.expected) << c.host;
}

TEST_F(FileTest, TextLinesFollowTheConventions) {
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> lines;
  };
  // Longer than the 255 bytes a line keeps; the other 45 are dropped and do not become a line of
  // their own.
  const std::string x300(300, 'x');
  const std::string lf300 = [] {
    std::string s;
    while (s.size() < 300) s += "ab\n";
    return s;
  }();
  std::vector<std::string> lfLines(100, "ab");
  // The hundredth LF has already ended its line, so the CR after it ends an empty one before
  // "end".
  lfLines.insert(lfLines.end(), {"", "end"});
  // The NUL case gives its lengths, 5 and 3, because a string built from the bare literal would
  // stop at the NUL.
  const Case cases[] = {
      {"CR", "one\rtwo\r", {"one", "two"}},
      {"CR LF", "one\r\ntwo\r\n", {"one", "two"}},
      {"lone LF ends a line", "one\ntwo\r\nthree", {"one", "two", "three"}},
      {"LF CR: two line ends", "one\n\rtwo", {"one", "", "two"}},
      {"empty lines", "\r\n\r\nx\r\n", {"", "", "x"}},
      {"last line without CR", "one\r\nlast", {"one", "last"}},
      {"Ctrl-Z ends the file", "one\r\ntw\x1Ao\r\nthree\r\n", {"one", "tw"}},
      {"Ctrl-Z at the start", "\x1Aone\r\n", {}},
      {"empty file", "", {}},
      {"a line keeps 255 bytes", x300 + "\r\nnext\r\n", {std::string(255, 'x'), "next"}},
      {"LF-only text", lf300 + "\rend", lfLines},
      {"NUL bytes stay", std::string("a\0b\r\n", 5), {std::string("a\0b", 3)}},
  };
  for (const Case& c : cases) {
    dir.Write("T.TXT", c.bytes);
    EXPECT_EQ(ReadAllLines("T.TXT"), c.lines) << c.what;
  }
}

TEST_F(FileTest, CreateWritesLinesWithCrLfAndEmptiesAnOldFile) {
  // These 25 bytes outnumber the 9 written below, so a file that was not emptied would show a
  // tail.
  dir.Write("OUT.TXT", "old contents that must go");
  TextFile file;
  ASSERT_TRUE(OpenTextFile(file, "OUT.TXT", 1));
  EXPECT_EQ(WriteTextLine(file, "one"), 0);
  EXPECT_EQ(WriteTextLine(file, SJ("二")), 0);
  EXPECT_EQ(CloseTextFile(file), 0);
  EXPECT_EQ(dir.Read("OUT.TXT"), "one\r\n" + SJ("二") + "\r\n");
}

TEST_F(FileTest, FailedOpensReportFalse) {
  dir.MakeDir("SUB");
  TextFile text;
  EXPECT_FALSE(OpenTextFile(text, "MISSING.TXT", 0));
  EXPECT_FALSE(IsTextOpen(text));
  // Mode 1 makes a file but not the directory it would lie in.
  EXPECT_FALSE(OpenTextFile(text, "NODIR\\NEW.TXT", 1));
  EXPECT_FALSE(OpenTextFile(text, "SUB", 0));
  dir.Write("A.TXT", "a\r\n");
  EXPECT_FALSE(OpenTextFile(text, "A.TXT", 2)) << "only modes 0 and 1 exist";
  // A failed open leaves nothing behind: the next one works.
  EXPECT_TRUE(OpenTextFile(text, "A.TXT", 0));
  CloseTextFile(text);
}

TEST_F(FileTest, ReadOnlyFilesOpenForReadingButNotReadWrite) {
  dir.Write("RO.TXT", "text\r\n");
  chmod(dir.Host("RO.TXT").c_str(), 0444);
  dir.Write("RW.TXT", "text\r\n");
  dir.MakeDir("SUB");

  TextFile text;
  EXPECT_TRUE(OpenTextFile(text, "RO.TXT", 0));
  CloseTextFile(text);
  DataFile data;
  // Root passes the system's permission checks, so in a run as root this refusal has to come from
  // the file's mode bits.
  EXPECT_FALSE(OpenDataFile(data, "RO.TXT"));
  EXPECT_TRUE(OpenDataFile(data, "RW.TXT"));
  CloseDataFile(data);

  EXPECT_TRUE(FileExists("RW.TXT"));
  EXPECT_TRUE(FileExists("rw.txt")) << "names are found in any case";
  // False does not mean that the name is free: a read-only file and a directory give it too.
  EXPECT_FALSE(FileExists("RO.TXT"));
  EXPECT_FALSE(FileExists("SUB"));
  EXPECT_FALSE(FileExists("MISSING.TXT"));
}

TEST_F(FileTest, FileExistsLeavesNoFileOpen) {
  dir.Write("RW.TXT", "x");
  // One descriptor leaked per call would exceed a common limit of 1024 long before the end.
  for (int i = 0; i < 5000; ++i) {
    ASSERT_TRUE(FileExists("RW.TXT")) << "call " << i;
  }
}

TEST(PathTextTest, SeparatorsAreSingleByteCharactersOnly) {
  // "ソ" and "表" end in the byte 5Ch.
  const std::string so = SJ("ソ");
  const std::string hyo = SJ("表");
  struct Case {
    std::string path;
    bool endsInSeparator;
    size_t lastSeparatorEnd;
  };
  // The offset is just past the last separator, or 0 without one. "A:\" and ソ make 5 bytes ending
  // in 5Ch, yet the answer stays 3; a real separator after them gives 6.
  const Case cases[] = {
      {"A:\\", true, 3}, {"A:\\DOCS\\", true, 8}, {"A:\\DOCS", false, 3},        {"", false, 0},
      {"SUB", false, 0}, {"A:\\" + so, false, 3}, {"A:\\" + so + "\\", true, 6}, {"A:\\" + hyo + "\\X", false, 6},
      {"\\", true, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EndsInSeparator(c.path), c.endsInSeparator) << U8(c.path);
    EXPECT_EQ(LastSeparatorEnd(c.path), c.lastSeparatorEnd) << U8(c.path);
  }
}

}  // namespace

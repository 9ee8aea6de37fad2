// Which files the selector offers, and in which order.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "documents/listing.h"
#include "headless.h"
#include "platform/dos/dosfs.h"
#include "platform/dos/fileutil.h"
#include "ui/state.h"

namespace {

// Every test here starts from its own temporary directory, which is also the DOS current
// directory: files written through dir are opened by bare names such as T.TXT. List and ListHere
// run the real listing and hand back what it left in the global FileList, so a test may still read
// FileList directly afterwards.
struct ListingTest : ::testing::Test {
  HeadlessTest platform;
  TempDir dir;

  // The listed display names, without their padding.
  std::vector<std::string> List(std::string_view directory) {
    // The result is the number of entries. They sit in FileList from index 1, because slot 0 is
    // reserved for the marker checked below.
    int16_t count = ListDirectory(directory, "*.*");
    std::vector<std::string> names;
    for (int i = 1; i <= count; ++i) {
      // The padded width is checked before the blanks are cut off, since nothing later could show
      // a wrong width.
      EXPECT_EQ(FileList[i].size(), kDisplayNameSize) << FileList[i];
      std::string name = FileList[i];
      while (!name.empty() && name.back() == ' ') name.pop_back();
      // FileList holds Shift-JIS; the expected names in the tests are UTF-8 literals.
      names.push_back(U8(name));
    }
    EXPECT_EQ(FileList[0], kNoNameMarker);
    return names;
  }
  // Goes through the same path building as the other tests, so the directory reaches ListDirectory
  // in DOS form with its drive.
  std::vector<std::string> ListHere() { return List(DocumentDirOf(DosCurrentDirectory())); }
};

TEST_F(ListingTest, FirstLineAndFirstBytesDecideWhetherAFileLooksLikeText) {
  struct Case {
    const char* what;
    std::string bytes;
    bool text;
  };
  // Two sets of rules meet in this table. The first line is judged strictly, so ESC or F8h as a
  // character rejects the file, while later bytes are rejected for less: 01h passes there, but NUL
  // and FDh do not. A first line of exactly one byte hands the strict check to the second line,
  // whereas an empty one does not. Only the first 255 bytes of a line count: with 255 letters in
  // front, the 01h at offset 255 goes unseen.
  const Case cases[] = {
      {"plain text", "Hello\r\nworld\r\n", true},
      {"Shift-JIS", SJ("名古屋の文書です。\r\n"), true},
      {"second bytes F8h-FCh", SJ("日曜日、\r\n"), true},
      {"F8h as a single byte after a character", SJ("日") + "\xF8\r\n", false},
      {"TAB and form feed", "a\tb\fc\r\n", true},
      {"format controls 09h-0Fh", "\x09\x0A\x0B\x0C\x0E\x0F\r\n", true},
      {"DEL and bytes up to F7h", "\x7F\x80\xA0\xF7\r\n", true},
      {"empty file", "", true},
      {"empty first line", "\r\n\x01\x02\r\n", true},
      {"NUL", std::string("ab\0cd\r\n", 7), false},
      {"ESC", "ab\x1B[31m\r\n", false},
      {"BEL", "\x07\r\n", false},
      {"10h", "\x10\r\n", false},
      {"1Fh", "x\x1F\r\n", false},
      {"F8h", "\xF8\r\n", false},
      {"FFh", "abc\xFF\r\n", false},
      {"control bytes behind the first line", "fine\r\n\x01\x02\x1B\r\n", true},
      {"NUL behind the first line", std::string("fine\r\n\x00\x01\x02", 9), false},
      {"FDh-FFh behind the first line", "fine\nab\xFD\n", false},
      {"LF line ends", "one\ntwo\n", true},
      {"UTF-8, a character outside Shift-JIS as 〓", "名古屋😀の文書\n", true},
      {"UTF-8 whose Shift-JIS form has a lead byte above F7h", "ⅰ\n", false},
      {"a Ctrl-Z at the end", "abc\r\n\x1A", true},
      {"a Ctrl-Z with bytes behind it",
       "abc\r\n\x1A"
       "def",
       false},
      {"a PNG", std::string("\x89PNG\r\n\x1A\n\x00\x00\x00\rIHDR", 16), false},
      {"a PDF", std::string("%PDF-1.7\n%\xE2\xE3\xCF\xD3\n1 0 obj\nstream\n\x78\x9C\x00\x01", 34), false},
      {"a long file without a line end", std::string(100000, 'a'), true},
      {"a byte behind 255 is not looked at", std::string(255, 'a') + "\x01\r\n", true},
      {"one byte, then the second line counts", "a\r\n\x01\r\n", false},
      {"one byte, good second line", "a\r\nbc\r\n", true},
  };
  // Each round rewrites the same T.TXT, so the file is closed before the next round writes it.
  for (const Case& c : cases) {
    dir.Write("T.TXT", c.bytes);
    TextFile file;
    ASSERT_TRUE(OpenTextFile(file, "T.TXT", 0)) << c.what;
    EXPECT_EQ(LooksLikeText(file), c.text) << c.what;
    CloseTextFile(file);
  }
}

TEST_F(ListingTest, ListsTextFilesAndDirectoriesSortedWithTheParentFirst) {
  dir.Write("notes.txt", "text\r\n");
  dir.Write("README", "text\r\n");
  dir.Write("Zeta.DOC", "text\r\n");
  dir.Write("binary.dat", std::string("\x00\x01\x02\x03", 4));
  dir.Write("escape.txt", "\x1B[2J\r\n");
  dir.Write("high.txt", "\xFF\xFD\r\n");  // (FE FF would be UTF-16's byte order mark, FD FE EUC-JP)
  // The contents would pass as text, so only the extension can keep these five out.
  for (const char* skipped : {"TOOL.EXE", "CMD.COM", "MOUSE.DRV", "OLD.ARC", "PACK.LZH"}) {
    dir.Write(skipped, "looks like text\r\n");
  }
  dir.Write(".hidden", "text\r\n");
  dir.Write("locked.txt", "text\r\n");
  // Mode 0444 leaves the file readable but not writable, and LOCKED.TXT is still missing from the
  // expected list: being readable is not enough.
  chmod(dir.Host("locked.txt").c_str(), 0444);
  dir.MakeDir("sub");
  dir.MakeDir(".git");
  dir.Write("sub/inner.txt", "text\r\n");
  EXPECT_EQ(ListHere(), (std::vector<std::string>{"..\\", "NOTES.TXT", "README", "SUB\\", "ZETA.DOC"}));
}

TEST_F(ListingTest, LongAndJapaneseNamesAppearInDosForm) {
  dir.Write("a long file name.txt", "text\r\n");
  dir.Write("資料.txt", SJ("本文\r\n"));
  // A name with characters that have no Shift-JIS form gets an alias too.
  dir.Write("\xF0\x9F\x98\x80.txt", "text\r\n");
  std::vector<std::string> names = ListHere();
  // The parent and three files. The loop below indexes FileList up to 4, so a wrong count has to
  // end the test here.
  ASSERT_EQ(names.size(), 4u) << ::testing::PrintToString(names);
  EXPECT_EQ(names[0], "..\\");
  EXPECT_NE(std::find(names.begin(), names.end(), "資料.TXT"), names.end()) << ::testing::PrintToString(names);
  // Twelve bytes for a name of eight, a dot and three, and one more for a directory's separator.
  for (const std::string& name : names) EXPECT_LE(name.size(), 13u) << name;
  // Every listed name opens.
  for (int i = 2; i <= 4; ++i) {
    // The name stays in Shift-JIS, as OpenTextFile is given it elsewhere. Cutting at the first
    // blank cannot split a character, because 20h is never a Shift-JIS second byte.
    std::string name = FileList[i].substr(0, FileList[i].find(' '));
    TextFile file;
    EXPECT_TRUE(OpenTextFile(file, name, 0)) << U8(name);
    CloseTextFile(file);
  }
}

TEST_F(ListingTest, DevicesAndFifosAreNeverOpened) {
  dir.Write("A.TXT", "text\r\n");
  ASSERT_EQ(mkfifo(dir.Host("PIPE.TXT").c_str(), 0644), 0);
  // Opening the FIFO for reading would block until a writer comes: the
  // listing must pass it by.
  EXPECT_EQ(ListHere(), (std::vector<std::string>{"..\\", "A.TXT"}));
}

TEST_F(ListingTest, AFileThatCannotBeReadIsLeftOut) {
  dir.Write("A.TXT", "text\r\n");
  // Opens for reading, but every read of it fails.
  ASSERT_EQ(symlink("/proc/self/mem", dir.Host("MEM").c_str()), 0);
  // A.TXT is still there: a failing read drops that one file and does not end the listing.
  EXPECT_EQ(ListHere(), (std::vector<std::string>{"..\\", "A.TXT"}));
}

// Names whose last character has 5Ch as its second byte: that byte is no
// closing separator, in a name as in a directory.
TEST_F(ListingTest, NamesEndingInASecondByte5ChAreListedAndOpened) {
  // In Shift-JIS these end in 83 5C, 95 5C and 97 5C; the last one ends in the same character as
  // the second, after other two-byte characters.
  const char* names[] = {"ソ", "表", "予", "時刻表"};
  for (const char* name : names) dir.Write(name, std::string("text of ") + name + "\r\n");
  std::vector<std::string> listed = ListHere();
  for (const char* name : names) {
    EXPECT_NE(std::find(listed.begin(), listed.end(), name), listed.end())
        << name << " in " << ::testing::PrintToString(listed);
    TextFile file;
    ASSERT_TRUE(OpenTextFile(file, SJ(name), 0)) << name;
    std::string line;
    ReadTextLine(file, line);
    EXPECT_EQ(U8(line), std::string("text of ") + name);  // a UTF-8 file is read in its Shift-JIS form
    CloseTextFile(file);
  }
  dir.Write("予定ソ/IN.TXT", "in\r\n");
  // The path now ends in the byte 5Ch without ending in a separator. A test of the last byte alone
  // would take it for closed and look for the wrong directory.
  std::string sub = DocumentDirOf(DosCurrentDirectory()) + SJ("予定ソ");
  EXPECT_EQ(List(sub), (std::vector<std::string>{"..\\", "IN.TXT"}));
  // With a real separator added, the last two bytes are both 5Ch, and the result must not change.
  EXPECT_EQ(List(sub + "\\"), (std::vector<std::string>{"..\\", "IN.TXT"}));
}

TEST_F(ListingTest, StopsAtOneHundredEntries) {
  dir.MakeDir("AAA");
  for (int i = 0; i < 120; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "F%03d.TXT", i);
    dir.Write(name, "text\r\n");
  }
  std::vector<std::string> names = ListHere();
  ASSERT_EQ(names.size(), 100u);
  EXPECT_EQ(names[0], "..\\");
  EXPECT_EQ(names[1], "AAA\\");
  EXPECT_EQ(names[2], "F000.TXT");
  EXPECT_EQ(names[99], "F097.TXT");
}

TEST_F(ListingTest, NothingToListGivesZero) {
  // Zero means that not even the parent entry was listed.
  EXPECT_EQ(ListDirectory("B:\\", "*.*"), 0) << "other drives are not ready";
  EXPECT_EQ(ListDirectory(DocumentDirOf(DosCurrentDirectory()) + "NOSUCH\\", "*.*"), 0);
  // A directory written without its closing "\" is listed all the same.
  dir.Write("sub/IN.TXT", "text\r\n");
  // Written as "sub" on the host and asked for as "SUB": the lookup does not depend on case.
  std::string sub = DocumentDirOf(DosCurrentDirectory()) + "SUB";
  EXPECT_EQ(List(sub), (std::vector<std::string>{"..\\", "IN.TXT"}));
  // The current directory, given as the empty directory.
  EXPECT_EQ(List(""), (std::vector<std::string>{"..\\", "SUB\\"}));
}

// Eight, a dot and three are 12 bytes, and the separator is the 13th; it must not be cut off to
// fit the column.
TEST_F(ListingTest, DirectoryOfTwelveByteNameShowsItsSeparatorInThirteen) {
  dir.MakeDir("LONGNAME.EXT");
  std::vector<std::string> names = ListHere();
  EXPECT_EQ(names, (std::vector<std::string>{"..\\", "LONGNAME.EXT\\"}));
}

}  // namespace

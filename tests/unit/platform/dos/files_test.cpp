#include "platform/dos/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "headless.h"
#include "platform/base/runtime.h"
#include "platform/dos/dosfs.h"

namespace {

class FilesTest : public testing::Test {
 protected:
  void TearDown() override { SetDosWriteLimit(-1); }

  // Every line of a file as the reader gives them, until TextAtEnd.
  std::vector<std::string> ReadLines(const std::string& content) {
    dir.Write("T.TXT", content);
    TextFile file;
    EXPECT_EQ(OpenTextForReading(file, "T.TXT"), 0);
    std::vector<std::string> lines;
    std::string line;
    while (!TextAtEnd(file) && lines.size() < 100000) {
      ReadTextLine(file, line);
      lines.push_back(line);
    }
    // At the end, more reads give empty lines.
    ReadTextLine(file, line);
    EXPECT_EQ(line, "");
    EXPECT_TRUE(TextAtEnd(file));
    EXPECT_EQ(CloseTextFile(file), 0);
    return lines;
  }

  HeadlessTest platform;
  TempDir dir;
};

using Lines = std::vector<std::string>;

TEST_F(FilesTest, TextLinesFollowTheConventions) {
  struct Case {
    const char* what;
    std::string content;
    Lines lines;
  };
  const std::string x255(255, 'x');
  const Case cases[] = {
      {"empty file", "", {}},
      {"CR", "a\rb\r", {"a", "b"}},
      {"CR LF", "a\r\nb\r\n", {"a", "b"}},
      {"a lone LF ends a line", "a\nb\n", {"a", "b"}},
      {"LF before CR: two line ends", "a\n\rb", {"a", "", "b"}},
      {"mixed", "a\nb\r\nc\rd", {"a", "b", "c", "d"}},
      {"CR CR LF", "a\r\r\nb", {"a", "", "b"}},
      {"LF LF after CR", "a\r\n\nb\r", {"a", "", "b"}},
      {"empty lines", "\r\n\r\n", {"", ""}},
      {"last line without CR", "abc\r\nlast", {"abc", "last"}},
      {"file ending in CR", "abc\r", {"abc"}},
      {"only Ctrl-Z", "\x1A", {}},
      {"Ctrl-Z ends the file", "abc\x1A" "def\rghi", {"abc"}},
      {"Ctrl-Z after a line end", "a\r\n\x1A" "b\r\n", {"a"}},
      {"Ctrl-Z after CR", "a\r\x1A\n", {"a"}},
      {"long line cut and skipped", std::string(300, 'x') + "\r\nnext", {x255, "next"}},
      {"255 bytes exactly", x255 + "\rn", {x255, "n"}},
      {"LF-only lines", std::string(200, 'a') + "\n" + std::string(300, 'x') + "\nz",
       {std::string(200, 'a'), x255, "z"}},
      {"Ctrl-Z inside the skipped rest", std::string(300, 'y') + "\x1A" "more\r", {std::string(255, 'y')}},
      {"NUL and other bytes", std::string("a\0b\tc\x1B", 6) + "\r", {std::string("a\0b\tc\x1B", 6)}},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadLines(c.content), c.lines) << c.what;
}

TEST_F(FilesTest, LineEndsAcrossBlockBoundaries) {
  // The first read takes a few kilobytes, later ones more: put a CR LF, a
  // lone CR and a Ctrl-Z on and around every boundary.
  for (size_t boundary : {size_t{4096}, size_t{4096 + 8192}}) {
    for (size_t shift = 0; shift < 3; ++shift) {
      std::string first(boundary - 1 - shift, 'a');
      std::string content = first + "\r\n" + "second\r" + "third";
      Lines expected = {first.substr(0, 255), "second", "third"};
      EXPECT_EQ(ReadLines(content), expected) << boundary << " " << shift;
      EXPECT_EQ(ReadLines(first + "\r\x1Atail"), (Lines{first.substr(0, 255)})) << boundary << " " << shift;
    }
  }
}

TEST_F(FilesTest, LargeDocumentsReadCompletely) {
  std::string content;
  Lines expected;
  for (int i = 0; i < 20000; ++i) {
    size_t len = static_cast<size_t>(i * 37 % 400);
    std::string line(len, static_cast<char>('a' + i % 26));
    content += line + (i % 3 == 0 ? "\r" : "\r\n");
    expected.push_back(line.substr(0, 255));
  }
  EXPECT_EQ(ReadLines(content), expected);
}

TEST_F(FilesTest, WrittenLinesEndInCrLf) {
  TextFile file;
  ASSERT_EQ(CreateTextFile(file, "OUT.TXT"), 0);
  EXPECT_TRUE(IsTextOpen(file));
  EXPECT_EQ(WriteTextLine(file, "first"), 0);
  EXPECT_EQ(WriteTextBytes(file, "no end "), 0);
  EXPECT_EQ(WriteTextLine(file, ""), 0);
  std::string big(300000, 'z');  // more than one block at once
  EXPECT_EQ(WriteTextBytes(file, big), 0);
  EXPECT_EQ(WriteTextLine(file, "last"), 0);
  EXPECT_EQ(CloseTextFile(file), 0);
  EXPECT_FALSE(IsTextOpen(file));
  EXPECT_EQ(dir.Read("OUT.TXT"), "first\r\nno end \r\n" + big + "last\r\n");

  // Creating again empties the file.
  ASSERT_EQ(CreateTextFile(file, "OUT.TXT"), 0);
  EXPECT_EQ(CloseTextFile(file), 0);
  EXPECT_EQ(dir.Read("OUT.TXT"), "");
}

TEST_F(FilesTest, WriteErrorsReachTheCaller) {
  // A small file stays in the buffer: its error comes with the close.
  TextFile file;
  ASSERT_EQ(CreateTextFile(file, "SMALL.TXT"), 0);
  SetDosWriteLimit(4);
  EXPECT_EQ(WriteTextLine(file, "hello"), 0);
  EXPECT_EQ(CloseTextFile(file), kErrDiskWrite);
  EXPECT_FALSE(IsTextOpen(file));

  // A long file reports it with a later write.
  SetDosWriteLimit(100000);
  ASSERT_EQ(CreateTextFile(file, "LONG.TXT"), 0);
  int err = 0;
  std::string line(1000, 'l');
  for (int i = 0; i < 1000 && err == 0; ++i) err = WriteTextLine(file, line);
  EXPECT_EQ(err, kErrDiskWrite);
  CloseTextFile(file);
  SetDosWriteLimit(-1);
}

TEST_F(FilesTest, OpenFailuresLeaveTheFileClosed) {
  dir.Write("ro.txt", "r\r\n");
  chmod(dir.Host("ro.txt").c_str(), 0444);
  dir.MakeDir("sub");
  TextFile text;
  EXPECT_EQ(OpenTextForReading(text, "MISSING.TXT"), kErrFileNotFound);
  EXPECT_FALSE(IsTextOpen(text));
  EXPECT_TRUE(TextAtEnd(text));
  EXPECT_EQ(OpenTextForReading(text, "SUB"), kErrAccessDenied);
  EXPECT_EQ(CreateTextFile(text, "RO.TXT"), kErrAccessDenied);
  EXPECT_EQ(CreateTextFile(text, "NODIR\\X.TXT"), kErrPathNotFound);
  EXPECT_FALSE(IsTextOpen(text));
  EXPECT_EQ(CloseTextFile(text), kErrFileNotOpen);
  EXPECT_EQ(WriteTextLine(text, "x"), kErrFileNotOpen);

  // A read-only file opens as text, but not as a byte file.
  ASSERT_EQ(OpenTextForReading(text, "RO.TXT"), 0);
  EXPECT_EQ(WriteTextLine(text, "x"), kErrNotOpenForOutput);
  std::string line;
  ReadTextLine(text, line);
  EXPECT_EQ(line, "r");
  EXPECT_EQ(CloseTextFile(text), 0);
  DataFile data;
  EXPECT_EQ(OpenDataFileReadWrite(data, "RO.TXT"), kErrAccessDenied);
  EXPECT_FALSE(IsDataOpen(data));
  EXPECT_EQ(OpenDataFileReadWrite(data, "MISSING.TXT"), kErrFileNotFound);
  EXPECT_EQ(CloseDataFile(data), kErrFileNotOpen);
  size_t got = 1;
  char buf[4];
  EXPECT_EQ(ReadDataBlock(data, buf, sizeof buf, got), kErrFileNotOpen);
  EXPECT_EQ(got, 0u);
}

TEST_F(FilesTest, ByteFilesReadEveryByte) {
  std::string content("a\r\n\x1A\0z", 6);
  dir.Write("DOC.TXT", content);
  DataFile data;
  ASSERT_EQ(OpenDataFileReadWrite(data, "doc.txt"), 0);
  EXPECT_TRUE(IsDataOpen(data));
  std::string read;
  char buf[4];
  size_t got = 0;
  while (ReadDataBlock(data, buf, sizeof buf, got) == 0 && got > 0) read.append(buf, got);
  EXPECT_EQ(read, content);
  EXPECT_EQ(CloseDataFile(data), 0);
  EXPECT_FALSE(IsDataOpen(data));
}

TEST_F(FilesTest, FailedReadAfterOpenEndsTheProgramWith100) {
  dir.Write("T.TXT", "line\r\n");
  EXPECT_EXIT(
      {
        TextFile file;
        if (OpenTextForReading(file, "T.TXT") != 0) std::exit(1);
        DosClose(file.handle);  // the handle goes bad under the reader
        std::string line;
        ReadTextLine(file, line);
        std::exit(0);
      },
      testing::ExitedWithCode(100), "Runtime error 100");
}

}  // namespace

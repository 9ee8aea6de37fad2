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
      {"Ctrl-Z ends the file",
       "abc\x1A"
       "def\rghi",
       {"abc"}},
      {"Ctrl-Z after a line end",
       "a\r\n\x1A"
       "b\r\n",
       {"a"}},
      {"Ctrl-Z after CR", "a\r\x1A\n", {"a"}},
      {"long line cut and skipped", std::string(300, 'x') + "\r\nnext", {x255, "next"}},
      {"255 bytes exactly", x255 + "\rn", {x255, "n"}},
      {"LF-only lines",
       std::string(200, 'a') + "\n" + std::string(300, 'x') + "\nz",
       {std::string(200, 'a'), x255, "z"}},
      {"Ctrl-Z inside the skipped rest",
       std::string(300, 'y') + "\x1A"
                               "more\r",
       {std::string(255, 'y')}},
      {"NUL and other bytes", std::string("a\0b\tc\x1B", 6) + "\r", {std::string("a\0b\tc\x1B", 6)}},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadLines(c.content), c.lines) << c.what;
}

// A line end or Ctrl-Z at every place of the first bytes of a line, and
// bytes just below and above them beside it (the look for them goes several
// bytes at a time).
TEST_F(FilesTest, LineEndsAtEveryPlaceOfALine) {
  const std::string near = "\x0C\x0B\x0E\x19\x1B\x8D\x8A\x9A";
  for (size_t length = 0; length <= 40; ++length) {
    std::string text;
    for (size_t i = 0; i < length; ++i) text += near[i % near.size()];
    for (const char* end : {"\r", "\n", "\r\n"}) {
      EXPECT_EQ(ReadLines(text + end + text + end + "z"), (Lines{text, text, "z"})) << length;
    }
    EXPECT_EQ(ReadLines(text + "\x1A" + text + "\r\n"), length ? Lines{text} : Lines{}) << length;
  }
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

// A line of megabytes read in parts comes whole, in both encodings, with
// two-byte characters never cut between parts of a line that is read on.
TEST_F(FilesTest, AHugeLineReadInPartsComesWhole) {
  std::string sjis;
  for (int i = 0; sjis.size() < (size_t{3} << 20); ++i) sjis += i % 7 == 0 ? "a" : "\x82\xa0";  // あ
  std::string utf8;
  for (size_t i = 0; i < sjis.size(); ++i)
    utf8 += sjis[i] == 'a' ? std::string("a") : (++i, std::string("\xe3\x81\x82"));
  for (const std::string* content : {&sjis, &utf8}) {
    dir.Write("LONG.TXT", *content);
    TextFile file;
    ASSERT_EQ(OpenTextForReading(file, "LONG.TXT"), 0);
    std::string whole;
    std::string part;
    size_t parts = 0;
    while (!ReadTextLinePart(file, part, 255)) {
      ASSERT_EQ(part.size(), 255u);
      whole += part;
      ++parts;
    }
    whole += part;
    EXPECT_TRUE(TextAtEnd(file));
    EXPECT_EQ(whole.size(), sjis.size());
    EXPECT_TRUE(whole == sjis) << "the Shift-JIS form, in order";
    EXPECT_EQ(parts, sjis.size() / 255 - (sjis.size() % 255 == 0 ? 1 : 0));
    CloseTextFile(file);
  }
}

int g_asked = 0;
bool GiveUpAtOnce() {
  ++g_asked;
  return true;
}
bool NeverGiveUp() {
  ++g_asked;
  return false;
}

// A long load is asked whether to go on once a megabyte is read, and ends
// where it is given up; a file of less is never asked (keys typed meanwhile
// stay for the program).
TEST_F(FilesTest, ALongReadIsGivenUpWhenItsOwnerSays) {
  struct Case {
    size_t size;
    bool (*giveUp)();
    bool gaveUp;
  };
  for (const Case& c : {Case{size_t{4} << 20, GiveUpAtOnce, true}, Case{size_t{4} << 20, NeverGiveUp, false},
                        Case{(size_t{1} << 20) - 1, GiveUpAtOnce, false}}) {
    SCOPED_TRACE(c.size);
    std::string line(999, 'x');
    std::string content;
    while (content.size() + 1001 <= c.size) content += line + "\r\n";
    content.resize(c.size, 'y');
    dir.Write("BIG.TXT", content);
    TextFile file;
    ASSERT_EQ(OpenTextForReading(file, "BIG.TXT"), 0);
    file.giveUp = c.giveUp;
    g_asked = 0;
    size_t read = 0;
    std::string text;
    while (!TextAtEnd(file)) {
      ReadTextLine(file, text);
      read += line.size() + 2;  // a line keeps 255 bytes; each held 999 and its end
    }
    EXPECT_EQ(file.gaveUp, c.gaveUp);
    if (c.gaveUp) {
      EXPECT_EQ(g_asked, 1);
      EXPECT_GE(read, size_t{1} << 20);
      EXPECT_LT(read, c.size);
    } else if (c.giveUp == NeverGiveUp) {
      EXPECT_GE(g_asked, 3);
      EXPECT_GE(read, c.size);
    } else {
      EXPECT_EQ(g_asked, 0);
    }
    CloseTextFile(file);
  }
}

// Text written in UTF-8 that ends in half a character (an error line cut at
// 255 bytes), then bytes encoded already: the half ends in place as U+FFFD,
// and the encoded bytes follow whole.
TEST_F(FilesTest, AHalfCharacterBeforeEncodedBytesEndsInPlace) {
  TextFile file;
  ASSERT_EQ(CreateTextFile(file, "OUT.TXT"), 0);
  Utf8Passage passage;
  SetTextOutputForm(file, TextEncoding::Utf8, LineEnd::Lf, &passage);
  ASSERT_EQ(WriteTextBytes(file, "A\x81"), 0);
  ASSERT_EQ(WriteTextEncoded(file, "\xe3\x81\x99\n"), 0);
  ASSERT_EQ(CloseTextFile(file), 0);
  EXPECT_EQ(dir.Read("OUT.TXT"), "A\xef\xbf\xbd\xe3\x81\x99\n");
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

// The encoding rule of the host's text files, and text files read and
// written in UTF-8.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "headless.h"
#include "platform/dos/files.h"
#include "platform/dos/textcode.h"

namespace {

const char* Name(TextEncoding e) { return e == TextEncoding::Utf8 ? "UTF-8" : "Shift-JIS"; }

TEST(TextEncodingRule, Utf8OnlyWithABomOrValidMultiByteText) {
  struct Case {
    const char* what;
    std::string prefix;
    bool whole;
    TextEncoding expected;
  };
  const std::string kib64(kDetectBytes - 1, 'a');
  const Case cases[] = {
      {"empty", "", true, TextEncoding::ShiftJis},
      {"ASCII only", "plain text\r\n", true, TextEncoding::ShiftJis},
      {"a byte order mark", "\xEF\xBB\xBF", true, TextEncoding::Utf8},
      {"a byte order mark before bytes that are not UTF-8", "\xEF\xBB\xBF\x82\xA0", true, TextEncoding::Utf8},
      {"Japanese in UTF-8", "日本語\n", true, TextEncoding::Utf8},
      {"an emoji", "a😀b", true, TextEncoding::Utf8},
      {"Shift-JIS", "\x93\xFA\x96\x7B\r\n", true, TextEncoding::ShiftJis},
      {"UTF-8 and then a byte that is not", "日本\xFF", true, TextEncoding::ShiftJis},
      {"an overlong form", "\xC0\xAF", true, TextEncoding::ShiftJis},
      {"a surrogate", "\xED\xA0\x80", true, TextEncoding::ShiftJis},
      {"above U+10FFFF", "\xF4\x90\x80\x80", true, TextEncoding::ShiftJis},
      {"a lone continuation byte", "a\x80", true, TextEncoding::ShiftJis},
      {"a sequence cut by the end of the file", "日本\xE8\xAA", true, TextEncoding::ShiftJis},
      {"a sequence cut at 64 KiB", kib64 + "\xE6", false, TextEncoding::Utf8},
      {"cut at 64 KiB, the rest not looked at", kib64 + "\xE6\xFF\xFF", false, TextEncoding::Utf8},
      {"invalid bytes behind 64 KiB are not looked at", "日" + kib64 + "\xFF", false, TextEncoding::Utf8},
      {"bytes behind a Ctrl-Z are not looked at", "日本\x1A\xFF", true, TextEncoding::Utf8},
      {"only ASCII before a Ctrl-Z", "abc\x1A日本", true, TextEncoding::ShiftJis},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(Name(DetectTextEncoding(c.prefix, c.whole)), Name(c.expected)) << c.what;
  }
}

TEST(TextEncodingRule, TheFilesLineEndIsThatOfItsFirstLine) {
  struct Case {
    const char* what;
    std::string prefix;
    TextEncoding encoding;
    LineEnd expected;
  };
  const Case cases[] = {
      {"CR", "a\rb\n", TextEncoding::ShiftJis, LineEnd::CrLf},
      {"CR LF", "a\r\nb\n", TextEncoding::Utf8, LineEnd::CrLf},
      {"LF", "a\nb\r\n", TextEncoding::ShiftJis, LineEnd::Lf},
      {"mixed, LF first", "a\nb\r\nc\r", TextEncoding::Utf8, LineEnd::Lf},
      {"none in Shift-JIS", "one line", TextEncoding::ShiftJis, LineEnd::CrLf},
      {"none in UTF-8", "一行", TextEncoding::Utf8, LineEnd::Lf},
      {"Ctrl-Z before any", "a\x1A\n", TextEncoding::ShiftJis, LineEnd::CrLf},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DetectLineEnd(c.prefix, c.encoding) == LineEnd::Lf, c.expected == LineEnd::Lf) << c.what;
  }
}

class TextFormTest : public testing::Test {
 protected:
  std::vector<std::string> ReadLines(const std::string& content, uint64_t limit = UINT64_MAX) {
    dir.Write("T.TXT", content);
    TextFile file;
    EXPECT_EQ(OpenTextForReading(file, "T.TXT"), 0);
    if (limit != UINT64_MAX) LimitTextReading(file, limit);
    std::vector<std::string> lines;
    std::string line;
    while (!TextAtEnd(file) && lines.size() < 100000) {
      ReadTextLine(file, line);
      lines.push_back(line);
    }
    CloseTextFile(file);
    return lines;
  }
  HeadlessTest platform;
  TempDir dir;
};

TEST_F(TextFormTest, Utf8FilesAreReadAsTheirShiftJisForm) {
  using Lines = std::vector<std::string>;
  const std::string far = std::string(kDetectBytes + 10, 'a');
  EXPECT_EQ(ReadLines("日本語\nかな\n"), (Lines{SJ("日本語"), SJ("かな")}));
  EXPECT_EQ(ReadLines("\xEF\xBB\xBF" "abc\r\n"), (Lines{"abc"})) << "the byte order mark is left out";
  EXPECT_EQ(ReadLines("a😀𠮷b\n"), (Lines{"a" + SJ("〓〓") + "b"}));
  EXPECT_EQ(ReadLines("〓\n"), (Lines{SJ("〓")}));
  // A byte that is not UTF-8 behind the first 64 KiB shows as 〓 too.
  EXPECT_EQ(ReadLines("日\n" + far + "\xFF\n"), (Lines{SJ("日"), far.substr(0, 255)}));
  std::vector<std::string> lines = ReadLines("日\n" + std::string(300, 'b') + "\xFF" "c\n");
  ASSERT_EQ(lines.size(), 2u);
  // Characters cut by the blocks of the reads come out whole.
  std::string many;
  for (int i = 0; i < 100000; ++i) many += "あ";
  many += "\n";
  std::string part;
  dir.Write("M.TXT", many);
  TextFile file;
  ASSERT_EQ(OpenTextForReading(file, "M.TXT"), 0);
  std::string all;
  while (!TextAtEnd(file)) {
    ReadTextLinePart(file, part, 255);
    all += part;
  }
  CloseTextFile(file);
  std::string expected;
  for (int i = 0; i < 100000; ++i) expected += "\x82\xA0";
  EXPECT_EQ(all, expected);
}

TEST_F(TextFormTest, ALimitedReadStopsAtItsBytesAndDecidesOnThem) {
  using Lines = std::vector<std::string>;
  EXPECT_EQ(ReadLines(std::string(1000, 'x'), 255), (Lines{std::string(255, 'x')}));
  EXPECT_EQ(ReadLines("ab\ncd\nef", 4), (Lines{"ab", "c"}));
  // UTF-8 in the first bytes: their Shift-JIS form.
  EXPECT_EQ(ReadLines("日本" + std::string(1000, 'x'), 6), (Lines{SJ("日本")}));
}

TEST_F(TextFormTest, Utf8OutputRestoresTheMarkersInPlace) {
  TextFile file;
  ASSERT_EQ(CreateTextFile(file, "OUT.TXT"), 0);
  Utf8Passage passage;
  passage.marker = 0xFE;
  passage.held = {"😀", "\xFF"};
  SetTextOutputForm(file, TextEncoding::Utf8, LineEnd::Lf, &passage);
  EXPECT_EQ(WriteTextBytes(file, SJ("です") + "\xFE" "a\xFE"), 0);
  EXPECT_EQ(WriteTextLine(file, "\x82"), 0);  // a lead byte whose line end follows
  EXPECT_EQ(CloseTextFile(file), 0);
  EXPECT_EQ(dir.Read("OUT.TXT"), "です😀a\xFF\xEF\xBF\xBD\n");
}

}  // namespace

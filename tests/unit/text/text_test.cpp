#include <gtest/gtest.h>

#include "text/charset.h"
#include "text/text.h"

namespace {

TEST(TextHelpers, BlanksRemoveSpacesTrimLeft) {
  EXPECT_EQ(Blanks(80), std::string(80, ' '));
  EXPECT_EQ(Blanks(0), "");
  EXPECT_EQ(RemoveSpaces(" < NO NAME > "), "<NONAME>");
  // The full-width space is not a blank.
  EXPECT_EQ(RemoveSpaces(" 辞　書 "_sj), std::string("辞　書"_sj));
  EXPECT_EQ(TrimLeft("   "), "");
  EXPECT_EQ(TrimLeft(""), "");
  EXPECT_EQ(TrimLeft("  a b "), "a b ");
}

// Host file names as the status line shows them.
TEST(TextHelpers, HostNamesShownInShiftJis) {
  struct Case {
    std::string utf8;
    std::string shown;
  };
  const Case cases[] = {
      {"report-2024-draft.txt", "report-2024-draft.txt"},
      {"議事録 第1回.txt", std::string("議事録 第1回.txt"_sj)},
      {"ﾒﾓ.txt", "\xd2\xd3.txt"},
      {"note\U0001F4DD.txt", std::string("note〓.txt"_sj)},
      {"bad\xff\xfe.txt", std::string("bad〓〓.txt"_sj)},
      {"line\nend\x1b[2J\x7f", "line?end?[2J?"},
  };
  for (const Case& c : cases) EXPECT_EQ(SjisShownFromUtf8(c.utf8), c.shown) << c.utf8;
}

// Texts cut to the columns of a field.
TEST(TextHelpers, FitToColumns) {
  EXPECT_EQ(FitToColumns("short", 10), "short");
  EXPECT_EQ(FitToColumns("0123456789ab", 10), std::string("01234567") + std::string("…"_sj));
  // Never inside a two-byte character: the blank fills its place.
  std::string kanji = std::string("議事録議事録"_sj);
  EXPECT_EQ(FitToColumns(kanji, 7), std::string("議事"_sj) + std::string("…"_sj) + " ");
  EXPECT_EQ(FitToColumns(kanji, 1), " ");
}

TEST(TextHelpers, SplitAt) {
  struct Case {
    std::string text;
    std::string left, right;
  };
  const Case cases[] = {
      {"abc", "abc", ""},         // no separator: the whole text on the left
      {"=x", "", "x"},            // separator first
      {"ab=cd=e", "ab", "cd=e"},  // only the first separator splits
      {"ab=", "ab", ""},         {"", "", ""},
  };
  for (const Case& c : cases) {
    std::string left = "junk", right = "junk";
    SplitAt('=', c.text, left, right);
    EXPECT_EQ(left, c.left) << c.text;
    EXPECT_EQ(right, c.right) << c.text;
  }
}

TEST(TextHelpers, LeadAndControlBytes) {
  for (int b : {0x81, 0x9F, 0xE0, 0xFC}) EXPECT_TRUE(IsLeadByte(static_cast<uint8_t>(b))) << b;
  for (int b : {0x80, 0xA0, 0xDF, 0xFD, 0x41, 0x00}) EXPECT_FALSE(IsLeadByte(static_cast<uint8_t>(b))) << b;
  EXPECT_TRUE(IsControlChar(0x00));
  EXPECT_TRUE(IsControlChar(0x1F));
  EXPECT_FALSE(IsControlChar(0x20));
  EXPECT_FALSE(IsControlChar(0x81));
}

TEST(TextHelpers, RightStrAndTwoDigits) {
  EXPECT_EQ(RightStr("1993", 2), "93");
  EXPECT_EQ(RightStr("日本"_sj, 5), std::string("日本"_sj));
  EXPECT_EQ(RightStr("abc", 0), "");
  EXPECT_EQ(TwoDigits(0), "00");
  EXPECT_EQ(TwoDigits(7), "07");
  EXPECT_EQ(TwoDigits(9), "09");
  EXPECT_EQ(TwoDigits(42), "42");
  EXPECT_EQ(TwoDigits(123), "123");
}

TEST(TextHelpers, SplitFields) {
  std::vector<std::string> f;
  EXPECT_EQ(SplitFields(';', "A:\\BIN;A:\\DIC\r", f, 30), 2);
  ASSERT_EQ(f.size(), 2u);
  EXPECT_EQ(f[0], "A:\\BIN");
  EXPECT_EQ(f[1], "A:\\DIC");  // the CR is gone
  EXPECT_EQ(SplitFields(';', "", f, 30), 1);
  EXPECT_EQ(f[0], "");
  EXPECT_EQ(SplitFields(';', "a;b;", f, 30), 3);
  EXPECT_EQ(f[2], "");
  // Leading blanks of the whole text go; blanks around fields stay.
  EXPECT_EQ(SplitFields(';', "  a ; b", f, 30), 2);
  EXPECT_EQ(f[0], "a ");
  EXPECT_EQ(f[1], " b");
  // Never more fields than the caller's array holds.
  std::string many;
  for (int i = 0; i < 40; ++i) many += "d" + std::to_string(i) + ";";
  EXPECT_EQ(SplitFields(';', many, f, 30), 30);
  EXPECT_EQ(f.size(), 30u);
  EXPECT_EQ(f[29], "d29");
}

TEST(TextHelpers, UpperSjisLeavesTwoByteCharactersAlone) {
  EXPECT_EQ(UpperSJIS("/s="), "/S=");
  // 0x82 0x61 is a two-byte character whose second byte is "a".
  EXPECT_EQ(UpperSJIS("x\x82"
                      "ab"),
            "X\x82"
            "aB");
  // A last byte that is a lead byte stays as it is.
  EXPECT_EQ(UpperSJIS("ab\x82"), "AB\x82");
  // Half-width katakana are single bytes and unchanged.
  EXPECT_EQ(UpperSJIS("\xB1z"), "\xB1Z");
}

TEST(TextHelpers, ParseInt) {
  struct Case {
    const char* text;
    int16_t value;
  };
  const Case cases[] = {
      {"30", 30},
      {"1 2", 12},
      {"12a", -1},
      {"", -1},
      {"$1F", 31},
      {"$1f", 31},
      {"-5", -5},
      {"+7", 7},
      {"-1", -1},
      {"x", -1},
      {"-", -1},
      {"$", -1},
      {"65536", 0},
      {"65535", -1},
      {"32768", -32768},
      {"70000", 4464},
      {"99999999999", -1},  // overflows the
                            // 32-bit
                            // accumulation
      {"$FFFFFFFFF", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseInt(c.text), c.value) << c.text;
}

TEST(TextHelpers, RepeatStrUsesTheFirstTwoBytes) {
  EXPECT_EQ(RepeatStr(3, "─"_sj), std::string("───"_sj));
  EXPECT_EQ(RepeatStr(2, "abc"), "abab");
  EXPECT_EQ(RepeatStr(0, "ab"), "");
  EXPECT_EQ(RepeatStr(200, "ab").size(), 255u);  // cut at 255 bytes
}

// The program's texts are Shift-JIS bytes made at compile time.
TEST(SjisLiterals, BytesAreShiftJis) {
  EXPECT_EQ("まず"_sj, std::string_view("\x82\xdc\x82\xb8"));
  EXPECT_EQ("　"_sj, std::string_view("\x81\x40"));
  EXPECT_EQ("ﾛ"_sj, std::string_view("\xdb"));
  EXPECT_EQ("ＭＳ－ＤＯＳ"_sj, std::string_view("\x82\x6c\x82\x72\x81\x7c\x82\x63\x82\x6e\x82\x72"));
  EXPECT_EQ("A\\~"_sj, std::string_view("A\\~"));
  EXPECT_EQ(" 終 了 "_sj.size(), 7u);
}

}  // namespace

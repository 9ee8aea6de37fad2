#include "text/lineends.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

uint64_t CountOneByOne(const std::string& text, uint8_t before) {
  uint64_t count = 0;
  uint8_t last = before;
  for (char ch : text) {
    auto c = static_cast<uint8_t>(ch);
    if (c == '\r' || (c == '\n' && last != '\r')) ++count;
    last = c;
  }
  return count;
}

uint64_t Count(const std::string& text, uint8_t before = 0) {
  return CountLineEnds(reinterpret_cast<const uint8_t*>(text.data()), text.size(), before);
}

TEST(LineEndsTest, EachKindOfLineEnd) {
  struct Case {
    std::string text;
    uint8_t before;
    uint64_t lines;
  };
  const std::vector<Case> cases = {
      {"", 0, 0},
      {"abc", 0, 0},
      {"a\r\nb\r\n", 0, 2},
      {"a\nb\n", 0, 2},
      {"a\rb\r", 0, 2},
      {"\n\r\r\n\n", 0, 4},
      {"\nabc", '\r', 0},  // the CR in front already ended the line
      {"\nabc", '\n', 1},
      // A CR LF across the 16-byte and 8-byte steps.
      {std::string(15, 'x') + "\r\n" + std::string(15, 'y'), 0, 1},
      {std::string(7, 'x') + "\r\n" + std::string(30, 'y'), 0, 1},
      {std::string(16, 'x') + "\n" + std::string(15, 'y'), 0, 1},
      {"\x8a\r\x8a\n\xe3\x81\x82\r\n", 0, 3},  // bytes of two- and three-byte characters are no line ends
  };
  for (const Case& c : cases) EXPECT_EQ(Count(c.text, c.before), c.lines) << testing::PrintToString(c.text);
}

TEST(LineEndsTest, RandomTextCountsAsOneByOne) {
  std::mt19937 random(18);
  const char alphabet[] = {'\r', '\n', 'a', '\x8a', '\x8d', '\x0a'};
  for (int round = 0; round < 2000; ++round) {
    std::string text(random() % 100, ' ');
    for (char& c : text) c = alphabet[random() % sizeof alphabet];
    auto before = static_cast<uint8_t>(alphabet[random() % sizeof alphabet]);
    ASSERT_EQ(Count(text, before), CountOneByOne(text, before)) << round;
  }
  // Long texts: the counts of many looks added up (all CRs, all LFs, all
  // CR LFs, and random bytes), from every offset.
  for (const std::string& unit : {std::string("\r"), std::string("\n"), std::string("\r\n"), std::string("ab\n")}) {
    std::string text;
    while (text.size() < 70000) text += unit;
    for (size_t from : {0, 1, 2, 15}) {
      std::string part = text.substr(from);
      ASSERT_EQ(Count(part), CountOneByOne(part, 0)) << testing::PrintToString(unit) << from;
    }
  }
  std::string text(300000, ' ');
  for (char& c : text) c = alphabet[random() % sizeof alphabet];
  ASSERT_EQ(Count(text, '\r'), CountOneByOne(text, '\r'));
}

}  // namespace

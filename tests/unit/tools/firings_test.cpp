// The conversion that tells which entry fired where gives the engine's
// bytes, and the dictionary's lines are numbered as in the file.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "../convert/convert_test_support.h"
#include "dictlines.h"
#include "firings.h"
#include "headless.h"
#include "reference_engine.h"

namespace {

// Ends each line with CR LF, the last one too. An entry's index equals the index in lines only
// while no line is empty or holds a line end itself.
std::string Joined(const std::vector<std::string>& lines) {
  std::string file;
  for (const std::string& line : lines) file += line + "\r\n";
  return file;
}

// Goes through the parser and the index as the tool does, and returns the converted bytes. A
// caller that needs only the bytes leaves firings null.
std::string Trace(const std::vector<std::string>& lines, const std::string& input,
                  std::vector<Firing>* firings = nullptr) {
  DictionaryText text = ReadDictionaryText(Joined(lines));
  FiringIndex index = BuildFiringIndex(text);
  std::string out;
  TraceConversion(index, text, input, &out, firings);
  return out;
}

TEST(DictionaryText, NumbersTheLinesAsTheFileHasThem) {
  // Lines end here in CR LF, a lone LF and a lone CR, and each counts once. The literal is split
  // after \x1A because the E that follows would be read as another hex digit.
  std::string file = std::string("=\r\nA=x\r\n\r\nB=y=z\nC\r") + std::string(300, 'K') + "=v\r\nD=w\x1A" + "E=q\r\n";
  DictionaryText text = ReadDictionaryText(file);
  EXPECT_EQ(text.separator, '=');
  EXPECT_TRUE(text.separatorLine);
  ASSERT_EQ(text.entries.size(), 5u);
  EXPECT_EQ(text.entries[0].number, 2u);
  EXPECT_EQ(text.entries[1].number, 4u);  // the empty line 3 is no entry
  EXPECT_EQ(text.entries[1].key, "B");
  EXPECT_EQ(text.entries[1].replacement, "y=z");  // a lone LF ends the line
  EXPECT_EQ(text.entries[2].number, 5u);
  EXPECT_EQ(text.entries[2].key, "C");
  EXPECT_EQ(text.entries[3].number, 6u);
  EXPECT_EQ(text.entries[3].fullLength, 302u);
  EXPECT_EQ(text.entries[3].key, std::string(255, 'K'));  // cut at 255 bytes, no separator left
  EXPECT_FALSE(text.entries[3].hasSeparator);
  EXPECT_EQ(text.entries[4].key, "D");  // Ctrl-Z ends the file
}

TEST(DictionaryText, Utf8WithLfBecomesTheProgramsForm) {
  std::string sjis;
  size_t bad = 0;
  ASSERT_TRUE(ConvertDictionaryFromUtf8("です;だがね\n\nとても;でら", sjis, bad));
  EXPECT_EQ(sjis, SJ("です;だがね") + "\r\n\r\n" + SJ("とても;でら"));
  // The second line holds a character without a Shift-JIS form, so bad is its number, counted from
  // 1.
  EXPECT_FALSE(ConvertDictionaryFromUtf8("a;b\n😀;x\n", sjis, bad));
  EXPECT_EQ(bad, 2u);
  EXPECT_TRUE(LooksLikeUtf8("名古屋"));
  EXPECT_FALSE(LooksLikeUtf8(SJ("名古屋")));
  EXPECT_FALSE(LooksLikeUtf8("plain ASCII"));
}

TEST(Firings, TellWhichEntryFiredWhere) {
  // at and end are byte offsets into the input, end being one past the last byte; entry is an
  // index into the entries, counted from 0.
  struct Expected {
    size_t at, end, entry;
  };
  struct Case {
    const char* name;
    std::string input;
    std::string output;
    std::vector<Expected> firings;
  };
  // Entries: 0 AB, 1 ABC, 2 A, 3 and 4 B (the later line wins).
  const std::vector<std::string> dictionary = {"AB;y", "ABC;z", "A;w", "B;1", "B;2"};
  // In the first case ABC covers bytes 0 to 3, A is at 5 and B at 7. In the second the key AB
  // spans bytes 1 to 5 because CR LF lies inside it, and y follows the line end in the output.
  const Case cases[] = {
      {"the longest key, then shorter ones", "ABCx A B", "zx w 2", {{0, 3, 1}, {5, 6, 2}, {7, 8, 4}}},
      {"a key across a line end", "xA\r\nB", "x\r\ny", {{1, 5, 0}}},
      {"the end of the input inside a longer key", "AB", "y", {{0, 2, 0}}},
      {"no entry", "xyz", "xyz", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Firing> firings;
    EXPECT_EQ(Trace(dictionary, c.input, &firings), c.output);
    // Stops the test on a different count, since the loop indexes both vectors by the size of one.
    ASSERT_EQ(firings.size(), c.firings.size());
    for (size_t i = 0; i < firings.size(); ++i) {
      EXPECT_EQ(firings[i].at, c.firings[i].at);
      EXPECT_EQ(firings[i].end, c.firings[i].end);
      EXPECT_EQ(firings[i].entry, c.firings[i].entry);
    }
  }
}

// The engine's own cases and random dictionaries and documents: the same
// bytes as the reference.
class FiringsAgainstTheEngine : public testing::Test {
 protected:
  HeadlessTest headless;
  HeapScope heap;
};

TEST_F(FiringsAgainstTheEngine, GiveTheEnginesBytes) {
  // Mixes lead bytes, trail bytes and single bytes of Shift-JIS at random, so characters are often
  // cut or malformed. The NUL is added as a std::string because a literal would end at it.
  const std::string alphabet =
      std::string("ABCA") + "\x82\x83\xA0\xA2" + "\x41\x9F\xE0" + "\r\n\t" + std::string(1, '\0') + ";";
  // Has no semicolon, which would end the key early. It does have \n, which ends a dictionary
  // line, so one generated line can turn into several.
  const std::string keyAlphabet = std::string("ABCA") + "\x82\x83\xA0\xA2" + "\x9F\xE0" + "\n\t";
  // A fixed seed, so a failing round comes back in the next run.
  std::mt19937 random(20261220);
  auto text = [&](const std::string& from, size_t maxLength) {
    std::string s;
    size_t n = random() % (maxLength + 1);
    for (size_t i = 0; i < n; ++i) s += from[random() % from.size()];
    return s;
  };
  for (int round = 0; round < 3000; ++round) {
    SCOPED_TRACE(round);
    HeapScope scope;
    std::vector<std::string> lines;
    std::vector<std::string> keys;
    size_t entries = random() % 10;
    for (size_t i = 0; i < entries; ++i) {
      // One time in three a key extends an earlier one by up to two bytes, which gives many keys
      // that begin alike, and duplicates when nothing is added. The test for empty comes first
      // because the modulo needs a key to choose from.
      std::string key = !keys.empty() && random() % 3 == 0 ? keys[random() % keys.size()] + text(keyAlphabet, 2)
                                                           : text(keyAlphabet, 4);
      keys.push_back(key);
      lines.push_back(key + ";" + text("xyz\x82\xA4\t", 3));
    }
    // ConvertReference takes only the input, so the dictionary must be loaded before it is called.
    LoadLines(lines);
    std::string input = text(alphabet, 40);
    // Ends about half of the inputs with up to three bytes of a key, so that the input often stops
    // inside a longer match.
    if (!keys.empty() && random() % 2) input += keys[random() % keys.size()].substr(0, random() % 4);
    ASSERT_EQ(Trace(lines, input), ConvertReference(input).output)
        << "input " << testing::PrintToString(input) << " dictionary " << testing::PrintToString(lines);
  }
}

}  // namespace

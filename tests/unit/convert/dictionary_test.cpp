/*
 * Loads dictionaries from byte strings and compares the resulting linked list, read back through
 * ListedEntries, with the entries expected in list order. Small tables spell the expected list
 * out, while the generated dictionaries work it out separately, by plain insertion or std::sort.
 * Further tests cover the counting of line breaks, the reference engine's buckets and loading with
 * too little memory. Entries take their memory from the shared heap, so tests that load many
 * dictionaries in a row open a HeapScope for each.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "convert_test_support.h"
#include "convert/dictionary.h"
#include "convert/errors.h"
#include "headless.h"
#include "platform/base/heap.h"
#include "reference_engine.h"

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

struct LoadCase {
  const char* name;
  std::string file;
  Entries expected;  // in list order
};

// heap comes after headless, so its mark is taken once the platform has set up the heap, and the
// release runs before the platform stops.
class DictionaryTest : public testing::Test {
 protected:
  HeadlessTest headless;
  HeapScope heap;
};

TEST_F(DictionaryTest, ReadsTheFileRulesIntoTheSortedList) {
  // Expected lists run from the highest key to the lowest, so later lines often come first. With
  // "=" as first line, "A=B;C" splits into A and "B;C", while "D;E" has no separator left and
  // becomes a key with an empty replacement. Ctrl-Z cuts "B;2" after the semicolon, so B is stored
  // with nothing. Some literals are split in two because a hex escape would otherwise take in the
  // digit or letter that follows it.
  const std::vector<LoadCase> cases = {
      {"empty file", "", {}},
      {"only empty lines", "\r\n\r\n\r\n", {}},
      {"key and replacement", "AB;XY\r\n", {{"AB", "XY"}}},
      {"further separators belong to the replacement", "A;B;C", {{"A", "B;C"}}},
      {"line without separator deletes its key", "AB\r\n", {{"AB", ""}}},
      {"empty key", ";XY\r\n", {{"", "XY"}}},
      {"one-byte first line sets the separator", "=\r\nA=B;C\r\nD;E\r\n", {{"D;E", ""}, {"A", "B;C"}}},
      {"one-byte first line alone stores nothing", "=", {}},
      {"one-byte line later is an entry", "AB;C\r\n=\r\n", {{"AB", "C"}, {"=", ""}}},
      {"empty first line keeps the semicolon", "\r\n=\r\nA=B\r\n", {{"A=B", ""}, {"=", ""}}},
      {"last line needs no line end", "A;1\r\nB;2", {{"B", "2"}, {"A", "1"}}},
      {"LF alone ends the line", "A;1\nB;2\n", {{"B", "2"}, {"A", "1"}}},
      {"LF after CR belongs to its line end", "A;1\r\n\nB;2\r\n", {{"B", "2"}, {"A", "1"}}},
      {"LF before CR: two line ends", "=\n\rA=1\n", {{"A", "1"}}},
      {"mixed line ends", "A;1\nB;2\r\nC;3\rD;4", {{"D", "4"}, {"C", "3"}, {"B", "2"}, {"A", "1"}}},
      {"CR alone ends the line", "A;1\rB;2\r", {{"B", "2"}, {"A", "1"}}},
      {"Ctrl-Z ends the file",
       "A;1\r\nB;\x1A"
       "2\r\nC;3\r\n",
       {{"B", ""}, {"A", "1"}}},
      {"nothing is trimmed", " A ;\x81\x40x \r\n", {{" A ", "\x81\x40x "}}},
      {"separator byte splits inside a character",
       "=\r\n\x83\x3D"
       "A=B\r\n",
       {{"\x83", "A=B"}}},
      {"longer key before its beginning", "A;1\r\nABC;3\r\nAB;2\r\n", {{"ABC", "3"}, {"AB", "2"}, {"A", "1"}}},
      {"descending by unsigned bytes", "B;1\r\n\x82\xA0;2\r\na;3\r\n", {{"\x82\xA0", "2"}, {"a", "3"}, {"B", "1"}}},
      {"later of equal keys first", "K;1\r\nK;2\r\nJ;x\r\nK;3\r\n", {{"K", "3"}, {"K", "2"}, {"K", "1"}, {"J", "x"}}},
      {"control bytes and NUL are key bytes",
       std::string("A\tB;1\r\nA") + '\0' + ";2\r\nA;3\r\n",
       {{"A\tB", "1"}, {std::string("A") + '\0', "2"}, {"A", "3"}}},
      {"empty key sorts last", "A;1\r\n;2\r\n", {{"A", "1"}, {"", "2"}}},
  };
  for (const LoadCase& c : cases) {
    SCOPED_TRACE(c.name);
    HeapScope scope;
    LoadDictionaryBytes(c.file, ';', {});
    EXPECT_EQ(ListedEntries(), c.expected);
    EXPECT_EQ(EntryCount, c.expected.size());
  }
}

// The first line has 200 + 1 + 100 bytes; the 255 kept are the key, the separator and 54 bytes of
// replacement. What is cut off does not run into the next line, so B is still read as its own
// entry.
TEST_F(DictionaryTest, KeepsTheFirst255BytesOfALine) {
  std::string key(200, 'K');
  std::string replacement(100, 'R');
  LoadDictionaryBytes(key + ";" + replacement + "\r\nB;2\r\n", ';', {});
  EXPECT_EQ(ListedEntries(), (Entries{{key, std::string(54, 'R')}, {"B", "2"}}));
  // A separator behind the 255th byte is dropped with the rest.
  LoadDictionaryBytes(std::string(255, 'K') + ";X\r\n", ';', {});
  EXPECT_EQ(ListedEntries(), (Entries{{std::string(255, 'K'), ""}}));
}

// Many entries with many equal and prefix keys end in the order that
// inserting them one by one from the head of the list gives.
TEST_F(DictionaryTest, SortedOrderEqualsOneByOneInsertion) {
  std::string file;
  Entries inserted;
  uint32_t seed = 7;
  for (int i = 0; i < 3000; ++i) {
    seed = seed * 1103515245 + 12345;
    std::string key;
    // A key has 1 to 4 bytes, each picked by the next base-5 digit of the seed. That allows at
    // most 5 + 25 + 125 + 625 = 780 different keys, so 3000 lines must repeat many.
    for (uint32_t n = 1 + (seed >> 16) % 4, s = seed; n > 0; --n, s /= 5) key += "AB\x82\xFF\t"[s % 5];
    std::string replacement = std::to_string(i);
    file += key + ";" + replacement + "\r\n";
    auto at = inserted.begin();
    // The walk stops at the first entry whose key is lower than or equal to the new one. Stopping
    // at an equal key puts the later line in front: K;1 followed by K;2 gives K;2, K;1.
    while (at != inserted.end() &&
           !(std::lexicographical_compare(at->first.begin(), at->first.end(), key.begin(), key.end(),
                                          [](char a, char b) {
                                            // char may be signed, and without the casts 0x82 and
                                            // 0xFF would then sort below 'A'.
                                            return static_cast<uint8_t>(a) < static_cast<uint8_t>(b);
                                          }) ||
             at->first == key)) {
      ++at;
    }
    inserted.insert(at, {key, replacement});
  }
  LoadDictionaryBytes(file, ';', {});
  EXPECT_EQ(ListedEntries(), inserted);
}

// Large dictionaries whose keys share long beginnings, repeat, begin one
// another at every length and hold zero bytes (which read like the end of a
// shorter key): the list is in descending key order, of equal keys the later
// line first, as sorting the lines by those rules gives.
TEST_F(DictionaryTest, LargeDictionariesSortAsTheRulesSay) {
  uint32_t seed = 12345;
  // Gives a number from 0 to below - 1. The low eight bits are shifted out because in this kind of
  // generator they repeat after short periods. The seed is fixed, so each run builds the same
  // dictionaries.
  auto next = [&](uint32_t below) {
    seed = seed * 1103515245 + 12345;
    return (seed >> 8) % below;
  };
  // Key bytes that no line rule treats apart (no CR, LF, Ctrl-Z or ';').
  const std::string alphabet = std::string("AB\x82\xA0\xFF\t") + '\0';
  // The length runs from 0 to most, so a tail can be empty and leave a key that is just its stem.
  auto tail = [&](uint32_t most) {
    std::string t;
    for (uint32_t n = next(most + 1); n > 0; --n) t += alphabet[next(static_cast<uint32_t>(alphabet.size()))];
    return t;
  };
  // The runs of S are beginnings of one another, so keys from different stems can agree for many
  // bytes or even be equal. The longest run ends in a zero byte, which must still count as part of
  // the key.
  const std::vector<std::string> stems = {"",
                                          std::string(7, 'S'),
                                          std::string(8, 'S'),
                                          std::string(9, 'S'),
                                          std::string(16, 'S') + '\0',
                                          "\x82\xA0\x82\xA2\x82\xA4\x82\xA6\x82\xA8"};
  // Makes 1 to 6 two-byte characters that share the lead byte 0x82, so keys differ only at every
  // second byte.
  auto words = [&] {
    std::string k;
    for (uint32_t n = 1 + next(6); n > 0; --n) k += std::string("\x82") + static_cast<char>(0x9F + next(4));
    return k;
  };
  struct Case {
    const char* what;
    size_t entries;
    std::function<std::string()> key;
  };
  // 100,000 entries: enough for the sort to share the work out to threads.
  const Case cases[] = {
      {"short random keys", 3000, [&] { return tail(3); }},
      {"long shared beginnings", 3000, [&] { return stems[next(static_cast<uint32_t>(stems.size()))] + tail(12); }},
      {"few distinct long keys", 3000, [&] { return std::string(30 + next(3), 'K'); }},
      {"one byte repeated to every length", 3000,
       [&] { return std::string(next(40), 'A') + std::string(next(3), '\0'); }},
      {"255-byte keys apart in their last bytes", 3000, [&] { return std::string(245, 'L') + tail(5); }},
      {"Shift-JIS words", 3000, words},
      {"Shift-JIS words, many", 100000, [&] { return words() + words(); }},
      {"long shared beginnings, many", 100000,
       [&] { return stems[next(static_cast<uint32_t>(stems.size()))] + tail(12); }},
      {"few distinct long keys, many", 100000, [&] { return std::string(30 + next(3), 'K'); }},
      {"one long beginning, many", 100000, [&] { return std::string(20, 'S') + tail(8); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HeapScope scope;
    std::string file;
    std::vector<std::pair<std::string, size_t>> lines;
    for (size_t i = 0; i < c.entries; ++i) {
      // The longest keys have 245 + 5 = 250 bytes. With ';' and a line number of up to four digits
      // that makes 255, the most a line keeps; a longer key would cost digits of the number.
      std::string key = c.key().substr(0, 250);
      // Even an empty key gives a line of two bytes, such as ";0", so the first line is never
      // taken for a separator setting.
      file += key + ";" + std::to_string(i) + "\r\n";
      // The line is kept as a number because ties must be ordered by value; as text, "10" would
      // sort below "9".
      lines.emplace_back(key, i);
    }
    // std::string compares its bytes as unsigned values.
    std::sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) {
      // No two lines have the same number, so the order is fully settled and std::sort need not be
      // stable.
      if (a.first != b.first) return a.first > b.first;
      return a.second > b.second;
    });
    Entries expected;
    for (const auto& [key, line] : lines) expected.emplace_back(key, std::to_string(line));
    LoadDictionaryBytes(file, ';', {});
    EXPECT_EQ(ListedEntries(), expected);
  }
}

// Keys and replacements of every length up to a line's limit come out byte
// for byte, at the end of the file too.
TEST_F(DictionaryTest, EveryLengthOfKeyAndReplacementIsStoredWhole) {
  // Key, separator and replacement always add up to length + 1 + (254 - length) = 255 bytes,
  // exactly the limit.
  for (size_t length = 0; length <= 254; ++length) {
    SCOPED_TRACE(length);
    HeapScope scope;
    std::string key;
    std::string replacement;
    for (size_t i = 0; i < length; ++i) key += static_cast<char>('A' + i % 26);
    for (size_t i = 0; i < 254 - length; ++i) replacement += static_cast<char>('a' + i % 26);
    // The second line is the key with a Z added, so it sorts before the key it begins with. At
    // length 254 it fills all 255 bytes and ends with the file; at length 0 it is a lone "Z", an
    // entry because it isn't the first line.
    Entries expected = {{key + "Z", ""}, {key, replacement}};
    LoadDictionaryBytes(key + ";" + replacement + "\r\n" + key + "Z", ';', {});
    EXPECT_EQ(ListedEntries(), expected);
  }
}

TEST(DictionaryLines, CountLineBreakBytesCountsEveryCrAndLf) {
  std::string long1;
  std::string long2;
  // Each of the 5000 pieces has one LF, and every third one, starting with the first, has a CR
  // too: 5000 + 1667 = 6667.
  for (int i = 0; i < 5000; ++i) long1 += i % 3 == 0 ? "ab\r\n" : "\x82\xA0\n";
  // Runs of 0 to 39 CRs with an x between them; the expected count is taken byte by byte below.
  for (int i = 0; i < 3000; ++i) long2 += std::string(static_cast<size_t>(i % 40), '\r') + "x";
  size_t crs = 0;
  for (char c : long2) crs += c == '\r';
  struct Case {
    const char* what;
    std::string bytes;
    size_t expected;
  };
  // CR LF counts as two. The row of neighbours holds the values just beside CR and LF and the same
  // two with the high bit set, so only its final CR may count.
  const Case cases[] = {
      {"none", "abc", 0},
      {"CR LF, CR and LF", "a\r\nb\rc\nd", 4},
      {"only line ends, fewer than sixteen", "\r\n\r\n\r", 5},
      {"only line ends, more than sixteen", std::string(33, '\n'), 33},
      {"bytes next to them", "\x0C\x0E\x09\x0B\x8D\x8A\xFF\r", 1},
      {"long, of lines", long1, 5000 + 5000 / 3 + 1},
      {"long, of runs of CR", long2, crs},
  };
  for (const Case& c : cases) EXPECT_EQ(CountLineBreakBytes(c.bytes), c.expected) << c.what;
}

// The reference engine's buckets of the list.
TEST_F(DictionaryTest, BucketsHoldTheFirstAndLastEntryOfEachFirstByte) {
  // The list becomes 82 A0, B, ABC, AB, A and the empty key. The bucket of 'A' therefore runs from
  // ABC to A, and B is both first and last of its own. The empty key has no first byte and must
  // not land in bucket 0.
  LoadLines({"B;1", "AB;2", "A;3", "ABC;4", "\x82\xA0;5", ";6"});
  Buckets b = BucketsOfList();
  EXPECT_EQ(EntryKey(b.first[uint8_t{'A'}]), "ABC");
  EXPECT_EQ(EntryKey(b.last[uint8_t{'A'}]), "A");
  EXPECT_EQ(b.first[uint8_t{'B'}], b.last[uint8_t{'B'}]);
  EXPECT_EQ(EntryReplacement(b.first[uint8_t{'B'}]), "1");
  EXPECT_EQ(EntryKey(b.first[0x82]), "\x82\xA0");
  EXPECT_EQ(b.first[uint8_t{'C'}], nullptr);
  EXPECT_EQ(b.last[uint8_t{'C'}], nullptr);
  EXPECT_EQ(b.first[0], nullptr);
  // A later load starts from an empty list.
  LoadLines({"C;7"});
  // The buckets point into the earlier list, so they are built again after the load.
  b = BucketsOfList();
  EXPECT_EQ(b.first[uint8_t{'A'}], nullptr);
  EXPECT_EQ(EntryKey(b.first[uint8_t{'C'}]), "C");
}

std::vector<std::string>* g_reported = nullptr;
// The callback ignores its context pointer and copies the text into the vector g_reported points
// to, which must be set before a load that can report.
void Record(void*, std::string_view detail) { g_reported->emplace_back(detail); }

TEST_F(DictionaryTest, EntriesThatFindTooLittleMemoryAreReportedAndSkipped) {
  std::vector<std::string> reported;
  g_reported = &reported;
  // Room for a few entries above the reserve: the rest are reported, and
  // loading goes on with each line.
  SetHeapCapacity(kEntryMemoryReserve + 40);
  // The 40 bytes above the reserve hold A and BB. CCC and DDDD no longer fit and are reported as
  // key, "=>" and replacement.
  LoadDictionaryBytes("A;1\r\nBB;2\r\nCCC;3\r\nDDDD;44\r\n", ';', {Record, nullptr});
  EXPECT_EQ(ListedEntries(), (Entries{{"BB", "2"}, {"A", "1"}}));
  EXPECT_EQ(reported, (std::vector<std::string>{"CCC=>3", "DDDD=>44"}));
  EXPECT_EQ(FileErrorLine(6, reported[0]), " #ERROR6:" + SJ("メモリ不足のため置換されません。[") + "CCC=>3]\r\n");
  // The detail is cut to 255 bytes with the entry's texts.
  reported.clear();
  SetHeapCapacity(kEntryMemoryReserve - 1);
  // The line has exactly 255 bytes and is read whole, but below the reserve not even a first entry
  // is stored.
  LoadDictionaryBytes(std::string(200, 'K') + ";" + std::string(54, 'R'), ';', {Record, nullptr});
  ASSERT_EQ(reported.size(), 1u);
  // "=>" is one byte longer than ';', so the detail would have 256 bytes and loses its last R: 200
  // + 2 + 53 = 255.
  EXPECT_EQ(reported[0], std::string(200, 'K') + "=>" + std::string(53, 'R'));
  EXPECT_EQ(EntryList, nullptr);
}

}  // namespace

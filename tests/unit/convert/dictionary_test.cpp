#include <gtest/gtest.h>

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

class DictionaryTest : public testing::Test {
 protected:
  HeadlessTest headless;
  HeapScope heap;
};

TEST_F(DictionaryTest, ReadsTheFileRulesIntoTheSortedList) {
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
    for (uint32_t n = 1 + (seed >> 16) % 4, s = seed; n > 0; --n, s /= 5) key += "AB\x82\xFF\t"[s % 5];
    std::string replacement = std::to_string(i);
    file += key + ";" + replacement + "\r\n";
    auto at = inserted.begin();
    while (at != inserted.end() &&
           !(std::lexicographical_compare(at->first.begin(), at->first.end(), key.begin(), key.end(),
                                          [](char a, char b) {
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

// The reference engine's buckets of the list.
TEST_F(DictionaryTest, BucketsHoldTheFirstAndLastEntryOfEachFirstByte) {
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
  b = BucketsOfList();
  EXPECT_EQ(b.first[uint8_t{'A'}], nullptr);
  EXPECT_EQ(EntryKey(b.first[uint8_t{'C'}]), "C");
}

std::vector<std::string>* g_reported = nullptr;
void Record(void*, std::string_view detail) { g_reported->emplace_back(detail); }

TEST_F(DictionaryTest, EntriesThatFindTooLittleMemoryAreReportedAndSkipped) {
  std::vector<std::string> reported;
  g_reported = &reported;
  // Room for a few entries above the reserve: the rest are reported, and
  // loading goes on with each line.
  SetHeapCapacity(kEntryMemoryReserve + 40);
  LoadDictionaryBytes("A;1\r\nBB;2\r\nCCC;3\r\nDDDD;44\r\n", ';', {Record, nullptr});
  EXPECT_EQ(ListedEntries(), (Entries{{"BB", "2"}, {"A", "1"}}));
  EXPECT_EQ(reported, (std::vector<std::string>{"CCC=>3", "DDDD=>44"}));
  EXPECT_EQ(FileErrorLine(6, reported[0]), " #ERROR6:" + SJ("メモリ不足のため置換されません。[") + "CCC=>3]\r\n");
  // The detail is cut to 255 bytes with the entry's texts.
  reported.clear();
  SetHeapCapacity(kEntryMemoryReserve - 1);
  LoadDictionaryBytes(std::string(200, 'K') + ";" + std::string(54, 'R'), ';', {Record, nullptr});
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_EQ(reported[0], std::string(200, 'K') + "=>" + std::string(53, 'R'));
  EXPECT_EQ(EntryList, nullptr);
}

}  // namespace

// The index of a short text against the index of every entry, with the
// hooks of the program's own run: the same bytes, the same replacements,
// the same polls with the same line count seen at each, and ESC at any poll
// stopping at the same place.
#include "convert/textindex.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "convert/engine.h"
#include "convert/index.h"
#include "convert_test_support.h"

namespace {

// What the run showed: every poll with the line count handed on before it,
// every replacement, and the bytes written.
struct Record {
  std::string output;
  std::vector<int32_t> countAtPoll;
  std::vector<std::string> fired;
  bool stopped = false;
  bool operator==(const Record&) const = default;
};

// For a failure: the record as text.
void PrintTo(const Record& r, std::ostream* os) {
  *os << (r.stopped ? "stopped" : "complete") << " counts at polls:";
  for (int32_t n : r.countAtPoll) *os << ' ' << n;
  *os << " fired:";
  for (const std::string& f : r.fired) *os << ' ' << f;
}

Record* g_record = nullptr;
int32_t g_shown = 0;
size_t g_escapeAt = SIZE_MAX;

uint8_t RecordPoll() {
  size_t n = g_record->countAtPoll.size();
  g_record->countAtPoll.push_back(g_shown);
  return n == g_escapeAt ? 0x1B : 0;
}
bool NeverSkip(int) { return false; }
bool AlwaysLooks() { return true; }
void LookSoon() {}

void RecordLines(void*, int32_t count) { g_shown = count; }

void RecordFired(void*, uint64_t at, uint64_t end, const DictionaryEntry* entry) {
  g_record->fired.push_back(std::to_string(at) + "-" + std::to_string(end) + ":" + std::string(EntryKey(entry)));
}

void Collect(void* context, const char* bytes, size_t count) {
  static_cast<std::string*>(context)->append(bytes, count);
}

Record Run(const MatchIndex& index, const std::string& text, size_t escapeAt) {
  static const ConvertKeyboard keyboard{RecordPoll, NeverSkip, AlwaysLooks, LookSoon};
  Record record;
  g_record = &record;
  g_shown = 0;
  g_escapeAt = escapeAt;
  ConvertHooks hooks;
  hooks.lineRead = RecordLines;
  hooks.keyboard = &keyboard;
  hooks.fired = RecordFired;
  record.stopped = ConvertBytes(index, reinterpret_cast<const uint8_t*>(text.data()), text.size(),
                                {Collect, &record.output}, nullptr, hooks) == ConvertResult::Stopped;
  record.countAtPoll.push_back(g_shown);  // the count at the end
  g_record = nullptr;
  return record;
}

// Both indexes over the text, without ESC and with ESC at every poll.
void ExpectSameRuns(const MatchIndex& full, const std::string& text, bool everyPoll) {
  MatchIndex small;
  BuildIndexForText(small, EntriesInOrder(), reinterpret_cast<const uint8_t*>(text.data()), text.size());
  Record whole = Run(full, text, SIZE_MAX);
  ASSERT_EQ(whole, Run(small, text, SIZE_MAX));
  size_t polls = whole.countAtPoll.size();
  for (size_t k = 0; k < polls; k += everyPoll ? 1 : polls / 3 + 1) {
    ASSERT_EQ(Run(full, text, k), Run(small, text, k)) << "ESC at poll " << k;
  }
  ReleaseMatchIndex(small);
}

struct Case {
  std::vector<std::string> dictionary;
  std::vector<std::string> texts;
};

// 名古 名古屋 あ in Shift-JIS, and a lead byte with its trail byte apart.
const std::string kNa = "\x96\xbc";
const std::string kKo = "\x8c\xc3";
const std::string kYa = "\x89\xae";
const std::string kA = "\x82\xa0";

const std::vector<Case> kCases = {
    // A first byte with a key of one byte whose longer keys the text does
    // not hold: the attempt must still step over the line ends behind it.
    {{"a;1", "ab;2", "abc;3", "x;X"},
     {"a\n\nz", "a\r\n\r\nz", "a\r\n\r\nab", "ab\r\nc", "a\r\nb", "xa\tb\r\n", "a\t\n\nza\n", "a\n", "a\n\n",
      "za\r\n\r\n\r\nq\nab\nabc\r\n"}},
    // Keys that begin the same way, long keys, a key of two bytes only.
    {{"ab;2", "abcd;4", "abce;5", "abcdef;6", "bc;7"},
     {"abcdef\nabce\r\n", "ab\ncd\r\nef", "a\n\nb", "abc\r\nd\r\n",
      "abcd\x01"
      "ef",
      "b\n\nc\nbc", "zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzza\r\n\r\nbcdab\nzz"}},
    // Shift-JIS: keys of whole characters, a lead byte with keys whose
    // other keys the text does not hold, a lead byte at the end.
    {{kNa + ";N", kNa + kKo + kYa + ";NGY", kA + ";A", kA + kA + ";AA", kKo + ";K"},
     {kNa + "\r\n" + kKo + kYa, "\x96", kNa + "\x96", kA + "\n\n" + kKo, "\x82\n\n\xa0",
      kNa + kKo + "\r\n" + kYa + "\x82", kKo + kA + "\r\n\r\n" + kNa + kKo + kYa + "\n",
      std::string(70, 'q') + kA + "\n\n" + kNa + "\x96"}},
    // Only keys of one byte, and a first byte whose keys the text holds
    // none of.
    {{"a;1", "b;2", "qq;3"}, {"ab\nba\r\n", "q\n\nz", "\x01q\x01q", "zzz"}},
};

TEST(TextIndexTest, HookedRunsEqualTheFullIndexAtEveryPoll) {
  for (const Case& c : kCases) {
    HeapScope heap;
    LoadLines(c.dictionary);
    MatchIndex full;
    BuildMatchIndex(full, EntriesInOrder());
    for (const std::string& text : c.texts) {
      SCOPED_TRACE(c.dictionary.front() + " / " + text);
      ExpectSameRuns(full, text, true);
    }
    ReleaseMatchIndex(full);
  }
}

// Random texts of the dictionaries' bytes, line ends and control bytes.
TEST(TextIndexTest, HookedRunsEqualTheFullIndexOnRandomTexts) {
  const std::string alphabet = "abcdefqxz\r\n\n\t\x01\x96\xbc\x8c\xc3\x89\xae\x82\xa0";
  std::mt19937 random(16);
  for (const Case& c : kCases) {
    HeapScope heap;
    LoadLines(c.dictionary);
    MatchIndex full;
    BuildMatchIndex(full, EntriesInOrder());
    for (int round = 0; round < 40; ++round) {
      std::string text;
      size_t length = random() % 160;
      for (size_t i = 0; i < length; ++i) text += alphabet[random() % alphabet.size()];
      SCOPED_TRACE(c.dictionary.front() + " / " + text);
      ExpectSameRuns(full, text, false);
    }
    ReleaseMatchIndex(full);
  }
}

}  // namespace

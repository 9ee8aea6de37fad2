#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "convert/dictionary.h"
#include "convert/engine.h"
#include "convert/parallel.h"
#include "convert_test_support.h"
#include "headless.h"
#include "platform/keys/keyboard.h"
#include "reference_engine.h"
#include "text/charset.h"

namespace {

struct EngineCase {
  const char* name;
  std::vector<std::string> dictionary;
  std::string input;
  std::string expected;
};

const std::string kClosing = std::string(" \r\n") + std::string("#ERROR9:変換処理中止"_sj) + "\r\n";

const std::string kTail = " and some text behind it";

// Forty keys that share their first four bytes, each its own replacement.
std::vector<std::string> ManyKeysOfOneBeginning() {
  std::vector<std::string> lines;
  for (char a = 'p'; a < 't'; ++a) {
    for (char b = 'q'; b < 'q' + 10; ++b) lines.push_back(std::string("ABCD") + a + b + ";" + a + b);
  }
  return lines;
}

// Thirty keys of five bytes that share their first four, each its own
// replacement: the node after the four has an edge into each of the four
// ranges of 64 byte values (so its children lie in all four quarters of
// their block of units), and more keys than one four-byte beginning has in
// most dictionaries. The text holds each key and a byte without one.
struct WideNode {
  std::vector<std::string> dictionary;
  std::string input;
  std::string expected;
};
WideNode WideNodeCase(const std::string& between) {
  const std::string lasts =
      std::string("!#09?@AMZ_`az~") + "\x80\x81\x9F\xA0\xA5\xB0\xBF\xC0\xCF\xDF\xE0\xEF\xF0\xFC\xFD\xFF";
  WideNode w;
  for (char last : lasts) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "<%02X>", static_cast<uint8_t>(last));
    w.dictionary.push_back(std::string("WIDE") + last + ";" + hex);
    w.input += "WID" + between + "E" + last + " ";
    w.expected += between + hex + " ";
  }
  w.dictionary.push_back("WIDE;e");
  w.input += "WIDE\x7F WIDE" + between + "\x42";
  w.expected += "e\x7F e" + between + "\x42";  // the line end behind the key stays behind it
  return w;
}

// A crowded beginning: more keys of one four-byte beginning than are
// compared at once, in the shapes that a structure over them must tell
// apart: keys of four to seven bytes, a key of eight bytes for each capital
// (with longer keys behind Q), many keys behind one eight-byte beginning
// (W), a key too long to be compared at once (L), keys of bytes FFh, a key
// with a NUL, and the shorter keys that the beginning itself begins with.
std::vector<std::string> CrowdedBeginningKeys() {
  std::vector<std::string> lines = {"SPLT;0",
                                    "SPLTa;1",
                                    "SPLTab;2",
                                    "SPLTabc;3",
                                    "S;s",
                                    "SP;sp",
                                    "SPLTabcQRS;qrs",
                                    "SPLTabcQR;qr",
                                    "SPLT\xFF\xFF\xFF\xFF;ff",
                                    "SPLT\xFF\xFF\xFF\xFF\xFF;fff",
                                    std::string("SPLTabc\0;zero", 13),
                                    "SPLTabcLmnopqrstuvwxyzabcdefghij;long"};
  for (char g = 'A'; g <= 'Z'; ++g) lines.push_back(std::string("SPLTabc") + g + ";G" + g);
  for (char a = 'a'; a < 'a' + 6; ++a) {
    for (char b = 'a'; b < 'a' + 5; ++b) lines.push_back(std::string("SPLTabcW") + a + b + ";w" + a + b);
  }
  return lines;
}

// Text enough on either side for the passes over 64 bytes at a time.
const std::string kPad(70, 'p');

class EngineTest : public testing::Test {
 protected:
  HeadlessTest headless;
  HeapScope heap;
};

// Both engines, the fast one read in blocks of several sizes so that
// attempts cross the blocks.
TEST_F(EngineTest, ConvertsTheCasesOfTheRules) {
  const std::vector<EngineCase> cases = {
      {"longer key wins", {"A;x", "AB;y"}, "ABC", "yC"},
      {"longer key fails, shorter matches", {"AB;y", "ABC;z"}, "ABD", "yD"},
      {"line end inside a match goes before the replacement", {"AB;y", "ABC;z"}, "AB\r\nC", "\r\nz"},
      {"early stop falls back to the single byte", {"AZ;u", "AB;v", "A;w"}, "AC", "wC"},
      {"matching goes on after a byte without keys", {"BC;y"}, "ABCD", "AyD"},
      {"failed attempt gives its bytes back", {"ABC;z"}, "ABX", "ABX"},
      {"given-back bytes start a later match", {"ABC;z", "BX;q"}, "ABX", "Aq"},
      {"second byte of a character never starts a match", {"A;x"}, "\x83\x41", "\x83\x41"},
      {"second byte is copied after a failed attempt",
       {"\x83\x42;y", "A;x"},
       "\x83\x41"
       "A",
       "\x83\x41x"},
      {"empty replacement deletes the key", {"AB"}, "xAByAB", "xy"},
      {"empty input", {"A;x"}, "", ""},
      // The end of the input is a mismatch of the key that goes on past it.
      {"input ends inside the only key that could match", {"ABC;z"}, "xAB", "xAB"},
      {"a complete key wins when the input ends inside a longer one", {"AB;y", "ABC;z"}, "AB", "y"},
      {"the same with a line end after it", {"AB;y", "ABC;z"}, "xAB\r\n", "xy\r\n"},
      {"line ends between the held bytes go before the replacement", {"AB;y", "ABC;z"}, "A\r\nB\t", "\r\ny\t"},
      {"a one-byte key wins when the input ends inside longer ones", {"ABC;z", "A;w"}, "AB", "wB"},
      {"the same without the end", {"ABC;z", "A;w"}, "ABD", "wBD"},
      {"of several candidates the longest complete one wins",
       {"ABCDE;1", "ABCD;2", "ABC;3", "AB;4", "A;5"},
       "xABCD",
       "x2"},
      {"every key that goes on past the end is passed over", {"ABCDE;1", "ABCX;2", "AB;4"}, "ABC", "4C"},
      {"given-back bytes are looked at again at the end", {"ABCD;z", "BC;w"}, "ABC", "Aw"},
      {"given-back bytes after the end match a one-byte key", {"ABC;z", "B;w"}, "AB", "Aw"},
      {"given-back control bytes stay in order", {"ABCD;z", "C;w"}, "A\r\nB\tC", "A\r\nB\tw"},
      {"a two-byte key at the end of the input inside a longer one",
       {"\x82\xA0\x82\xA2;\x82\xA4", "\x82\xA0;\x82\xA8"},
       "x\x82\xA0",
       "x\x82\xA8"},
      {"a lead byte given back at the end keeps its second byte",
       {"A\x82\xA0\x82;z", "\xA0;w"},
       "A\x82\xA0",
       "A\x82\xA0"},
      {"lead byte at the end without keys", {"A;x"}, "A\x82", "x\x82"},
      {"lead byte at the end with keys", {"\x82\xA0;x"}, "\x82", "\x82"},
      {"key ending with a lead byte ends inside a character",
       {"A\x83;x", "B;y"},
       "A\x83"
       "B",
       "xy"},
      {"later of equal keys wins", {"A;1", "A;2", "A;3", "B;4"}, "AB", "34"},
      {"key with a control byte never matches", {"A\tB;x"}, "A\tB AB", "A\tB AB"},
      {"key with a control byte cannot be matched at the end either", {"A\tB;x", "A;y"}, "yA", "yy"},
      {"key beginning with a control byte is never looked up", {"\tA;x"}, "\tA", "\tA"},
      {"control inside a match goes before the replacement", {"AB;y"}, "A\tB", "\ty"},
      {"control after the match stays after it", {"AB;y"}, "AB\tC", "y\tC"},
      {"control after a lead with keys keeps the second byte pending", {"\x82\xA0;x", "A;y"}, "\x82\r\nA", "\x82\r\nA"},
      {"control after a lead without keys ends the character", {"A;y"}, "\x83\r\nA", "\x83\r\ny"},
      {"a lead after a failed attempt at a lead is copied with its pair",
       {"\x82\xA0\x82\xA0;x"},
       "\x82\xA0\x82\xA2",
       "\x82\xA0\x82\xA2"},
      {"replacements of two-byte text",
       {"\x82\xA0\x82\xA2;\x82\xA4", "\x82\xA0;\x82\xA8"},
       "\x82\xA0\x82\xA2\x82\xA0x",
       "\x82\xA4\x82\xA8x"},
      {"empty key never matches", {";x", "A;y"}, ";A", ";y"},
      {"long run of controls inside a match",
       {"AB;y"},
       "A" + std::string(700, '\n') + "B",
       std::string(700, '\n') + "y"},
      {"long run of controls at the end of the input",
       {"AB;y"},
       "A" + std::string(700, '\t'),
       "A" + std::string(700, '\t')},
      {"long run of controls at the end after a complete key",
       {"AB;y", "ABC;z"},
       "AB" + std::string(700, '\t'),
       "y" + std::string(700, '\t')},
      // Keys of four bytes or more, with text enough behind them that the
      // rest of such keys is compared at once.
      {"of keys with the same four bytes the longest that matches wins",
       {"ABCDE;1", "ABCDEFG;2", "ABCDEFGH;3", "ABCD;4"},
       "ABCDEFGX" + kTail,
       "2X" + kTail},
      {"a key of more than twenty bytes",
       {"ABCDEFGHIJKLMNOPQRSTUVWXYZ;1", "ABCD;2"},
       "ABCDEFGHIJKLMNOPQRSTUVWXYZ!" + kTail,
       "1!" + kTail},
      {"a key of more than twenty bytes fails at its end",
       {"ABCDEFGHIJKLMNOPQRSTUVWXYZ;1", "ABCD;2"},
       "ABCDEFGHIJKLMNOPQRSTUVWXY!" + kTail,
       "2EFGHIJKLMNOPQRSTUVWXY!" + kTail},
      {"line end inside the rest of a long key", {"ABCDEFGH;1", "ABCD;2"}, "ABCDEF\r\nGH" + kTail, "\r\n1" + kTail},
      {"line end after the byte a long key fails at",
       {"ABCDEFGH;1", "ABCD;2"},
       "ABCDEX\r\nGH" + kTail,
       "2EX\r\nGH" + kTail},
      {"line end right after a key of four bytes", {"ABCDEFGH;1", "ABCD;2"}, "ABCD\r\nE" + kTail, "2\r\nE" + kTail},
      {"key with a control byte after its first four", {"ABCD\tE;1", "ABCD;2"}, "ABCD\tE" + kTail, "2\tE" + kTail},
      {"a long key of two-byte characters",
       {"\x82\xA0\x82\xA2\x82\xA4;x", "\x82\xA0\x82\xA2;y"},
       "\x82\xA0\x82\xA2\x82\xA4\x82\xA0\x82\xA2" + kTail,
       "xy" + kTail},
      {"more keys with the same four bytes than are compared at once", ManyKeysOfOneBeginning(),
       "ABCDqq ABCDpz ABCDq" + kTail, "qq pz ABCDq" + kTail},
      // The automaton's edge cases.
      {"a node with children in each quarter of its block", WideNodeCase("").dictionary, WideNodeCase("").input + kTail,
       WideNodeCase("").expected + kTail},
      {"the same with a line end inside every key", WideNodeCase("\r\n").dictionary, WideNodeCase("\r\n").input,
       WideNodeCase("\r\n").expected},
      {"the same with an LF inside every key, among long text", WideNodeCase("\n").dictionary,
       kPad + WideNodeCase("\n").input + kPad, kPad + WideNodeCase("\n").expected + kPad},
      {"keys that begin one another, through a chain",
       {"ABCDEFGH;1", "ABCDEF;2", "ABCD;3", "AB;4"},
       "ABCDEFG ABCDE ABC ABCDEFGH" + kTail,
       "2G 3E 4C 1" + kTail},
      {"a two-byte key across a line end",
       {"\x82\xA0\x82\xA2;x"},
       kPad + "\x82\xA0\r\n\x82\xA2" + kPad,
       kPad + "\r\nx" + kPad},
      {"a second byte that is a key's first byte begins no match",
       {"\x82\xA0;x", "\x41;y"},
       kPad + "\x81\x82\xA0\x83\x41\x82\xA0" + kPad,
       kPad + "\x81\x82\xA0\x83\x41x" + kPad},
      {"the same in runs of lead bytes",
       {"\x82\xA0;x"},
       kPad + "\x82\x82\x82\xA0\x82\x82\xA0" + kPad,
       kPad + "\x82\x82x\x82\x82\xA0" + kPad},
      {"control bytes inside long keys among long text",
       {"ABCDEFGH;1", "ABCD;2"},
       kPad +
           "A\tBCD\x1B"
           "EFGH ABC\x01"
           "DX" +
           kPad,
       kPad +
           "\t\x1B"
           "1 \x01"
           "2X" +
           kPad},
      {"the input ends inside a long key", {"ABCDEFGH;1", "ABCD;2"}, kPad + "ABCDEFG", kPad + "2EFG"},
      {"keys of three bytes with replacements that fill their slot, and one longer",
       {"ABC;123456789012345", "XYZ;1234567890123456", "XY;-", "AB;="},
       "ABC XYZ ABX XYA" + kTail,
       "123456789012345 1234567890123456 =X -A" + kTail},
      // A crowded beginning.
      {"crowded beginning: a key behind its eight-byte beginning", CrowdedBeginningKeys(),
       "SPLTabcQRS SPLTabcQRX SPLTabcQX SPLTabcD" + kTail, "qrs qrX GQX GD" + kTail},
      {"crowded beginning: keys of four to seven bytes where no longer key matches", CrowdedBeginningKeys(),
       "SPLTabcz SPLTabX SPLTaX SPLTX SPLX SPX SX" + kTail, "3z 2X 1X 0X spLX spX sX" + kTail},
      {"crowded beginning: many keys behind one eight-byte beginning", CrowdedBeginningKeys(),
       "SPLTabcWab SPLTabcWfe SPLTabcWza SPLTabcWa" + kTail, "wab wfe GWza GWa" + kTail},
      {"crowded beginning: a key too long to compare at once", CrowdedBeginningKeys(),
       "SPLTabcLmnopqrstuvwxyzabcdefghij! SPLTabcLmnopqrstuvwxyzabcdefghi!" + kTail,
       "long! GLmnopqrstuvwxyzabcdefghi!" + kTail},
      {"crowded beginning: keys of bytes FFh and a key with a NUL", CrowdedBeginningKeys(),
       "SPLT\xFF\xFF\xFF\xFF\xFF SPLT\xFF\xFF\xFF\xFF! SPLT\xFF\xFF\xFF! " + std::string("SPLTabc\0!", 9) + kTail,
       "fff ff! 0\xFF\xFF\xFF! " + std::string("3\0!", 3) + kTail},
      {"crowded beginning: line ends inside the first and the second four bytes", CrowdedBeginningKeys(),
       "SPLTa\r\nbcQRS SPLTabcQ\r\nRS SPLTab\r\nX" + kTail, "\r\nqrs \r\nqrs 2\r\nX" + kTail},
      {"crowded beginning: the input ends inside its keys", CrowdedBeginningKeys(),
       kPad + "SPLTabcQR SPLTabcQ SPLTabcW", kPad + "qr GQ GW"},
      {"crowded beginning: the input ends behind a key of eight bytes or more", CrowdedBeginningKeys(),
       kPad + "SPLTabcQRSX SPLTabcWe", kPad + "qrsX GWe"},
      {"the input ends inside a long key after a line end",
       {"ABCDEFGH;1", "ABCDE;2"},
       kPad + "ABCDE\r\nFG",
       kPad + "2\r\nFG"},
  };
  for (const EngineCase& c : cases) {
    SCOPED_TRACE(c.name);
    HeapScope scope;
    LoadLines(c.dictionary);
    EXPECT_EQ(ConvertReference(c.input).output, c.expected) << "reference";
    for (size_t chunk : {size_t{1}, size_t{2}, size_t{3}, size_t{64}, size_t{1} << 20}) {
      EXPECT_EQ(ConvertWithEngine(c.input, chunk).output, c.expected) << "blocks of " << chunk;
      EXPECT_EQ(ConvertWithEngine(c.input, chunk, nullptr, nullptr, SIZE_MAX, false).output, c.expected)
          << "without polling, blocks of " << chunk;
    }
  }
}

// What the countdown shows each time the keyboard is looked at, as the
// screen would show it.
struct Observed {
  int32_t count = 0;          // the latest count handed on
  std::vector<int32_t> seen;  // the count at each poll
  int polls = 0;
  int escAt = 0;  // the poll that finds ESC, 0 for none
};
Observed* g_observed = nullptr;

void RecordLine(void*, int32_t count) { g_observed->count = count; }

void WatchPolls(Observed& o) {
  g_observed = &o;
  SetPollHook([] {
    ++g_observed->polls;
    g_observed->seen.push_back(g_observed->count);
    if (g_observed->polls == g_observed->escAt) PushKeyBytes("\x1b");
  });
}

TEST_F(EngineTest, CountsEachLineEndOnceWhenItIsFirstTaken) {
  LoadLines({"ABC;z"});
  // The attempt at A reads the first CR ahead; B, CR and LF are then taken
  // again from the given-back bytes without counting the CR again.
  // Polls: A, B, CR, LF, D, CR, LF.
  const std::string input = "AB\r\nD\r\n";
  const std::vector<int32_t> expected = {0, 1, 1, 1, 1, 2, 2};
  Observed reference;
  WatchPolls(reference);
  EXPECT_EQ(ConvertReference(input, RecordLine).output, input);
  EXPECT_EQ(reference.seen, expected);
  for (size_t chunk : {size_t{1}, size_t{4096}}) {
    Observed fast;
    WatchPolls(fast);
    EXPECT_EQ(ConvertWithEngine(input, chunk, RecordLine).output, input);
    EXPECT_EQ(fast.seen, expected);
    EXPECT_EQ(fast.count, 2);
  }
  SetPollHook(nullptr);
}

TEST_F(EngineTest, EscStopsWithTheClosingLinesAndDropsTheRest) {
  LoadLines({"BC;y"});
  // Polls: A, then B (the attempt at B takes C); ESC is read with D in hand.
  for (int escAt : {1, 2, 3}) {
    SCOPED_TRACE(escAt);
    const std::string expected[] = {kClosing, "A" + kClosing, "Ay" + kClosing};
    Observed reference;
    reference.escAt = escAt;
    WatchPolls(reference);
    ReferenceResult r = ConvertReference("ABCDE");
    EXPECT_TRUE(r.stopped);
    EXPECT_EQ(r.output, expected[escAt - 1]);
    Observed fast;
    fast.escAt = escAt;
    WatchPolls(fast);
    EngineRun f = ConvertWithEngine("ABCDE", 2);
    EXPECT_TRUE(f.stopped);
    EXPECT_EQ(f.output, expected[escAt - 1]);
  }
  SetPollHook(nullptr);
}

// Without a poll hook the engine may count many polls down at once where
// none of them would look at the keyboard: the count must stay exact.
TEST_F(EngineTest, CountsThePollsDownExactlyWhenNoneLooks) {
  LoadLines({"\x82\xA0\x82\xA2;x", "A;y", "\x82\xA4\x82\xA6\x82\xA8;z"});
  std::string input;
  for (int i = 0; i < 400; ++i)
    input += i % 7 ? "\x82\xA0\x82\xA4"
                     "AB\x88\x9F"
                   : "\r\n\x82\xA4\x82\xA6\x82\xA8";
  Observed reference;
  WatchPolls(reference);
  std::string expected = ConvertReference(input, RecordLine).output;
  SetPollHook(nullptr);
  keyboard_detail::pollCountdown = 1000000;
  Observed fast;
  g_observed = &fast;
  EXPECT_EQ(ConvertWithEngine(input, 1 << 16, RecordLine).output, expected);
  EXPECT_EQ(keyboard_detail::pollCountdown, 1000000 - reference.polls);
  EXPECT_EQ(fast.count, reference.count);
  EXPECT_EQ(fast.count, std::count(input.begin(), input.end(), '\r'));
}

TEST_F(EngineTest, OtherKeysAreConsumedAndIgnored) {
  LoadLines({"B;y"});
  PushKeyBytes("xq\r");
  EXPECT_EQ(ConvertWithEngine("ABC").output, "AyC");
  EXPECT_EQ(PollKey(), 0);
}

TEST_F(EngineTest, ReadErrorKeepsWhatWasConvertedBeforeIt) {
  LoadLines({"ABC;y"});
  // The second attempt at A fails to read: it writes nothing.
  for (bool poll : {true, false}) {
    EngineRun run = ConvertWithEngine("ABCABD", 1, nullptr, nullptr, 5, poll);
    EXPECT_TRUE(run.readError);
    EXPECT_EQ(run.output, "y");
  }
}

// Random dictionaries and documents over a few bytes that collide often:
// letters, control bytes, lead bytes and bytes that are also second bytes.
TEST_F(EngineTest, FastEngineAgreesWithTheReferenceOnRandomCases) {
  const std::string alphabet =
      std::string("ABCA") + "\x82\x83\xA0\xA2" + "\x41\x9F\xE0" + "\r\n\t" + std::string(1, '\0') + ";";
  const std::string keyAlphabet = std::string("ABCA") + "\x82\x83\xA0\xA2" + "\x9F\xE0" + "\n\t";
  std::mt19937 random(20260912);
  auto pick = [&](const std::string& from) { return from[random() % from.size()]; };
  auto text = [&](const std::string& from, size_t maxLength) {
    std::string s;
    size_t n = random() % (maxLength + 1);
    for (size_t i = 0; i < n; ++i) s += pick(from);
    return s;
  };
  for (int round = 0; round < 6000; ++round) {
    SCOPED_TRACE(round);
    HeapScope scope;
    std::vector<std::string> keys;
    std::vector<std::string> lines;
    size_t entries = random() % 12;
    for (size_t i = 0; i < entries; ++i) {
      std::string key;
      if (!keys.empty() && random() % 3 == 0) {
        // A prefix or an extension of an earlier key, or the same key.
        key = keys[random() % keys.size()];
        int how = static_cast<int>(random() % 3);
        if (how == 0 && key.size() > 1) key.resize(1 + random() % (key.size() - 1));
        if (how == 1) key += text(keyAlphabet, 3);
      } else {
        key = text(keyAlphabet, 5);
        if (key.empty()) key = "A";
      }
      keys.push_back(key);
      lines.push_back(key + ";" + text("xyz\x82\xA4\t", 3));
    }
    if (random() % 4 == 0) lines.insert(lines.begin(), "");  // a first line that is not a separator
    LoadLines(lines);
    std::string input;
    bool longInput = round % 4 == 3;  // long enough for the engine's passes over 64 bytes at a time
    if (longInput) {
      while (input.size() < 200 + random() % 600) {
        if (!keys.empty() && random() % 3 == 0) {
          input += keys[random() % keys.size()];
        } else {
          input += text(alphabet, 6);
        }
      }
    } else if (random() % 2 == 0) {
      input = text(alphabet, 40);
    } else {
      // Keys one after another, with bytes between and a last one cut short.
      size_t pieces = random() % 8;
      for (size_t i = 0; i < pieces && !keys.empty(); ++i) {
        std::string k = keys[random() % keys.size()];
        if (random() % 3 == 0) k.insert(random() % (k.size() + 1), std::string(1, pick("\r\n\t")));
        if (i + 1 == pieces && random() % 2 == 0) k.resize(random() % (k.size() + 1));
        input += k + text(alphabet, 2);
      }
    }
    int escAt = random() % 5 == 0 ? static_cast<int>(random() % (input.size() + 2)) : 0;
    Observed reference;
    reference.escAt = escAt;
    WatchPolls(reference);
    ReferenceResult r = ConvertReference(input, RecordLine);
    size_t chunk = longInput && random() % 2 ? 64 + random() % 300 : 1 + random() % 6;
    // Read as a file is read, first, before any index is made: the whole
    // document in hand, converted with the index of only the keys it may
    // hold (on the calling thread, or after the threads' first read).
    if (escAt == 0) {
      if (round % 2) SetParallelConversion(1, size_t{1} << 19, size_t{1} << 19);
      EngineRun batchWhole = ConvertWithEngine(input, chunk, nullptr, nullptr, SIZE_MAX, false, true);
      ResetParallelConversion();
      ASSERT_EQ(batchWhole.output, r.output) << "without polling, read whole, input " << testing::PrintToString(input)
                                             << " dictionary " << testing::PrintToString(lines);
    }
    Observed fast;
    fast.escAt = escAt;
    WatchPolls(fast);
    EngineRun f = ConvertWithEngine(input, chunk, RecordLine);
    ASSERT_EQ(f.output, r.output) << "input " << testing::PrintToString(input) << " chunk " << chunk << " dictionary "
                                  << testing::PrintToString(lines) << " esc " << escAt;
    ASSERT_EQ(f.stopped, r.stopped);
    ASSERT_EQ(fast.seen, reference.seen);
    ASSERT_EQ(fast.count, reference.count);
    ASSERT_EQ(fast.polls, reference.polls);
    // Read as a file is read, polled: the whole document in hand before the
    // conversion starts.
    Observed whole;
    whole.escAt = escAt;
    WatchPolls(whole);
    if (round % 2) SetParallelConversion(1, size_t{1} << 19, size_t{1} << 19);
    EngineRun w = ConvertWithEngine(input, chunk, RecordLine, nullptr, SIZE_MAX, true, true);
    ResetParallelConversion();
    ASSERT_EQ(w.output, r.output) << "read whole, input " << testing::PrintToString(input) << " dictionary "
                                  << testing::PrintToString(lines) << " esc " << escAt;
    ASSERT_EQ(w.stopped, r.stopped);
    ASSERT_EQ(whole.seen, reference.seen);
    ASSERT_EQ(whole.polls, reference.polls);
    if (escAt == 0) {
      EngineRun batch = ConvertWithEngine(input, chunk, nullptr, nullptr, SIZE_MAX, false);
      ASSERT_EQ(batch.output, r.output) << "without polling, input " << testing::PrintToString(input);
    }
  }
  SetPollHook(nullptr);
}

// Dictionaries of words of two-byte characters, long enough and sharing
// their beginnings often (some beginnings with more keys than are compared
// at once, some keys of more than twenty bytes), on documents of such text
// with line ends and a few other bytes among it.
TEST_F(EngineTest, FastEngineAgreesWithTheReferenceOnWordsOfTwoByteText) {
  const std::vector<std::string> characters = {"\x82\xA0", "\x82\xA2", "\x82\xA4", "\x88\x9F", "\x81\x42", "\x82\x20"};
  std::mt19937 random(20260914);
  auto word = [&](size_t most) {
    std::string s;
    for (size_t n = 1 + random() % most; n > 0; --n) s += characters[random() % characters.size()];
    return s;
  };
  for (int round = 0; round < 400; ++round) {
    SCOPED_TRACE(round);
    HeapScope scope;
    std::vector<std::string> keys;
    std::vector<std::string> lines;
    size_t entries = 1 + random() % 80;
    std::string beginning = word(2);
    for (size_t i = 0; i < entries; ++i) {
      std::string key = random() % 2 ? beginning + word(random() % 4 ? 4 : 12) : word(6);
      if (random() % 8 == 0) key.insert(random() % (key.size() + 1), "\r");
      keys.push_back(key);
      lines.push_back(key + ";" + word(2));
    }
    LoadLines(lines);
    std::string input;
    while (input.size() < 100 + random() % 900) {
      int what = static_cast<int>(random() % 10);
      if (what < 4) {
        std::string k = keys[random() % keys.size()];
        if (random() % 3 == 0) k.resize(random() % (k.size() + 1));
        input += k;
      } else if (what < 8) {
        input += word(3);
      } else if (what == 8) {
        input += "\r\n";
      } else {
        input += "A;\t";
      }
    }
    Observed reference;
    WatchPolls(reference);
    ReferenceResult r = ConvertReference(input, RecordLine);
    size_t chunk = random() % 2 ? 64 + random() % 300 : size_t{1} << 16;
    // Read whole, before any index is made (see above).
    if (round % 2) SetParallelConversion(1, size_t{1} << 19, size_t{1} << 19);
    EngineRun whole = ConvertWithEngine(input, chunk, nullptr, nullptr, SIZE_MAX, false, true);
    ResetParallelConversion();
    ASSERT_EQ(whole.output, r.output) << "read whole, input " << testing::PrintToString(input);
    Observed fast;
    WatchPolls(fast);
    EngineRun f = ConvertWithEngine(input, chunk, RecordLine);
    ASSERT_EQ(f.output, r.output) << "input " << testing::PrintToString(input) << " chunk " << chunk << " dictionary "
                                  << testing::PrintToString(lines);
    ASSERT_EQ(fast.seen, reference.seen);
    ASSERT_EQ(fast.polls, reference.polls);
    EngineRun batch = ConvertWithEngine(input, chunk, nullptr, nullptr, SIZE_MAX, false);
    ASSERT_EQ(batch.output, r.output) << "without polling, input " << testing::PrintToString(input);
  }
  SetPollHook(nullptr);
}

// Dictionaries of thousands of keys over every byte a key may hold (so that
// units of many blocks lie side by side and a node has up to 224 children),
// long keys among them, keys that begin one another, many keys of one
// beginning: the engine must find exactly the keys the reference finds, in
// documents of the keys, their beginnings, bytes between and line ends.
TEST_F(EngineTest, FastEngineAgreesWithTheReferenceOnLargeDictionaries) {
  std::mt19937 random(20261221);
  auto byte = [&] { return static_cast<char>(0x20 + random() % 0xE0); };
  auto bytes = [&](size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) s += byte();
    return s;
  };
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE(round);
    HeapScope scope;
    std::vector<std::string> keys;
    std::vector<std::string> lines;
    // A few crowded beginnings (one of each length up to eight bytes).
    std::vector<std::string> beginnings;
    for (size_t n = 1; n <= 8; ++n) beginnings.push_back(bytes(n));
    // (From about 8,000 keys on, the index is built in parts on threads.)
    size_t entries = round % 2 ? 9000 + random() % 4000 : 2000 + random() % 3000;
    for (size_t i = 0; i < entries; ++i) {
      std::string key;
      int how = static_cast<int>(random() % 8);
      if (how < 3) {
        key = beginnings[random() % beginnings.size()] + bytes(random() % 6);
      } else if (how == 3 && !keys.empty()) {
        key = keys[random() % keys.size()];
        key += bytes(1 + random() % 20);  // an extension, often past the sixteen bytes compared at once
      } else if (how == 4 && !keys.empty()) {
        key = keys[random() % keys.size()];
        key.resize(1 + random() % key.size());  // a beginning of another key
      } else {
        key = bytes(1 + random() % 12);
      }
      if (random() % 40 == 0) key.insert(1 + random() % key.size(), "\r");
      keys.push_back(key);
      lines.push_back(key + ";<" + std::to_string(i) + ">");
    }
    LoadLines(lines);
    std::string input;
    while (input.size() < 30000) {
      int what = static_cast<int>(random() % 10);
      if (what < 5) {
        std::string k = keys[random() % keys.size()];
        if (random() % 3 == 0) k.resize(random() % (k.size() + 1));
        if (random() % 6 == 0 && !k.empty()) k.insert(random() % k.size(), random() % 2 ? "\r\n" : "\t");
        input += k;
      } else if (what < 9) {
        input += bytes(1 + random() % 4);
      } else {
        input += "\r\n";
      }
    }
    ReferenceResult r = ConvertReference(input);
    for (size_t chunk : {size_t{97}, size_t{1} << 16}) {
      EXPECT_EQ(ConvertWithEngine(input, chunk).output, r.output) << "blocks of " << chunk;
      EXPECT_EQ(ConvertWithEngine(input, chunk, nullptr, nullptr, SIZE_MAX, false).output, r.output)
          << "without polling, blocks of " << chunk;
    }
  }
}

// A growing output: the engine writes the whole conversion into the block
// it was lent and gives it to the sink once, at the end, from that block;
// the bytes are those of a conversion flushed block by block.
TEST_F(EngineTest, AGrowingOutputHoldsTheWholeConversionInItsBlock) {
  LoadLines({"A;" + std::string(300, 'r'), "BC;x", "DEFG;" + std::string(100, 'q')});
  struct Writes {
    std::string bytes;
    int calls = 0;
    const char* from = nullptr;
  };
  auto collect = [](void* context, const char* bytes, size_t count) {
    auto& w = *static_cast<Writes*>(context);
    w.bytes.append(bytes, count);
    w.from = bytes;
    ++w.calls;
  };
  std::string many;
  for (int i = 0; i < 4000; ++i) many += (i % 3 == 0 ? "A" : i % 3 == 1 ? "BCx" : "DEFG\r\n");
  // Empty, smaller than the engine's block, and many times larger.
  for (const std::string& text : {std::string(), std::string("zAzBCz"), many}) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    Writes flushed;
    ConvertBytes(DictionaryIndex(), bytes, text.size(), {collect, &flushed});
    ConvertScratch scratch;
    scratch.growOutput = true;
    Writes grown;
    ConvertBytes(DictionaryIndex(), bytes, text.size(), {collect, &grown}, &scratch);
    EXPECT_EQ(grown.bytes, flushed.bytes);
    EXPECT_EQ(grown.calls, text.empty() ? 0 : 1);
    if (!text.empty()) {
      EXPECT_EQ(grown.from, scratch.output.data());
      EXPECT_GE(scratch.output.size(), grown.bytes.size());
    }
  }
}

}  // namespace

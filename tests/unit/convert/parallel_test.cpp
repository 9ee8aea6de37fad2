// The conversion of a large input in pieces on several threads gives the
// bytes of one conversion of the whole input.
#include <gtest/gtest.h>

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

namespace {

class ParallelTest : public testing::Test {
 protected:
  HeadlessTest headless;
  void TearDown() override { ResetParallelConversion(); }
};

int32_t g_lastCount = -1;
void RecordCount(void*, int32_t count) { g_lastCount = count; }

// CRs, and LFs that follow no CR.
int32_t LineEnds(const std::string& input) {
  int32_t n = 0;
  for (size_t i = 0; i < input.size(); ++i) {
    if (input[i] == '\r' || (input[i] == '\n' && (i == 0 || input[i - 1] != '\r'))) ++n;
  }
  return n;
}

TEST_F(ParallelTest, CutsOnlyWhereNoConversionCanReachAcross) {
  HeapScope scope;
  LoadLines({"ab;x", "c;y", "\x82\xa0\x82\xa2;z"});  // あい
  DictionaryIndex();
  BuildCutTable();
  struct Case {
    std::string bytes;  // the cut is after them
    bool cut;
  };
  const Case cases[] = {
      {"xy", true},                           // neither byte is in a key
      {"ab", false},                          // "ab" stands in a key: a match could have gone on
      {"xc", false},                          // c begins a key: an attempt could begin at it
      {"x\r", false},                         // a control byte: a match skips it
      {"\rx", false},      {"x\x82", false},  // a lead byte
      {"\x82\xa0", false},                    // the first two bytes of あい
      {"\x82\xa4", true},                     // う: stands in no key
      {"a", false},                           // not two bytes
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MayCutAt(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size()), c.cut) << c.bytes;
  }
}

// Random dictionaries and documents, converted in many small pieces on
// three threads, against the reference.
TEST_F(ParallelTest, PiecesGiveTheBytesOfOneConversion) {
  const std::string keyAlphabet = std::string("ABCA") + "\x82\x83\xA0\xA2\x9F\xE0" + "\n\t";
  // The text also has bytes that no key holds, so that it can be cut.
  const std::string alphabet = keyAlphabet + "xyz  \r\n" + std::string(1, '\0');
  std::mt19937 random(19930912);
  auto text = [&](const std::string& from, size_t maxLength) {
    std::string s;
    size_t n = random() % (maxLength + 1);
    for (size_t i = 0; i < n; ++i) s += from[random() % from.size()];
    return s;
  };
  for (int round = 0; round < 600; ++round) {
    SCOPED_TRACE(round);
    HeapScope scope;
    std::vector<std::string> lines;
    size_t entries = 1 + random() % 10;
    for (size_t i = 0; i < entries; ++i) {
      std::string key = text(keyAlphabet, 4);
      if (key.empty()) key = "A";
      lines.push_back(key + ";" + text("pq\x82\xA4", 3));
    }
    LoadLines(lines);
    std::string input;
    while (input.size() < 300 + random() % 3000) input += text(alphabet, 12);
    if (round % 2) {
      // The input ends inside a key, where a shorter one may still match.
      std::string last = lines[random() % lines.size()];
      input += last.substr(0, random() % last.find(';') + 1);
    }
    ResetParallelConversion();
    SetParallelConversion(1, 0, 0);
    std::string expected = ConvertReference(input).output;
    SetParallelConversion(3, 16 + random() % 400, 0);
    for (bool poll : {false, true}) {
      g_lastCount = -1;
      EngineRun run = ConvertWithEngine(input, 1 + random() % 700, RecordCount, nullptr, SIZE_MAX, poll);
      ASSERT_EQ(run.output, expected) << "poll " << poll;
      EXPECT_FALSE(run.stopped);
      EXPECT_EQ(g_lastCount, LineEnds(input));
    }
  }
}

TEST_F(ParallelTest, EscapeStopsBetweenPieces) {
  HeapScope scope;
  LoadLines({"AB;x"});
  std::string input;
  for (int i = 0; i < 2000; ++i) input += "AB yz\r\n";
  SetParallelConversion(4, 256, 0);
  PushKeyBytes("q\x1b");  // another key first: consumed and ignored
  EngineRun run = ConvertWithEngine(input, 1 << 16, nullptr, nullptr, SIZE_MAX, true);
  EXPECT_TRUE(run.stopped);
  // ESC was waiting before the first piece: nothing of the text is written.
  EXPECT_EQ(run.output, StopLines());
  EXPECT_EQ(PollKey(), 0);
}

// ESC that comes while the conversion runs (here: pressed when the first
// count is shown) stops it at the beginning of a later piece: what was
// written is the beginning of the whole conversion, up to a piece.
void PressEscapeOnce(void* context, int32_t) {
  auto& pressed = *static_cast<bool*>(context);
  if (!pressed) PushKeyBytes("\x1b");
  pressed = true;
}

TEST_F(ParallelTest, EscapeWhileRunningKeepsTheConvertedBeginning) {
  HeapScope scope;
  LoadLines({"AB;x"});
  std::string input;
  for (int i = 0; i < 4000; ++i) input += "AB yz\r\n";
  SetParallelConversion(1, 0, 0);
  std::string whole = ConvertWithEngine(input, 1 << 16, nullptr, nullptr, SIZE_MAX, false).output;
  SetParallelConversion(4, 1024, 0);
  bool pressed = false;
  EngineRun run = ConvertWithEngine(input, 1 << 16, PressEscapeOnce, &pressed, SIZE_MAX, true);
  ASSERT_TRUE(run.stopped);
  std::string_view closing = StopLines();
  ASSERT_GT(run.output.size(), closing.size());
  std::string_view written = std::string_view(run.output).substr(0, run.output.size() - closing.size());
  EXPECT_EQ(std::string_view(run.output).substr(written.size()), closing);
  EXPECT_GT(written.size(), 0u);
  EXPECT_LT(written.size(), whole.size());
  EXPECT_EQ(written, std::string_view(whole).substr(0, written.size()));
}

// A window that can be cut, then text with nowhere to cut: what was
// converted in pieces comes first, then the rest on one thread.
TEST_F(ParallelTest, APieceThenTextWithNowhereToCut) {
  HeapScope scope;
  LoadLines({"A;x", "AB;y", "Q;q"});
  std::string input;
  for (int i = 0; i < 200; ++i) input += "Q zz ";
  input += std::string(3000, 'A') + "B  Q";
  SetParallelConversion(1, 0, 0);
  std::string expected = ConvertWithEngine(input).output;
  SetParallelConversion(3, 256, 0);
  for (bool poll : {false, true}) {
    g_lastCount = -1;
    EXPECT_EQ(ConvertWithEngine(input, 100, RecordCount, nullptr, SIZE_MAX, poll).output, expected) << poll;
  }
}

TEST_F(ParallelTest, AReadErrorKeepsWhatASingleThreadKeeps) {
  HeapScope scope;
  LoadLines({"AB;x", "B;y"});
  std::string input;
  for (int i = 0; i < 500; ++i) input += "AB zz B\r\n";
  for (size_t failAfter : {size_t{0}, size_t{1}, size_t{777}, size_t{3001}}) {
    SetParallelConversion(1, 0, 0);
    EngineRun serial = ConvertWithEngine(input, 100, nullptr, nullptr, failAfter, false);
    SetParallelConversion(3, 300, 0);
    EngineRun parallel = ConvertWithEngine(input, 100, nullptr, nullptr, failAfter, false);
    EXPECT_TRUE(parallel.readError);
    EXPECT_EQ(parallel.output, serial.output) << failAfter;
  }
}

// The first bytes of a stream are read before the threads start (to see
// whether they can win), more of them than a first piece takes: the pieces
// are cut out of them one after the other, with the countdown and a read
// error where a single thread has them.
TEST_F(ParallelTest, TheFirstBytesReadGiveSeveralPieces) {
  HeapScope scope;
  LoadLines({"AB;x", "B;y", "\x82\xa0;\x82\xa2"});
  std::mt19937 random(20261221);
  const std::string words[] = {"AB ", "B ", "zz ", "\x82\xa0 ", "\r\n", "qq\x82\xa4"};
  struct Case {
    size_t piece;
    size_t minimum;
    size_t inputSize;
  };
  const Case cases[] = {
      {64, 700, 650},      // all of it in the first bytes, smaller than the minimum: one thread
      {64, 700, 5000},     // the first bytes make several pieces, then more is read
      {256, 5000, 4990},   // the first bytes hold all of it
      {256, 5000, 30000},  // most of it after them
      {16, 300, 3000},     // pieces barely larger than a cut's distance
  };
  for (const Case& c : cases) {
    std::string input;
    while (input.size() < c.inputSize) input += words[random() % std::size(words)];
    for (size_t failAfter : {SIZE_MAX, c.minimum / 2, c.minimum + 100}) {
      SCOPED_TRACE(testing::Message() << c.piece << " " << c.minimum << " " << input.size() << " " << failAfter);
      SetParallelConversion(1, 0, 0);
      g_lastCount = -1;
      EngineRun serial = ConvertWithEngine(input, 100, RecordCount, nullptr, failAfter, false);
      int32_t serialCount = g_lastCount;
      SetParallelConversion(3, c.piece, c.minimum);
      for (bool poll : {false, true}) {
        g_lastCount = -1;
        EngineRun run = ConvertWithEngine(input, 1 + random() % 300, RecordCount, nullptr, failAfter, poll);
        EXPECT_EQ(run.output, serial.output) << "poll " << poll;
        EXPECT_EQ(run.readError, serial.readError);
        if (failAfter == SIZE_MAX) {
          EXPECT_EQ(g_lastCount, serialCount);
        }
      }
    }
  }
}

TEST_F(ParallelTest, ATextWithNowhereToCutIsConvertedAllTheSame) {
  HeapScope scope;
  LoadLines({"A;x", "AB;y"});
  std::string input(5000, 'A');
  SetParallelConversion(3, 64, 0);
  // The last A could begin AB, but the input ends: A matches.
  EXPECT_EQ(ConvertWithEngine(input).output, std::string(5000, 'x'));
}

}  // namespace

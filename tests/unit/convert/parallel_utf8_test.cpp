// UTF-8 documents converted on the threads, each piece decoded, converted
// and encoded on its own, give the bytes of the reference: the whole text
// decoded by the text codec, converted step by step, encoded back; for
// every thread count, with more pieces than threads, and under a shortage
// of address space.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "convert/dictionary.h"
#include "convert/engine.h"
#include "convert/marker.h"
#include "convert/parallel.h"
#include "convert/utf8codec.h"
#include "convert_test_support.h"
#include "headless.h"
#include "platform/dos/textcode.h"
#include "platform/keys/keyboard.h"
#include "reference_engine.h"

namespace {

// The program's keyboard, as the conversion run gives it.
const ConvertKeyboard& Keyboard() {
  static const ConvertKeyboard keyboard{PollKey, SkipQuietPolls, PollKeyLooks, PollKeySoon};
  return keyboard;
}

class ParallelUtf8Test : public testing::Test {
 protected:
  HeadlessTest headless;
  void TearDown() override { ResetParallelConversion(); }
};

// The bytes read chunk at a time.
struct Memory {
  std::string_view bytes;
  size_t next = 0;
  size_t chunk = 1 << 16;
};

bool ReadMemory(void* context, char* buffer, size_t capacity, size_t& got) {
  auto& m = *static_cast<Memory*>(context);
  got = std::min({capacity, m.chunk, m.bytes.size() - m.next});
  std::copy_n(m.bytes.data() + m.next, got, buffer);
  m.next += got;
  return true;
}

void Append(void* context, const char* bytes, size_t count) {
  static_cast<std::string*>(context)->append(bytes, count);
}

int32_t g_lastCount = -1;
void RecordCount(void*, int32_t count) { g_lastCount = count; }

struct Outcome {
  std::string output;
  ConvertResult result;
};

Outcome ConvertUtf8(const std::string& document, const Utf8Form& form, size_t chunk, bool poll) {
  Memory memory{document, 0, chunk};
  Outcome run;
  ConvertHooks hooks;
  hooks.lineRead = RecordCount;
  hooks.keyboard = poll ? &Keyboard() : nullptr;
  hooks.stopLineEnd = LineEnd::Lf;
  run.result = ConvertDocument({ReadMemory, &memory}, {Append, &run.output}, hooks, &form);
  return run;
}

// What the conversion of the document must give: decoded whole, converted
// by the reference, encoded back whole.
std::string Expected(const std::string& document, bool marked, uint8_t marker) {
  Utf8Passage passage;
  passage.marker = marker;
  Utf8Decoder decoder;
  std::string sjis;
  DecodeUtf8Piece(decoder, marked ? &passage : nullptr, document, true, sjis);
  std::string converted = ConvertReference(sjis).output;
  Utf8Encoder encoder;
  std::string utf8;
  EncodeUtf8Piece(encoder, marked ? &passage : nullptr, converted, true, utf8);
  return utf8;
}

int32_t LineEnds(const std::string& input) {
  int32_t n = 0;
  for (size_t i = 0; i < input.size(); ++i) {
    if (input[i] == '\r' || (input[i] == '\n' && (i == 0 || input[i - 1] != '\r'))) ++n;
  }
  return n;
}

// Random dictionaries of Japanese keys (some of them only whole across a
// line end, which a match skips), replacements that end in half a
// character, documents with characters that Shift-JIS cannot hold and
// bytes that are no UTF-8, in pieces of a few bytes on 1, 2, 3 and 8 threads.
TEST_F(ParallelUtf8Test, EveryThreadCountGivesTheReferencesBytes) {
  const std::vector<std::string> keyCharacters = {"名", "古", "屋", "だ", "が", "や", "A", "B"};
  const std::vector<std::string> text = {"名", "古", "屋",   "だ",       "が",   "や",   "A",  "B",
                                         "x",  "y",  " ",    "、",       "\n",   "\r\n", "\r", "😀",
                                         "é",  "€",  "\xFF", "\xE3\x81", "\x80", "ｶ",    "\t"};
  std::mt19937 random(18);
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    HeapScope scope;
    std::vector<std::string> lines;
    for (size_t n = 1 + random() % 8; n > 0; --n) {
      std::string key;
      for (size_t k = 1 + random() % 3; k > 0; --k) key += keyCharacters[random() % keyCharacters.size()];
      std::string replacement = random() % 2 ? "みゃあ" : "x";
      if (random() % 6 == 0) replacement += "\x82";  // half a character
      lines.push_back(SJ(key) + ";" + SJ(replacement));
    }
    LoadLines(lines);
    uint8_t marker = 0xFF;
    bool marked = round % 4 != 0 && ChooseUtf8Marker(marker);
    std::string document;
    while (document.size() < 200 + random() % 4000) {
      std::string piece = text[random() % text.size()];
      if (random() % 20 == 0) {
        // A key of the dictionary, whole or with a line end after its
        // first character.
        std::string key = lines[random() % lines.size()];
        key = key.substr(0, key.find(';'));
        Utf8Encoder encoder;
        piece.clear();
        EncodeUtf8Piece(encoder, nullptr, key, true, piece);
        size_t first = static_cast<uint8_t>(piece[0]) < 0x80 ? 1 : 3;
        if (random() % 2) piece.insert(std::min(first, piece.size()), random() % 2 ? "\n" : "\r\n");
      }
      document += piece;
    }
    std::string expected = Expected(document, marked, marker);
    Utf8Form form{marked, marker};
    for (unsigned threads : {1u, 2u, 3u, 8u}) {
      // On each coder of the UTF-8 form that the processor has.
      for (Utf8Coder coder : {Utf8Coder::Baseline, Utf8Coder::Avx512}) {
        if (!ChooseUtf8Coder(coder)) continue;
        SetParallelConversion(threads, 16 + random() % 300, 0);
        bool poll = random() % 2;
        g_lastCount = -1;
        Outcome run = ConvertUtf8(document, form, 1 + random() % 500, poll);
        ASSERT_EQ(run.result, ConvertResult::Complete);
        ASSERT_EQ(run.output, expected) << "threads " << threads << " poll " << poll << " coder "
                                        << static_cast<int>(coder);
        EXPECT_EQ(g_lastCount, LineEnds(document)) << threads;
      }
      ResetUtf8Coder();
    }
  }
}

// The letter of the kind: small, on the calling thread alone.
TEST_F(ParallelUtf8Test, ASmallDocumentTakesNoThreads) {
  HeapScope scope;
  LoadLines({SJ("名古屋;なごや")});
  ResetParallelConversion();
  std::string letter;
  for (int i = 0; i < 40; ++i) letter += "名古屋の町 😀\n";
  Outcome run = ConvertUtf8(letter, {true, 0xFF}, 1 << 16, false);
  EXPECT_EQ(run.output, Expected(letter, true, 0xFF));
  EXPECT_EQ(LastConversionThreads(), 0u);
}

// ESC between pieces: the beginning of the conversion, then the closing
// lines in UTF-8.
TEST_F(ParallelUtf8Test, EscapeStopsWithTheClosingLinesInUtf8) {
  HeapScope scope;
  LoadLines({SJ("名古屋;なごや")});
  std::string document;
  for (int i = 0; i < 3000; ++i) document += "名古屋 yz\n";
  SetParallelConversion(4, 512, 0);
  PushKeyBytes("\x1b");
  Outcome run = ConvertUtf8(document, {true, 0xFF}, 1 << 16, true);
  EXPECT_EQ(run.result, ConvertResult::Stopped);
  EXPECT_EQ(run.output, " \n#ERROR9:変換処理中止\n");
}

// Less address space than the threads' buffers need: fewer threads, and
// none at all when not even two fit; the bytes are the same.
TEST_F(ParallelUtf8Test, ShortAddressSpaceTakesFewerThreads) {
  HeapScope scope;
  LoadLines({SJ("名古屋;なごや"), "AB;x"});
  std::string document;
  for (int i = 0; i < 60000; ++i) document += "名古屋 AB yz 😀\n";
  std::string expected = Expected(document, true, 0xFF);
  struct Case {
    size_t addressSpace;
    unsigned most;   // threads at most
    unsigned least;  // threads at least
  };
  const Case cases[] = {
      {0, 8, 2},                  // no limit
      {size_t{120} << 20, 3, 1},  // room for a few
      {size_t{40} << 20, 0, 0},   // room for none: the calling thread
  };
  for (const Case& c : cases) {
    SetParallelConversion(8, size_t{1} << 20, 0);  // pieces of 1 MiB: about 18 MiB a thread
    SetConversionAddressSpace(c.addressSpace);
    Outcome run = ConvertUtf8(document, {true, 0xFF}, 1 << 16, false);
    EXPECT_EQ(run.output, expected) << c.addressSpace;
    EXPECT_LE(LastConversionThreads(), c.most) << c.addressSpace;
    EXPECT_GE(LastConversionThreads(), c.least) << c.addressSpace;
  }
}

}  // namespace

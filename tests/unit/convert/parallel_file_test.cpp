// A document that is a regular file is read by the threads themselves,
// each share of it at its place: the pieces found from the shares follow
// each other without gap or overlap, whatever the shares hold (no point
// to cut at, a long stretch without one), and give the bytes of one
// conversion in both encodings.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "convert/dictionary.h"
#include "convert/engine.h"
#include "convert/marker.h"
#include "convert/parallel.h"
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

class ParallelFileTest : public testing::Test {
 protected:
  HeadlessTest headless;
  std::string path = testing::TempDir() + "kudel-parallel-file-" + std::to_string(getpid());
  void TearDown() override {
    ResetParallelConversion();
    std::remove(path.c_str());
  }

  // The document written after prefix bytes, converted from behind them.
  std::string Convert(const std::string& prefix, const std::string& document, const Utf8Form* form, bool poll,
                      ConvertResult* result = nullptr, uint64_t* taken = nullptr) {
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(prefix.data(), 1, prefix.size(), f);
    std::fwrite(document.data(), 1, document.size(), f);
    std::fclose(f);
    DocumentFile file;
    file.fd = open(path.c_str(), O_RDONLY);
    file.offset = prefix.size();
    file.size = document.size();
    file.taken = [](void* context, uint64_t bytes) { *static_cast<uint64_t*>(context) = bytes; };
    uint64_t last = 0;
    file.context = &last;
    std::string out;
    ConvertHooks hooks;
    hooks.keyboard = poll ? &Keyboard() : nullptr;
    ConvertResult r =
        ConvertDocumentFile(file,
                            {[](void* c, const char* b, size_t n) { static_cast<std::string*>(c)->append(b, n); },
                             &out},
                            hooks, form);
    close(file.fd);
    if (result) *result = r;
    if (taken) *taken = last;
    return out;
  }
};

std::string ExpectedUtf8(const std::string& document) {
  Utf8Passage passage;
  Utf8Decoder decoder;
  std::string sjis;
  DecodeUtf8Piece(decoder, &passage, document, true, sjis);
  std::string converted = ConvertReference(sjis).output;
  Utf8Encoder encoder;
  std::string utf8;
  EncodeUtf8Piece(encoder, &passage, converted, true, utf8);
  return utf8;
}

TEST_F(ParallelFileTest, SharesOfEveryKindGiveTheBytesOfOneConversion) {
  HeapScope scope;
  LoadLines({"AB;x", "A;y", SJ("名古屋;なごや"), SJ("屋;や")});
  std::mt19937 random(21);
  const std::vector<std::string> sjisText = {"AB", "A", "zz ", "\r\n", SJ("名古屋"), SJ("屋"), SJ("の"), "q"};
  const std::vector<std::string> utf8Text = {"AB", "A", "zz ", "\n", "名古屋", "屋", "の", "😀", "\xFF", "q"};
  struct Case {
    const char* name;
    std::string filler;  // a stretch without a point to cut at
  };
  // (A stretch of 4,500 bytes is longer than what a share reads behind it at
  // first, and shorter than how far a piece of 2,000 bytes may go on.)
  for (const Case& c : {Case{"text", ""}, Case{"a long stretch of A", std::string(5000, 'A')},
                        Case{"a long stretch of AB", std::string(3000, 'B')},
                        Case{"a stretch longer than the bytes read ahead", std::string(4500, 'A')}}) {
    for (bool utf8 : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (utf8 ? " UTF-8" : " Shift-JIS"));
      const auto& text = utf8 ? utf8Text : sjisText;
      std::string document;
      while (document.size() < (c.filler.size() == 4500 ? 20000 : 6000)) {
        document += text[random() % text.size()];
        if (random() % 200 == 0) document += c.filler;
      }
      Utf8Form form{true, 0xFF};
      std::string expected = utf8 ? ExpectedUtf8(document) : ConvertReference(document).output;
      for (unsigned threads : {1u, 2u, 3u, 8u}) {
        for (size_t piece : {size_t{16}, size_t{100}, size_t{1000}, size_t{2000}}) {
          SetParallelConversion(threads, piece, 0);
          ConvertResult result;
          uint64_t taken = 0;
          bool poll = random() % 2;
          ASSERT_EQ(Convert("head", document, utf8 ? &form : nullptr, poll, &result, &taken), expected)
              << threads << " threads, pieces of " << piece << ", poll " << poll;
          EXPECT_EQ(result, ConvertResult::Complete);
          // Every byte when no stretch sent the rest to this thread.
          EXPECT_LE(taken, document.size());
          if (threads > 1 && c.filler.empty()) {
            EXPECT_EQ(taken, document.size());
          }
        }
      }
    }
  }
}

TEST_F(ParallelFileTest, EscapeBeforeTheFirstPieceWritesOnlyTheClosingLines) {
  HeapScope scope;
  LoadLines({"AB;x"});
  std::string document;
  for (int i = 0; i < 3000; ++i) document += "AB yz\r\n";
  SetParallelConversion(4, 256, 0);
  PushKeyBytes("\x1b");
  ConvertResult result;
  EXPECT_EQ(Convert("", document, nullptr, true, &result), StopLines());
  EXPECT_EQ(result, ConvertResult::Stopped);
}

}  // namespace

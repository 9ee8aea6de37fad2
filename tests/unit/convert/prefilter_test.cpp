// The prefilter's viewers of blocks against what the keys allow and against
// the reference engine, each viewer the processor runs.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "convert/dictionary.h"
#include "convert/engine.h"
#include "convert/index.h"
#include "convert/prefilter.h"
#include "convert_test_support.h"
#include "headless.h"
#include "platform/keys/keyboard.h"
#include "reference_engine.h"

namespace {

// The viewers of blocks that this processor runs.
std::vector<BlockViewer> RunnableViewers() {
  std::vector<BlockViewer> viewers;
  for (BlockViewer v : {BlockViewer::Baseline, BlockViewer::Avx512}) {
    if (ChooseBlockViewer(v)) viewers.push_back(v);
  }
  ResetBlockViewer();
  return viewers;
}

const char* NameOf(BlockViewer v) { return v == BlockViewer::Baseline ? "baseline" : "AVX-512"; }

// Whether a key may match at text[at] with the bytes text[at, end) in hand:
// its first byte there, its others the text's next non-control bytes, and
// a key that goes on past the bytes in hand may.
bool KeyMayMatch(const std::string& key, const uint8_t* text, size_t at, size_t end) {
  if (text[at] < 0x20 || static_cast<uint8_t>(key[0]) != text[at]) return false;
  size_t p = at + 1;
  for (size_t k = 1; k < key.size(); ++k) {
    while (p < end && text[p] < 0x20) ++p;
    if (p == end) return true;
    if (text[p++] != static_cast<uint8_t>(key[k])) return false;
  }
  return true;
}

// Random dictionaries of the shapes the prefilter tells apart, and text
// made of their keys' characters: every character of a block where some key
// may match is looked at, whichever viewer looks, and the viewers agree on
// the characters, lead bytes and line ends.
struct DictionaryShape {
  const char* name;
  size_t keys;
  size_t shortestKey;  // in characters
  size_t longestKey;
  bool singleBytes;  // characters of one byte among the two-byte ones
  bool controls;     // CR and LF inside keys and text
};

TEST(PrefilterTest, EveryViewerLooksAtEveryCharacterWhereAKeyMayBegin) {
  const std::vector<DictionaryShape> shapes = {
      {"two-byte words", 40, 2, 6, false, false},
      {"keys of one and two characters", 30, 1, 2, false, false},
      {"keys of one-byte characters too", 40, 1, 5, true, false},
      {"line ends inside keys and text", 40, 2, 5, true, true},
      {"long keys", 20, 4, 12, false, true},
      {"more beginnings than the buckets hold", 12000, 3, 4, false, false},
  };
  HeadlessTest headless;
  std::vector<BlockViewer> viewers = RunnableViewers();
  std::mt19937 random(20261221);
  // Few characters, so that keys and text meet often.
  const std::vector<std::string> twoByte = {"\x82\xA0", "\x82\xA2", "\x82\xA4", "\x88\x9F",
                                            "\x83\x41", "\x81\x42", "\x82\x9F", "\xE0\x40"};
  const std::vector<std::string> oneByte = {"a", "b", "\xB1", "@"};
  for (const DictionaryShape& shape : shapes) {
    SCOPED_TRACE(shape.name);
    HeapScope heap;
    auto character = [&](bool inKey) {
      if (shape.controls && random() % 12 == 0) return std::string(random() % 2 ? "\r" : "\n");
      if (shape.singleBytes && random() % 4 == 0) return oneByte[random() % oneByte.size()];
      // Keys of many beginnings need the whole range of characters.
      if (inKey && shape.keys > 1000) {
        return std::string{static_cast<char>(0x88 + random() % 20), static_cast<char>(0x40 + random() % 0xBC)};
      }
      return twoByte[random() % twoByte.size()];
    };
    std::vector<std::string> keys;
    std::vector<std::string> lines;
    for (size_t i = 0; i < shape.keys; ++i) {
      std::string key;
      size_t length = shape.shortestKey + random() % (shape.longestKey - shape.shortestKey + 1);
      while (key.empty() || key[0] == '\r' || key[0] == '\n') {
        key.clear();
        for (size_t k = 0; k < length; ++k) key += character(true);
      }
      keys.push_back(key);
      lines.push_back(key + ";x");
    }
    LoadLines(lines);
    const MatchIndex& index = DictionaryIndex();
    std::vector<std::string> byFirst[256];
    for (const std::string& key : keys) byFirst[static_cast<uint8_t>(key[0])].push_back(key);
    for (int round = 0; round < 300; ++round) {
      std::string text;
      while (text.size() < 64 + kBlockReach) {
        if (random() % 4 != 0) {
          text += character(false);
          continue;
        }
        // A key, with a line end inside it now and then (a match passes
        // over it).
        std::string key = keys[random() % keys.size()];
        if (shape.controls && random() % 3 == 0) key.insert(1 + random() % key.size(), random() % 2 ? "\r" : "\n");
        text += key;
      }
      // The block's bytes in a buffer of exactly what a view may read, so
      // that a read past them is caught (the sanitizers' build).
      std::vector<uint8_t> bytes(text.begin(), text.begin() + kBlockReach);
      const uint8_t* block = bytes.data();
      bool prevCr = random() % 2 == 0;
      BlockView first;
      for (BlockViewer viewer : viewers) {
        SCOPED_TRACE(NameOf(viewer));
        BlockView view;
        if (viewer == BlockViewer::Baseline) {
          ViewBlock<false>(index, block, prevCr, view);
        } else {
          ViewBlockAvx512(index, block, prevCr, view);
        }
        if (viewer == viewers.front()) first = view;
        EXPECT_EQ(view.starts, first.starts);
        EXPECT_EQ(view.leads, first.leads);
        EXPECT_EQ(view.crs, first.crs);
        for (size_t i = 0; i < 64; ++i) {
          if (!((view.starts >> i) & 1) || ((view.attention >> i) & 1)) continue;
          for (const std::string& key : byFirst[block[i]]) {
            ASSERT_FALSE(KeyMayMatch(key, block, i, kBlockReach))
                << "passed over at " << i << ": key " << testing::PrintToString(key) << " in "
                << testing::PrintToString(text.substr(0, kBlockReach));
          }
        }
        // The view of the run that polls the keyboard: the same characters,
        // line ends and lead bytes with keys as the baseline's; every lead
        // byte with a control byte right behind it looked at (the match
        // attempt decides which byte is its second); and no character passed
        // over where a key may begin.
        BlockView polled;
        BlockView polledBaseline;
        ViewBlock<true>(index, block, prevCr, polledBaseline);
        if (viewer == BlockViewer::Baseline) {
          polled = polledBaseline;
        } else {
          ViewPolledBlockAvx512(index, block, prevCr, polled);
        }
        EXPECT_EQ(polled.starts, first.starts);
        EXPECT_EQ(polled.leads, first.leads);
        EXPECT_EQ(polled.crs, first.crs);
        EXPECT_EQ(polled.twice, polledBaseline.twice);
        for (size_t i = 0; i < 64; ++i) {
          if (!((polled.starts >> i) & 1)) continue;
          bool lead = (polled.leads >> i) & 1;
          EXPECT_EQ((polled.twice >> i) & 1, uint64_t{lead && index.root[block[i]] != kNoNode}) << "at " << i;
          if (lead && block[i + 1] < 0x20) {
            EXPECT_TRUE((polled.attention >> i) & 1) << "lead byte at " << i;
          }
          if ((polled.attention >> i) & 1) continue;
          for (const std::string& key : byFirst[block[i]]) {
            ASSERT_FALSE(KeyMayMatch(key, block, i, kBlockReach))
                << "polled, passed over at " << i << ": key " << testing::PrintToString(key) << " in "
                << testing::PrintToString(text.substr(0, kBlockReach));
          }
        }
      }
    }
  }
}

// The text and dictionaries that the prefilter should pass over whole: a
// dictionary whose keys the text does not hold leaves nothing to look at.
TEST(PrefilterTest, TextWithoutTheKeysIsPassedOverWhole) {
  HeadlessTest headless;
  HeapScope heap;
  LoadLines({"\x82\xA0\x82\xA2;x", "\x88\x9F\x88\xA0\x88\xA1;y", "\x83\x41\x83\x42\x83\x43\x83\x44;z"});
  const MatchIndex& index = DictionaryIndex();
  // Keys' first characters, never followed by the rest of a key.
  std::string text;
  while (text.size() < 64 + kBlockReach) text += "\x82\xA0\x82\xA4\x88\x9F\x82\xA0\x83\x41\x82\xA0";
  for (BlockViewer viewer : RunnableViewers()) {
    SCOPED_TRACE(NameOf(viewer));
    ASSERT_TRUE(ChooseBlockViewer(viewer));
    BlockView view;
    size_t at = PassQuietBlocks(index, reinterpret_cast<const uint8_t*>(text.data()), 0, text.size(), 0, view);
    EXPECT_GT(at + kBlockReach, text.size()) << "stopped at a block with nothing to look at";
  }
  ResetBlockViewer();
}

// The buckets are kept up to 8,192 distinct beginnings, however many keys
// share them (three keys a six-byte beginning here; a key of four bytes is a
// beginning of its own beside the six-byte ones that begin with its four).
TEST(PrefilterTest, TheBucketsAreKeptUpToTheirMostDistinctBeginnings) {
  struct Case {
    const char* name;
    size_t sixes;  // distinct six-byte beginnings
    bool fourByteKey;
    bool pay;
  };
  const std::vector<Case> cases = {
      {"8,192 six-byte beginnings", 8192, false, true},
      {"8,193 six-byte beginnings", 8193, false, false},
      {"8,191 six-byte beginnings and a four-byte key", 8191, true, true},
      {"8,192 six-byte beginnings and a four-byte key", 8192, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HeadlessTest headless;
    HeapScope heap;
    std::vector<std::string> lines;
    for (size_t n = 0; n < c.sixes; ++n) {
      std::string six = {static_cast<char>('A' + n % 26),
                         static_cast<char>('A' + n / 26 % 26),
                         static_cast<char>('A' + n / 676 % 26),
                         'x',
                         'y',
                         'z'};
      for (const char* rest : {"1", "2", "3"}) lines.push_back(six + rest + ";r");
    }
    if (c.fourByteKey) lines.push_back("AAAx;r");
    LoadLines(lines);
    EXPECT_EQ(DictionaryIndex().bucketsPay, c.pay);
  }
}

// The line count handed on, and the count at each poll of the keyboard.
struct Countdown {
  int32_t count = 0;
  std::vector<int32_t> seen;
};
Countdown* g_countdown = nullptr;

void RecordCount(void*, int32_t count) { g_countdown->count = count; }

void WatchPolls(Countdown& c) {
  g_countdown = &c;
  SetPollHook([] { g_countdown->seen.push_back(g_countdown->count); });
}

// Whole conversions with each viewer against the reference engine, on
// documents long enough for the passes over whole blocks, batch and polled.
TEST(PrefilterTest, EveryViewerConvertsAsTheReference) {
  HeadlessTest headless;
  std::mt19937 random(20261222);
  const std::vector<std::string> characters = {"\x82\xA0", "\x82\xA2", "\x88\x9F", "\x81\x42",
                                               "A",        "\r\n",     "\n",       "\x82\xA4"};
  auto word = [&](size_t most) {
    std::string s;
    for (size_t n = 1 + random() % most; n > 0; --n) s += characters[random() % characters.size()];
    return s;
  };
  std::vector<BlockViewer> viewers = RunnableViewers();
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE(round);
    HeapScope heap;
    std::vector<std::string> keys;
    std::vector<std::string> lines;
    for (size_t i = 1 + random() % 40; i > 0; --i) {
      std::string key = word(round % 3 == 0 ? 2 : 7);
      if (key[0] == '\r' || key[0] == '\n') key = "A" + key;
      keys.push_back(key);
      lines.push_back(key + ";" + word(2));
    }
    LoadLines(lines);
    std::string input;
    while (input.size() < 300 + random() % 1200) input += random() % 3 ? word(3) : keys[random() % keys.size()];
    // The reference's line count at each of its polls of the keyboard.
    Countdown reference;
    WatchPolls(reference);
    std::string expected = ConvertReference(input, RecordCount).output;
    for (BlockViewer viewer : viewers) {
      SCOPED_TRACE(NameOf(viewer));
      ASSERT_TRUE(ChooseBlockViewer(viewer));
      size_t chunk = random() % 2 ? 70 + random() % 200 : size_t{1} << 16;
      SetPollHook(nullptr);
      EngineRun run = ConvertWithEngine(input, chunk, nullptr, nullptr, SIZE_MAX, false);
      EngineRun whole = ConvertWithEngine(input, chunk, nullptr, nullptr, SIZE_MAX, false, true);
      // Polled as the program's run is: the same count at every poll.
      Countdown polled;
      WatchPolls(polled);
      EngineRun polledRun = ConvertWithEngine(input, chunk, RecordCount);
      SetPollHook(nullptr);
      ResetBlockViewer();
      ASSERT_EQ(run.output, expected) << "input " << testing::PrintToString(input) << " dictionary "
                                      << testing::PrintToString(lines);
      ASSERT_EQ(whole.output, expected) << "read whole";
      ASSERT_EQ(polledRun.output, expected) << "polled";
      ASSERT_EQ(polled.seen, reference.seen) << "the line counts at the polls";
    }
  }
}

// With a dictionary large enough that the batch scan prefetches the slots
// of the beginnings its characters ask for, and keys that match nearly
// everywhere (so that matches end at every place of a block, also past its
// end and inside the characters of the block after it), each viewer
// against the reference engine.
TEST(PrefilterTest, ALargeDictionaryMatchingEverywhereConvertsAsTheReference) {
  HeadlessTest headless;
  HeapScope heap;
  std::mt19937 random(20261223);
  auto character = [&] {
    if (random() % 16 == 0) return std::string(random() % 2 ? "A" : "\xB1");
    return std::string{static_cast<char>(0x88 + random() % 8), static_cast<char>(0x40 + random() % 0xBC)};
  };
  std::vector<std::string> keys;
  std::vector<std::string> lines;
  for (size_t i = 0; i < 12000; ++i) {
    std::string key;
    for (size_t n = 2 + random() % 4; n > 0; --n) key += character();
    if (random() % 30 == 0) key.insert(2, "\r\n");
    keys.push_back(key);
    lines.push_back(key + ";<" + std::to_string(i) + ">");
  }
  LoadLines(lines);
  ASSERT_TRUE(DictionaryIndex().prefetchBeginnings) << "the dictionary is too small for the slots to be prefetched";
  std::vector<BlockViewer> viewers = RunnableViewers();
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE(round);
    std::string input;
    while (input.size() < 40000) {
      int what = static_cast<int>(random() % 12);
      std::string piece = what < 8 ? keys[random() % keys.size()] : character();
      // A line end (or a tab) inside a key now and then, which a match passes over.
      if (what < 2 && piece.size() > 2) piece.insert(1 + random() % (piece.size() - 1), what ? "\r\n" : "\t");
      if (what == 11) piece = random() % 2 ? "\r\n" : "\n";
      input += piece;
    }
    std::string expected = ConvertReference(input).output;
    for (BlockViewer viewer : viewers) {
      SCOPED_TRACE(NameOf(viewer));
      ASSERT_TRUE(ChooseBlockViewer(viewer));
      size_t chunk = round % 2 ? 300 + random() % 3000 : size_t{1} << 16;
      EngineRun run = ConvertWithEngine(input, chunk, nullptr, nullptr, SIZE_MAX, false);
      ResetBlockViewer();
      ASSERT_EQ(run.output, expected) << "blocks of " << chunk;
    }
  }
}

}  // namespace

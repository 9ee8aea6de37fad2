// The prefilter's tables, built from the index and the keys, the pass over
// quiet blocks with the view of every x86-64 processor, and the choice of
// the viewer that the processor runs.
#include "convert/prefilter.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "convert/processor.h"

namespace {

// Beginnings from which the buckets no longer pay: so many let most
// characters of a Japanese text through.
constexpr size_t kMostBucketedBeginnings = 8192;

// A beginning of the buckets: the first six bytes of a key (as they lie in
// memory, bytes 0 to 5), and bit 48 for the first four of a key whose fifth
// and sixth bytes are not known (a key of four or five bytes, or with a
// control byte there): the bucket lets any two through.
constexpr uint64_t kAnyFifthAndSixth = uint64_t{1} << 48;

// The beginnings of a group share their first two bytes and their kind, so
// that a bucket's sets of the other bytes stay small.
uint64_t GroupOf(uint64_t beginning) { return (beginning & 0xFFFF) | (beginning >> 48) << 16; }

// The buckets of the first look: the largest groups first, each into the
// bucket of its kind with the fewest beginnings so far (the last four
// buckets for the beginnings of four bytes, where there are both kinds).
// Whether more than most of the beginnings differ, found without sorting
// them: a set of the distinct ones, filled until it holds more than most (a
// large dictionary has too many for the buckets after a small part of them).
bool MoreBeginningsThan(const std::vector<uint64_t>& beginnings, size_t most) {
  if (beginnings.size() <= most) return false;
  unsigned log2 = 1;
  while ((size_t{1} << log2) < 2 * (most + 1)) ++log2;
  size_t mask = (size_t{1} << log2) - 1;
  std::vector<uint64_t> set(mask + 1, 0);  // a beginning is never 0: its first byte is no control byte
  size_t distinct = 0;
  for (uint64_t b : beginnings) {
    size_t i = static_cast<size_t>((b * 0x9E3779B97F4A7C15ULL) >> (64 - log2));
    while (set[i] != 0 && set[i] != b) i = (i + 1) & mask;
    if (set[i] == 0) {
      set[i] = b;
      if (++distinct > most) return true;
    }
  }
  return false;
}

void BuildBeginningBuckets(MatchIndex& index, std::vector<uint64_t>& beginnings) {
  std::memset(index.beginningBuckets, 0, sizeof index.beginningBuckets);
  if (MoreBeginningsThan(beginnings, kMostBucketedBeginnings)) {
    index.bucketsPay = false;
    return;
  }
  std::sort(beginnings.begin(), beginnings.end(),
            [](uint64_t a, uint64_t b) { return GroupOf(a) != GroupOf(b) ? GroupOf(a) < GroupOf(b) : a < b; });
  beginnings.erase(std::unique(beginnings.begin(), beginnings.end()), beginnings.end());
  index.bucketsPay = beginnings.size() <= kMostBucketedBeginnings;
  if (!index.bucketsPay) return;
  struct Group {
    size_t from;
    size_t count;
    bool four;
  };
  std::vector<Group> groups;
  bool fours = false;
  bool sixes = false;
  for (size_t i = 0; i < beginnings.size();) {
    size_t j = i + 1;
    while (j < beginnings.size() && GroupOf(beginnings[j]) == GroupOf(beginnings[i])) ++j;
    bool four = (beginnings[i] & kAnyFifthAndSixth) != 0;
    groups.push_back({i, j - i, four});
    fours |= four;
    sixes |= !four;
    i = j;
  }
  std::stable_sort(groups.begin(), groups.end(), [](const Group& a, const Group& b) { return a.count > b.count; });
  unsigned firstOfFours = fours && sixes ? 12 : 0;
  size_t load[16] = {};
  for (const Group& g : groups) {
    unsigned from = g.four ? firstOfFours : 0;
    unsigned to = g.four || !fours ? 16 : firstOfFours;
    unsigned bucket = static_cast<unsigned>(std::min_element(load + from, load + to) - load);
    load[bucket] += g.count;
    auto bit = static_cast<uint8_t>(1u << (bucket & 7));
    for (size_t k = g.from; k < g.from + g.count; ++k) {
      for (unsigned j = 0; j < 6; ++j) {
        uint8_t* values = index.beginningBuckets[j][bucket >> 3];
        if (j >= 4 && g.four) {
          for (unsigned v = 0; v < 256; ++v) values[v] |= bit;
        } else {
          values[static_cast<uint8_t>(beginnings[k] >> (8 * j))] |= bit;
        }
      }
    }
  }
}

// The filters of the second look at a character (LookFurther): for each key
// of four bytes or more whose first four are no control bytes, its first
// four bytes in fourShort (a key of four or five bytes, or one with a
// control byte in its fifth or sixth, which never matches past it) or its
// first six in sixFilter (sixteen bits a key, at least 2^14); and the
// buckets of the same beginnings.
void BuildSecondLookOf(MatchIndex& index, const std::vector<const DictionaryEntry*>& list) {
  std::vector<uint64_t> beginnings;
  size_t sixes = 0;
  for (const DictionaryEntry* e : list) sixes += e->KeyLength >= 6;
  // Small enough to stay in the closest cache with a small dictionary.
  auto sizeFor = [](size_t keys, std::vector<uint8_t>& bits, uint32_t& shift) {
    unsigned log2 = 14;
    while ((size_t{1} << log2) < 16 * keys) ++log2;
    bits.assign((size_t{1} << log2) / 8, 0);
    shift = 64 - log2;
  };
  sizeFor(list.size() - sixes, index.fourShort, index.fourShortShift);
  sizeFor(sixes, index.sixFilter, index.sixFilterShift);
  for (size_t i = 0; i < list.size(); ++i) {
    if (i + 16 < list.size()) __builtin_prefetch(list[i + 16]);
    std::string_view key = EntryKey(list[i]);
    if (key.size() < 4 || std::any_of(key.begin(), key.begin() + 4, [](char b) { return IsControlChar(b); })) continue;
    uint32_t four;
    std::memcpy(&four, key.data(), 4);
    if (key.size() < 6 || IsControlChar(static_cast<uint8_t>(key[4])) || IsControlChar(static_cast<uint8_t>(key[5]))) {
      SetBit(index.fourShort, FourShortBit(index, four));
      beginnings.push_back(four | kAnyFifthAndSixth);
      continue;
    }
    SetBit(index.sixFilter, SixFilterBit(index, reinterpret_cast<const uint8_t*>(key.data())));
    uint64_t six = 0;
    std::memcpy(&six, key.data(), 6);
    beginnings.push_back(six);
  }
  BuildBeginningBuckets(index, beginnings);
}

}  // namespace

void BuildSecondLook(MatchIndex& index, const std::vector<const DictionaryEntry*>& list) {
  BuildSecondLookOf(index, list);
}

void BuildPrefilter(MatchIndex& index) {
  // Row 0 quiet everywhere, row 1 quiet after no control byte, row 2 never
  // quiet, then a row for each first byte with keys.
  index.quiet.assign(3 * 256, 0);
  index.singleByteKeys = false;
  index.pairMay.assign((size_t{1} << 16) / 8, 0);
  index.pairShort.assign((size_t{1} << 16) / 8, 0);
  std::fill_n(index.quiet.begin(), 256, 1);
  std::fill_n(index.quiet.begin() + 256 + 0x20, 256 - 0x20, 1);
  for (unsigned c = 0; c < 256; ++c) {
    bool lead = IsLeadByte(static_cast<uint8_t>(c));
    index.charLength[c] = lead ? 2 : 1;
    index.twoPolls[c] = false;
    index.leadWithKeys[c] = lead && index.root[c] != kNoNode ? 1 : 0;
    if (index.root[c] == kNoNode) {
      index.rowOf[c] = 0;
      // Polled: a CR is counted on the general path, also the one that
      // follows a lead byte as its second byte.
      index.rowOfPolled[c] = lead ? 1 : 0;
      continue;
    }
    if (!lead) index.singleByteKeys = true;
    auto row = static_cast<uint16_t>(index.quiet.size() / 256);
    index.quiet.resize(index.quiet.size() + 256, 0);
    for (unsigned b = 0x20; b < 256; ++b) {
      unsigned pair = (c << 8) | b;
      uint8_t bytes[2] = {static_cast<uint8_t>(c), static_cast<uint8_t>(b)};
      uint16_t inMemory;
      std::memcpy(&inMemory, bytes, 2);
      if (index.pairs[pair] != kPairNoMatch) SetBit(index.pairMay, inMemory);
      if (index.pairs[pair] == kPairSingleMatch) SetBit(index.pairShort, inMemory);
      if (index.pairs[pair] == kPairNoMatch) index.quiet[(size_t{row} << 8) | b] = 1;
      if (index.pairs[pair] == kPairWalk) {
        bool shortKey = EndText(index, index.root[c]) || PairText(index, pair) || index.threeByteStarts[pair];
        if (!shortKey) index.quiet[(size_t{row} << 8) | b] = kQuietUnlessFour;
        if (shortKey) SetBit(index.pairShort, inMemory);
      }
    }
    index.rowOf[c] = row;
    index.rowOfPolled[c] = row;
    index.twoPolls[c] = lead;  // the second byte is then dealt with at the top level
  }
  index.shortKeys = std::any_of(index.pairShort.begin(), index.pairShort.end(), [](uint8_t w) { return w != 0; });
}

size_t PassQuietBlocksBaseline(const MatchIndex& index, const uint8_t* buf, size_t at, size_t end, uint8_t before,
                               BlockView& view) {
  while (at + kBlockReach <= end) {
    ViewBlock<false>(index, buf + at, (at > 0 ? buf[at - 1] : before) == '\r', view);
    if (view.attention) return at;
    // A character that begins at the last byte ends with the next block's first.
    at += 64 + ((view.starts & view.leads) >> 63);
  }
  return at;
}

namespace {

bool ProcessorRuns(BlockViewer viewer) { return viewer == BlockViewer::Baseline || ProcessorHasAvx512Bytes(); }

BlockViewer ViewerOfTheProcessor() {
  return !BaselineForced() && ProcessorRuns(BlockViewer::Avx512) ? BlockViewer::Avx512 : BlockViewer::Baseline;
}

using QuietPass = size_t (*)(const MatchIndex&, const uint8_t*, size_t, size_t, uint8_t, BlockView&);
using PolledView = void (*)(const MatchIndex&, const uint8_t*, bool, BlockView&);

QuietPass PassOf(BlockViewer viewer) {
  return viewer == BlockViewer::Avx512 ? PassQuietBlocksAvx512 : PassQuietBlocksBaseline;
}

void ViewPolledBlockBaseline(const MatchIndex& index, const uint8_t* block, bool prevCr, BlockView& view) {
  ViewBlock<true>(index, block, prevCr, view);
}

PolledView PolledViewOf(BlockViewer viewer) {
  return viewer == BlockViewer::Avx512 ? ViewPolledBlockAvx512 : ViewPolledBlockBaseline;
}

// Chosen before main runs, so that the threads of a conversion only read it.
BlockViewer g_viewer = ViewerOfTheProcessor();
QuietPass g_pass = PassOf(g_viewer);
PolledView g_polledView = PolledViewOf(g_viewer);

}  // namespace

BlockViewer ChosenBlockViewer() { return g_viewer; }

bool ChooseBlockViewer(BlockViewer viewer) {
  if (!ProcessorRuns(viewer)) return false;
  g_viewer = viewer;
  g_pass = PassOf(viewer);
  g_polledView = PolledViewOf(viewer);
  return true;
}

void ResetBlockViewer() {
  g_viewer = ViewerOfTheProcessor();
  g_pass = PassOf(g_viewer);
  g_polledView = PolledViewOf(g_viewer);
}

void ViewPolledBlock(const MatchIndex& index, const uint8_t* block, bool prevCr, BlockView& view) {
  g_polledView(index, block, prevCr, view);
}

size_t PassQuietBlocks(const MatchIndex& index, const uint8_t* buf, size_t at, size_t end, uint8_t before,
                       BlockView& view) {
  return g_pass(index, buf, at, end, before, view);
}

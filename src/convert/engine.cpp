#include "convert/engine.h"

#include <pthread.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "convert/dictionary.h"
#include "platform/keys/keyboard.h"
#include "text/charset.h"
#include "text/text.h"

namespace {

// The trie over the keys. A node stands for a key beginning; its chain holds
// the bytes that every longer key through it shares after the edge that
// leads to it, so a run of keys that do not branch costs one node. Edges are
// kept in ascending byte order; a node with many of them also has a bitmap
// of its edge bytes, which finds the edge by counting bits.
struct TrieNode {
  const DictionaryEntry* entry = nullptr;  // the first entry, in list order, whose key ends here
  uint32_t firstEdge = 0;
  uint32_t chainOffset = 0;
  uint32_t bitmap = 0;  // index + 1 into bitmaps, or 0
  uint16_t edgeCount = 0;
  uint8_t chainLength = 0;
};

struct EdgeBitmap {
  uint64_t bits[4];
  uint16_t before[4];  // edges in the words before each word
};

constexpr uint32_t kNoNode = 0xFFFFFFFF;
constexpr uint16_t kBitmapFrom = 7;  // edges from which a node gets a bitmap

struct MatchIndex {
  uint32_t root[256];  // the node of each first byte, or kNoNode
  std::vector<TrieNode> nodes;
  std::vector<uint8_t> labels;
  std::vector<uint32_t> targets;
  std::vector<uint8_t> chains;
  std::vector<EdgeBitmap> bitmaps;
  std::vector<uint8_t> pairs;      // 256 x 256 decisions, kPair...
  std::vector<uint32_t> pairNode;  // the node after the two bytes where pairs says kPairWalk
  // The keys of three bytes without a control byte, with their entries
  // (open addressing).
  struct ThreeByteKey {
    uint32_t key;  // 0 for a free slot
    const DictionaryEntry* entry;
  };
  std::vector<ThreeByteKey> threeBytes;
  std::vector<bool> threeByteStarts;  // by the first two bytes: a key of three bytes begins with them
  // A filter of the first four bytes of the keys of four or more bytes
  // without a control byte among them: a bit for each value of their hash.
  std::vector<uint8_t> fourFilter;
  uint32_t fourFilterMask = 0;  // the number of its bits - 1
  // The keys of four bytes or more by their first four bytes (without a
  // control byte), so that most attempts are settled by comparing the rest
  // of a few keys with the text at once: for each such beginning (open
  // addressing) its keys in list order, the first of equal keys only.
  // count 0: too many keys, or a key too long, to be compared so; the trie
  // decides. The first key stands in the slot itself, so that with a large
  // dictionary, where most beginnings have one key, one look at memory
  // finds it; the others are in longKeys from first on.
  struct LongKey {
    uint8_t rest[16];  // the bytes after the first four, zero behind them
    uint32_t entry;    // into longEntries
    uint8_t restLength;
  };
  struct LongKeyBeginning {
    uint32_t four;  // as in memory; 0 for a free slot
    uint32_t first;
    uint32_t count;
    LongKey firstKey;
  };
  std::vector<LongKeyBeginning> longBeginnings;
  std::vector<LongKey> longKeys;
  std::vector<const DictionaryEntry*> longEntries;
  bool prefetchBeginnings = false;  // the table is larger than the caches closest to the processor
  // For passing over the characters that cannot change the output: the
  // bytes of a character at each first byte (2 for a lead byte, else 1),
  // and for each first byte a row of the second bytes after which the
  // character needs no closer look (quiet[row * 256 + b] = 1). Row 0 is
  // quiet everywhere. rowOf is for the batch run, rowOfPolled for the run
  // that polls the keyboard and counts the CRs; twoPolls says where both
  // bytes of a passed character are polled.
  uint8_t charLength[256];
  uint16_t rowOf[256];
  uint16_t rowOfPolled[256];
  bool twoPolls[256];
  std::vector<uint8_t> quiet;
  bool singleByteKeys = false;  // some key begins with a byte that is no lead byte
  uint8_t leadWithKeys[256];     // 1 for a lead byte that begins a key
  // Bits by the first two bytes of a character (as they lie in memory), for
  // a non-control second byte: pairMay where some key begins with them,
  // pairShort where a key of at most three bytes may match from them (the
  // one-byte key of the first byte included); shortKeys when any does.
  std::vector<uint8_t> pairMay;
  std::vector<uint8_t> pairShort;
  bool shortKeys = false;
  uint64_t generation = 0;
  bool built = false;
};
MatchIndex g_index;

size_t CommonPrefix(std::string_view a, std::string_view b, size_t from) {
  size_t n = std::min(a.size(), b.size());
  size_t i = from;
  while (i < n && a[i] == b[i]) ++i;
  return i;
}

struct BuildGroup {
  uint8_t label;
  size_t lo, hi;
};

// The node for the keys of list[lo, hi), which all share their first depth
// bytes and are at least that long.
uint32_t BuildNode(const std::vector<const DictionaryEntry*>& list, size_t lo, size_t hi, size_t depth) {
  std::string_view first = EntryKey(list[lo]);
  // The first byte's node has no chain, so that the node of the first two
  // bytes is a node of its own.
  size_t length = depth == 1 ? 1 : CommonPrefix(first, EntryKey(list[hi - 1]), depth);
  auto index = static_cast<uint32_t>(g_index.nodes.size());
  g_index.nodes.emplace_back();
  {
    TrieNode& node = g_index.nodes.back();
    node.chainOffset = static_cast<uint32_t>(g_index.chains.size());
    node.chainLength = static_cast<uint8_t>(length - depth);
    g_index.chains.insert(g_index.chains.end(), first.begin() + static_cast<std::ptrdiff_t>(depth),
                          first.begin() + static_cast<std::ptrdiff_t>(length));
  }
  // Keys that end here are the smallest of the range and stand at its end.
  size_t ends = hi;
  while (ends > lo && EntryKey(list[ends - 1]).size() == length) --ends;
  if (ends < hi) g_index.nodes[index].entry = list[ends];
  // The longer keys, grouped by their next byte (descending in the list),
  // on a stack shared by all levels.
  static std::vector<BuildGroup> stack;
  size_t base = stack.size();
  for (size_t i = lo; i < ends;) {
    auto label = static_cast<uint8_t>(EntryKey(list[i])[length]);
    size_t j = i + 1;
    while (j < ends && static_cast<uint8_t>(EntryKey(list[j])[length]) == label) ++j;
    stack.push_back({label, i, j});
    i = j;
  }
  std::reverse(stack.begin() + static_cast<std::ptrdiff_t>(base), stack.end());
  size_t count = stack.size() - base;
  auto firstEdge = static_cast<uint32_t>(g_index.labels.size());
  g_index.nodes[index].firstEdge = firstEdge;
  g_index.nodes[index].edgeCount = static_cast<uint16_t>(count);
  for (size_t k = 0; k < count; ++k) g_index.labels.push_back(stack[base + k].label);
  g_index.targets.resize(g_index.labels.size(), kNoNode);
  if (count >= kBitmapFrom) {
    EdgeBitmap map{};
    for (size_t k = 0; k < count; ++k) {
      uint8_t label = stack[base + k].label;
      map.bits[label >> 6] |= uint64_t{1} << (label & 63);
    }
    uint16_t before = 0;
    for (int w = 0; w < 4; ++w) {
      map.before[w] = before;
      before = static_cast<uint16_t>(before + std::popcount(map.bits[w]));
    }
    g_index.bitmaps.push_back(map);
    g_index.nodes[index].bitmap = static_cast<uint32_t>(g_index.bitmaps.size());
  }
  for (size_t k = 0; k < count; ++k) {
    BuildGroup g = stack[base + k];
    uint32_t child = BuildNode(list, g.lo, g.hi, length + 1);
    g_index.targets[firstEdge + k] = child;
  }
  stack.resize(base);
  return index;
}

// The second bytes of the characters in 64 bytes that begin with a
// character, given which bytes are lead bytes: a lead byte that begins a
// character makes the next byte its second byte, whatever it is. (Runs of
// lead bytes alternate; the sum carries each run that starts on an odd bit
// so that the pattern flips for it.)
inline uint64_t SecondBytes(uint64_t lead) {
  const uint64_t even = 0x5555555555555555ULL;
  uint64_t followsLead = lead << 1;
  uint64_t oddStarts = lead & ~even & ~followsLead;
  uint64_t evenRuns = oddStarts + lead;
  return (even ^ (evenRuns << 1)) & followsLead;
}

// buf[p] ends a line: a CR, or an LF that does not follow a CR (before: the
// byte before buf[0]).
inline bool EndsLine(const uint8_t* buf, size_t p, uint8_t before) {
  uint8_t c = buf[p];
  return c == '\r' || (c == '\n' && (p > 0 ? buf[p - 1] : before) != '\r');
}

inline int LowestBit(uint64_t v) { return __builtin_ctzll(v); }

// Whether the next PollKey looks at the keys (and with it the screen may be
// drawn or read): the poll that does more than count down.
inline bool PollLooks() { return keyboard_detail::keysWaiting != 0 || keyboard_detail::pollCountdown <= 1; }

// n polls at once where none of them would look (each would only count
// down and give 0); false, and nothing done, otherwise.
inline bool SkipQuietPolls(int n) {
  if (keyboard_detail::keysWaiting != 0 || keyboard_detail::pollCountdown <= n) return false;
  keyboard_detail::pollCountdown -= n;
  return true;
}

// Which of 64 bytes are lead bytes, control bytes and line ends, as bits: a
// line end is a CR, or an LF that does not follow a CR (prevCr: the byte
// before the block is a CR).
inline void LeadAndControlBytes(const uint8_t* block, bool prevCr, uint64_t& leads, uint64_t& controls,
                                uint64_t& ends) {
  uint64_t crs = 0;
  uint64_t lfs = 0;
#if defined(__SSE2__)
  leads = 0;
  controls = 0;
  const __m128i cr = _mm_set1_epi8(0x0D);
  const __m128i lf = _mm_set1_epi8(0x0A);
  const __m128i flip = _mm_set1_epi8(0x20);
  const __m128i shift = _mm_set1_epi8(0x5F);  // 81h..9Fh and E0h..FCh become 00h..3Bh
  const __m128i leadTop = _mm_set1_epi8(0x3B);
  const __m128i controlTop = _mm_set1_epi8(0x1F);
  for (int k = 0; k < 4; ++k) {
    __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * k));
    __m128i t = _mm_add_epi8(_mm_xor_si128(x, flip), shift);
    auto l = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(t, leadTop), t)));
    auto c = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(x, controlTop), x)));
    auto r = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, cr)));
    auto n = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, lf)));
    leads |= uint64_t{l} << (16 * k);
    controls |= uint64_t{c} << (16 * k);
    crs |= uint64_t{r} << (16 * k);
    lfs |= uint64_t{n} << (16 * k);
  }
#else
  leads = 0;
  controls = 0;
  for (int i = 0; i < 64; ++i) {
    leads |= uint64_t{IsLeadByte(block[i]) ? 1u : 0u} << i;
    controls |= uint64_t{block[i] < 0x20 ? 1u : 0u} << i;
    crs |= uint64_t{block[i] == 0x0D ? 1u : 0u} << i;
    lfs |= uint64_t{block[i] == 0x0A ? 1u : 0u} << i;
  }
#endif
  ends = crs | (lfs & ~((crs << 1) | uint64_t{prevCr}));
}

// Bits set in a word (the processor's own count is not assumed).
inline uint32_t CountBits(uint64_t v) {
  v = v - ((v >> 1) & 0x5555555555555555ULL);
  v = (v & 0x3333333333333333ULL) + ((v >> 2) & 0x3333333333333333ULL);
  v = (v + (v >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
  return static_cast<uint32_t>((v * 0x0101010101010101ULL) >> 56);
}

inline size_t HashSlot(uint32_t v, size_t mask) { return (static_cast<size_t>(v) * 0x9E3779B97F4A7C15ULL >> 29) & mask; }

// Sets of bits are kept in bytes and tested through a table of the eight
// bits, so that a test needs no shift by a count in a register (which
// without newer instructions ties every shift to one register).
constexpr uint8_t kBitOf[8] = {1, 2, 4, 8, 16, 32, 64, 128};
inline uint8_t TestBit(const uint8_t* bytes, uint32_t n) { return bytes[n >> 3] & kBitOf[n & 7]; }
inline void SetBit(std::vector<uint8_t>& bytes, uint32_t n) { bytes[n >> 3] |= kBitOf[n & 7]; }

// The hash of four bytes: the high half of their product with a constant.
constexpr uint32_t kFourHashFactor = 0x9E3779B1;
inline uint32_t FilterBit(uint32_t four) {
  return static_cast<uint32_t>((uint64_t{four} * kFourHashFactor) >> 32) & g_index.fourFilterMask;
}

// Zero when no key begins with the four bytes (as they lie in memory).
inline uint8_t MayBeginKey(uint32_t fourInMemory) { return TestBit(g_index.fourFilter.data(), FilterBit(fourInMemory)); }

inline uint8_t PairBit(const std::vector<uint8_t>& bits, uint16_t pairInMemory) { return TestBit(bits.data(), pairInMemory); }

// The four bytes of a big-endian value as they lie in memory.
inline uint32_t FourInMemory(uint32_t four) {
  uint8_t bytes[4] = {static_cast<uint8_t>(four >> 24), static_cast<uint8_t>(four >> 16), static_cast<uint8_t>(four >> 8),
                      static_cast<uint8_t>(four)};
  uint32_t v;
  std::memcpy(&v, bytes, 4);
  return v;
}

// Beginnings with more keys than this are left to the trie.
constexpr size_t kMostLongKeysCompared = 24;

inline const DictionaryEntry* FindThreeByteKey(uint32_t three) {
  const std::vector<MatchIndex::ThreeByteKey>& table = g_index.threeBytes;
  size_t mask = table.size() - 1;
  for (size_t i = HashSlot(three, mask);; i = (i + 1) & mask) {
    if (table[i].key == three) return table[i].entry;
    if (table[i].key == 0) return nullptr;
  }
}

// The filter of four-byte beginnings and the table of three-byte keys,
// from the list in its order (so the first of equal keys is kept).
void BuildShortKeyTables(const std::vector<const DictionaryEntry*>& list) {
  auto clean = [](std::string_view key, size_t n) {
    for (size_t i = 0; i < n; ++i) {
      if (static_cast<uint8_t>(key[i]) < 0x20) return false;
    }
    return true;
  };
  auto pack = [](std::string_view key, size_t n) {
    uint32_t v = 0;
    for (size_t i = 0; i < n; ++i) v = (v << 8) | static_cast<uint8_t>(key[i]);
    return v;
  };
  // What the tables need of each key, read once in list order: the entries
  // lie in the arena in the file's order, so every visit to them is a visit
  // to memory that is not in the cache.
  struct KeyHead {
    uint32_t four;   // the first four bytes as they lie in memory
    uint32_t three;  // a key of three bytes, packed
    uint8_t size;
    bool cleanFour;   // four bytes or more, none of the first four a control byte
    bool cleanThree;  // three bytes, no control byte
  };
  std::vector<KeyHead> heads(list.size());
  size_t fours = 0;
  size_t threes = 0;
  for (size_t i = 0; i < list.size(); ++i) {
    if (i + 16 < list.size()) __builtin_prefetch(list[i + 16]);
    std::string_view key = EntryKey(list[i]);
    KeyHead& h = heads[i];
    h.size = static_cast<uint8_t>(key.size());
    h.four = 0;
    if (key.size() >= 4) std::memcpy(&h.four, key.data(), 4);
    h.three = key.size() == 3 ? pack(key, 3) : 0;
    h.cleanFour = key.size() >= 4 && clean(key, 4);
    h.cleanThree = key.size() == 3 && clean(key, 3);
    fours += h.cleanFour;
    threes += h.cleanThree;
  }
  size_t size = 16;
  while (size < 2 * threes) size *= 2;
  g_index.threeBytes.assign(size, MatchIndex::ThreeByteKey{0, nullptr});
  size_t bits = size_t{1} << 16;
  while (bits < 16 * fours) bits *= 2;
  g_index.fourFilter.assign(bits / 8, 0);
  g_index.fourFilterMask = static_cast<uint32_t>(bits - 1);
  g_index.threeByteStarts.assign(size_t{1} << 16, false);
  for (size_t k = 0; k < list.size(); ++k) {
    const KeyHead& h = heads[k];
    if (h.cleanFour) SetBit(g_index.fourFilter, FilterBit(h.four));
    if (h.size == 3) g_index.threeByteStarts[h.three >> 8] = true;
    if (h.cleanThree) {
      uint32_t v = h.three;
      size_t mask = g_index.threeBytes.size() - 1;
      size_t i = HashSlot(v, mask);
      while (g_index.threeBytes[i].key != 0 && g_index.threeBytes[i].key != v) i = (i + 1) & mask;
      if (g_index.threeBytes[i].key == 0) g_index.threeBytes[i] = {v, list[k]};
    }
  }
  // The keys by their first four bytes: those of each beginning stand
  // together in the list. The table has a slot in two at most in use.
  auto sameBeginning = [&heads](size_t a, size_t b) {
    return heads[a].size >= 4 && heads[b].size >= 4 && heads[a].four == heads[b].four;
  };
  size_t beginnings = 0;
  for (size_t i = 0; i < list.size(); ++i) {
    if (heads[i].cleanFour && (i == 0 || !sameBeginning(i, i - 1))) ++beginnings;
  }
  size_t slots = 16;
  while (slots < 2 * beginnings) slots *= 2;
  g_index.longBeginnings.assign(slots, MatchIndex::LongKeyBeginning{});
  g_index.longKeys.clear();
  g_index.longEntries.clear();
  std::vector<MatchIndex::LongKey> keys;
  for (size_t i = 0; i < list.size();) {
    if (!heads[i].cleanFour) {
      ++i;
      continue;
    }
    size_t mask = slots - 1;
    // The table is larger than the cache: its slots for the keys a little
    // further on are fetched meanwhile.
    if (i + 8 < list.size()) __builtin_prefetch(&g_index.longBeginnings[HashSlot(heads[i + 8].four, mask)]);
    size_t j = i + 1;
    while (j < list.size() && sameBeginning(j, i)) ++j;
    uint32_t four = heads[i].four;
    size_t slot = HashSlot(four, mask);
    while (g_index.longBeginnings[slot].four != 0) slot = (slot + 1) & mask;
    MatchIndex::LongKeyBeginning& beginning = g_index.longBeginnings[slot];
    beginning.four = four;
    keys.clear();
    if (j + 16 < list.size()) __builtin_prefetch(list[j + 16]);
    bool compared = j - i <= kMostLongKeysCompared;
    for (size_t k = i; k < j && compared; ++k) {
      std::string_view rest = EntryKey(list[k]).substr(4);
      if (rest.size() > sizeof(MatchIndex::LongKey::rest)) {
        compared = false;
        break;
      }
      if (k > i && rest == EntryKey(list[k - 1]).substr(4)) continue;  // the first of equal keys wins
      MatchIndex::LongKey entry{};
      std::memcpy(entry.rest, rest.data(), rest.size());
      entry.entry = static_cast<uint32_t>(g_index.longEntries.size());
      entry.restLength = static_cast<uint8_t>(rest.size());
      g_index.longEntries.push_back(list[k]);
      keys.push_back(entry);
    }
    if (!compared) {
      g_index.longEntries.resize(g_index.longEntries.size() - keys.size());
    } else {
      beginning.count = static_cast<uint32_t>(keys.size());
      beginning.firstKey = keys[0];
      beginning.first = static_cast<uint32_t>(g_index.longKeys.size());
      g_index.longKeys.insert(g_index.longKeys.end(), keys.begin() + 1, keys.end());
    }
    i = j;
  }
  g_index.prefetchBeginnings = slots * sizeof(MatchIndex::LongKeyBeginning) > (size_t{256} << 10);
}

enum class LongMatch {
  Found,      // the longest key of four bytes or more that matches
  None,       // no key of four bytes or more matches
  Undecided,  // the trie must decide
};

// The keys of four bytes or more at at[0, 4), which the caller has seen to
// be no control bytes, with at[4, 20) in hand: the first of them in list
// order whose rest equals the text's next bytes. A control byte among those
// is not passed over here: a key that the text matches up to it is left
// undecided.
inline LongMatch FindLongKey(const uint8_t* at, const DictionaryEntry*& found, size_t& length) {
  const std::vector<MatchIndex::LongKeyBeginning>& table = g_index.longBeginnings;
  uint32_t four;
  std::memcpy(&four, at, 4);
  size_t mask = table.size() - 1;
  size_t slot = HashSlot(four, mask);
  while (table[slot].four != four) {
    if (table[slot].four == 0) return LongMatch::None;
    slot = (slot + 1) & mask;
  }
  const MatchIndex::LongKeyBeginning& beginning = table[slot];
  if (beginning.count == 0) return LongMatch::Undecided;
  // Bit k of same: at[4 + k] equals the key's byte; the first control byte
  // of the text from at[4] on (16 where none).
#if defined(__SSE2__)
  __m128i text = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 4));
  auto controls = static_cast<uint32_t>(
      _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(text, _mm_set1_epi8(0x1F)), text)));
#else
  uint32_t controls = 0;
  for (int k = 0; k < 16; ++k) controls |= uint32_t{at[4 + k] < 0x20} << k;
#endif
  uint32_t firstControl = static_cast<uint32_t>(__builtin_ctz(controls | 0x10000));
  const MatchIndex::LongKey* others = g_index.longKeys.data() + beginning.first;
  for (uint32_t k = 0; k < beginning.count; ++k) {
    const MatchIndex::LongKey* key = k == 0 ? &beginning.firstKey : others + (k - 1);
#if defined(__SSE2__)
    auto same = static_cast<uint32_t>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(text, _mm_loadu_si128(reinterpret_cast<const __m128i*>(key->rest)))));
#else
    uint32_t same = 0;
    for (int k = 0; k < 16; ++k) same |= uint32_t{at[4 + k] == key->rest[k]} << k;
#endif
    auto mismatch = static_cast<uint32_t>(__builtin_ctz(~same | 0x10000));
    uint32_t restLength = key->restLength;
    if (mismatch < std::min(restLength, firstControl)) continue;
    if (mismatch >= restLength && restLength <= firstControl) {
      found = g_index.longEntries[key->entry];
      length = 4 + restLength;
      return LongMatch::Found;
    }
    return LongMatch::Undecided;
  }
  return LongMatch::None;
}

inline uint32_t FindChild(const TrieNode& node, uint8_t b) {
  if (node.bitmap) {
    const EdgeBitmap& map = g_index.bitmaps[node.bitmap - 1];
    uint64_t word = map.bits[b >> 6];
    uint64_t bit = uint64_t{1} << (b & 63);
    if (!(word & bit)) return kNoNode;
    return g_index.targets[node.firstEdge + map.before[b >> 6] + CountBits(word & (bit - 1))];
  }
  const uint8_t* labels = g_index.labels.data() + node.firstEdge;
  for (uint16_t i = 0; i < node.edgeCount; ++i) {
    if (labels[i] == b) return g_index.targets[node.firstEdge + i];
  }
  return kNoNode;
}

// The rows of quiet: 0 needs a look, 1 quiet, kQuietUnlessFour quiet
// unless the filter says that the four bytes from the character may begin
// a key (the pair begins longer keys but no key of one, two or three
// bytes).
constexpr uint8_t kQuietUnlessFour = 2;

// What the first two non-control bytes of an attempt decide, for the
// common case that the byte after the first one is no control byte.
enum : uint8_t {
  kPairNoMatch = 0,      // no key goes on with this byte: no match
  kPairSingleMatch = 1,  // the same, but the one-byte key matches
  kPairWalk = 2,         // a longer key may match: walk the trie
};

// The converted bytes on their way to the sink.
struct OutputBuffer {
  std::vector<char> data;
  size_t used = 0;
  const ConvertSink* sink = nullptr;
};

void FlushOutput(OutputBuffer& out) {
  if (out.used) out.sink->write(out.sink->context, out.data.data(), out.used);
  out.used = 0;
}

void PutBytes(OutputBuffer& out, const void* bytes, size_t count) {
  if (count > out.data.size() - out.used) {
    FlushOutput(out);
    if (count > out.data.size()) {
      out.sink->write(out.sink->context, static_cast<const char*>(bytes), count);
      return;
    }
  }
  std::memcpy(out.data.data() + out.used, bytes, count);
  out.used += count;
}

// The document's bytes: data[0, end) holds the input from byte number base
// on.
struct InputBuffer {
  std::vector<uint8_t> data;
  size_t end = 0;
  uint64_t base = 0;
  bool atEnd = false;
  bool failed = false;
  const ConvertSource* source = nullptr;
  uint8_t before = 0;  // the byte before data[0]
};

enum class Fill { More, End, Error };

// Reads more input behind data[end), keeping data[keep, end), which moves
// to the front.
Fill ReadMore(InputBuffer& in, size_t keep) {
  if (keep > 0) {
    in.before = in.data[keep - 1];
    std::memmove(in.data.data(), in.data.data() + keep, in.end - keep);
    in.end -= keep;
    in.base += keep;
  }
  if (in.atEnd) return Fill::End;
  if (in.end == in.data.size()) in.data.resize(in.data.size() * 2);
  size_t got = 0;
  if (!in.source->read(in.source->context, reinterpret_cast<char*>(in.data.data()) + in.end, in.data.size() - in.end,
                       got)) {
    in.failed = true;
    in.atEnd = true;
    return Fill::Error;
  }
  if (got == 0) {
    in.atEnd = true;
    return Fill::End;
  }
  in.end += got;
  return Fill::More;
}

constexpr size_t kInputBlock = size_t{1} << 18;
constexpr size_t kOutputBlock = size_t{1} << 18;

enum class WalkEnd {
  Match,     // best is the entry, matched up to bestEnd
  NoMatch,   // no key matches here
  NeedMore,  // the bytes in hand end while a key could still match
};

struct Walk {
  WalkEnd end;
  const DictionaryEntry* best;
  size_t bestEnd;
  size_t extent;  // the bytes taken: buf[q, extent)
};

// The walk at the end of the bytes in hand: more are needed, or at the end
// of the input, a mismatch of every key that goes on past it, so that the
// longest key within the bytes held wins.
inline Walk EndOfBytes(bool atEnd, const DictionaryEntry* best, size_t bestEnd, size_t p) {
  if (!atEnd) return {WalkEnd::NeedMore, nullptr, 0, p};
  return {best ? WalkEnd::Match : WalkEnd::NoMatch, best, bestEnd, p};
}

// Follows the text's non-control bytes from buf[q] down the trie and keeps
// the deepest node where a key ends.
Walk WalkTrie(const uint8_t* buf, size_t q, size_t end, bool atEnd) {
  const MatchIndex& index = g_index;
  const TrieNode* node = &index.nodes[index.root[buf[q]]];
  const DictionaryEntry* best = nullptr;
  size_t bestEnd = 0;
  size_t p = q + 1;
  if (p < end && buf[p] >= 0x20) {
    // Straight to the node of the first two bytes.
    unsigned pair = (static_cast<unsigned>(buf[q]) << 8) | buf[p];
    if (index.pairs[pair] == kPairWalk) {
      if (node->entry) {
        best = node->entry;
        bestEnd = p;
      }
      node = &index.nodes[index.pairNode[pair]];
      ++p;
    }
  }
  for (;;) {
    const uint8_t* chain = index.chains.data() + node->chainOffset;
    for (uint8_t k = 0; k < node->chainLength; ++k) {
      while (p < end && buf[p] < 0x20) ++p;
      if (p == end) return EndOfBytes(atEnd, best, bestEnd, p);
      if (buf[p++] != chain[k]) return {best ? WalkEnd::Match : WalkEnd::NoMatch, best, bestEnd, p};
    }
    if (node->entry) {
      best = node->entry;
      bestEnd = p;
    }
    if (node->edgeCount == 0) return {best ? WalkEnd::Match : WalkEnd::NoMatch, best, bestEnd, p};
    while (p < end && buf[p] < 0x20) ++p;
    if (p == end) return EndOfBytes(atEnd, best, bestEnd, p);
    uint32_t child = FindChild(*node, buf[p++]);
    if (child == kNoNode) return {best ? WalkEnd::Match : WalkEnd::NoMatch, best, bestEnd, p};
    node = &index.nodes[child];
  }
}

// What a look at 64 bytes finds in them (bit i for block[i]); the 3 bytes
// behind them are read too.
struct BlockView {
  uint64_t starts = 0;     // the bytes that begin a character, if block[0] does
  uint64_t leads = 0;      // lead bytes
  uint64_t crs = 0;        // line ends (CRs, and LFs that follow no CR)
  uint64_t attention = 0;  // the characters that need a closer look
  uint64_t twice = 0;      // polled: lead bytes with keys, whose second byte is polled too
};

// The characters that may begin a key: those of two bytes, and the single
// bytes too where some key begins with one. Where a control byte follows
// within three bytes, and where it does not (clean), which the filter of
// four-byte beginnings decides.
struct BlockCharacters {
  uint64_t look;
  uint64_t nextControl;   // a control byte right behind the first byte
  uint64_t laterControl;  // one two or three bytes on
  uint64_t clean;
};

inline BlockCharacters FindBlockCharacters(const uint8_t* block, const BlockView& view, uint64_t controls) {
  BlockCharacters c;
  c.look = view.starts & (g_index.singleByteKeys ? ~controls : view.leads);
  // (For the last characters, the bytes behind the block.)
  uint64_t behind = uint64_t{block[64] < 0x20} | uint64_t{block[65] < 0x20} << 1 | uint64_t{block[66] < 0x20} << 2;
  c.nextControl = (controls >> 1) | (behind << 63);
  c.laterControl = (controls >> 2) | (behind << 62) | (controls >> 3) | (behind << 61);
  c.clean = c.look & ~(c.nextControl | c.laterControl);
  return c;
}

// The characters with a control byte close behind: with one right behind,
// wherever a key begins with the first byte (a match attempt passes over
// control bytes), and polled, at every lead byte; with one two or three
// bytes on, wherever a key begins with the pair.
template <bool kHooks>
inline uint64_t AttentionNearControls(const uint8_t* block, const BlockCharacters& c, uint64_t leads) {
  uint64_t attention = 0;
  for (uint64_t m = c.look & c.nextControl; m; m &= m - 1) {
    int i = LowestBit(m);
    bool hasKeys = g_index.root[block[i]] != kNoNode;
    attention |= uint64_t{hasKeys || (kHooks && ((leads >> i) & 1))} << i;
  }
  for (uint64_t m = c.look & c.laterControl & ~c.nextControl; m; m &= m - 1) {
    int i = LowestBit(m);
    uint16_t pair;
    std::memcpy(&pair, block + i, 2);
    attention |= uint64_t{PairBit(g_index.pairMay, pair) != 0} << i;
  }
  return attention;
}

template <bool kHooks>
void ViewBlock(const uint8_t* block, bool prevCr, BlockView& view) {
  uint64_t controls = 0;
  LeadAndControlBytes(block, prevCr, view.leads, controls, view.crs);
  view.starts = ~SecondBytes(view.leads);
  BlockCharacters c = FindBlockCharacters(block, view, controls);
  // A clean character needs a closer look where the filter says that a key
  // may begin with its four bytes, or a short key with its two. (The bit of
  // each character is its lowest bit in m, kept or not.)
  // Polled, the lead bytes with keys are found in the same loop. (The
  // filter is asked for every character that may begin a key, but heeded
  // only for the clean ones.)
  uint64_t attention = 0;
  uint64_t twice = 0;
  for (uint64_t m = kHooks ? c.look : c.clean; m; m &= m - 1) {
    uint64_t bitOfCharacter = m & (~m + 1);
    const uint8_t* at = block + LowestBit(m);
    uint32_t four;
    std::memcpy(&four, at, 4);
    unsigned bit = MayBeginKey(four);
    if (g_index.shortKeys) bit |= PairBit(g_index.pairShort, static_cast<uint16_t>(four));
    attention |= bitOfCharacter & (uint64_t{0} - (bit != 0));
    if constexpr (kHooks) twice |= bitOfCharacter & (uint64_t{0} - g_index.leadWithKeys[at[0]]);
  }
  if constexpr (kHooks) {
    attention &= c.clean;
    view.twice = twice;
  }
  view.attention = attention | AttentionNearControls<kHooks>(block, c, view.leads);
}


// The scan of the whole input. With hooks, every top-level byte polls the
// keyboard and every CR taken for the first time is counted.
template <bool kHooks>
ConvertResult Scan(InputBuffer& in, OutputBuffer& out, const ConvertHooks& hooks) {
  const MatchIndex& index = g_index;
  const uint32_t* root = index.root;
  const uint8_t* pairs = index.pairs.data();
  const uint8_t* buf = in.data.data();
  size_t end = in.end;
  size_t pos = 0;
  size_t copyFrom = 0;   // buf[copyFrom, pos) is to be copied to the output unchanged
  uint64_t high = 0;     // input bytes before this have been taken already
  int32_t lineCount = 0;
  bool trailPending = false;

  auto flushCopy = [&](size_t upTo) {
    if (upTo > copyFrom) PutBytes(out, buf + copyFrom, upTo - copyFrom);
    copyFrom = upTo;
  };
  // More input, keeping the bytes from keep on; false at the end.
  // The characters of the last 64 bytes looked at (see below).
  size_t blockAt = SIZE_MAX;
  uint64_t blockStarts = 0;
  uint64_t blockLeads = 0;
  uint64_t blockAttention = 0;
  uint64_t blockTwice = 0;
  uint64_t blockCrs = 0;
  auto more = [&](size_t keep) {
    blockAt = SIZE_MAX;
    flushCopy(keep);
    Fill f = ReadMore(in, keep);
    buf = in.data.data();
    pos -= keep;
    copyFrom -= keep;
    end = in.end;
    return f == Fill::More;
  };
  // The count is handed on when the keyboard is next looked at (and at the
  // end), not at every CR: nothing can see it in between.
  bool countChanged = false;
  auto countLine = [&]() {
    ++lineCount;
    countChanged = true;
  };
  auto showCount = [&]() {
    if (countChanged && hooks.lineRead) hooks.lineRead(hooks.context, lineCount);
    countChanged = false;
  };
  auto poll = [&]() {
    if (countChanged && PollLooks()) showCount();
    return PollKey();
  };
  auto countLines = [&](size_t from, size_t to) {
    uint64_t start = std::max<uint64_t>(high, in.base + from);
    for (uint64_t a = start; a < in.base + to; ++a) {
      if (EndsLine(buf, a - in.base, in.before)) countLine();
    }
    high = std::max<uint64_t>(high, in.base + to);
  };
  auto finish = [&](ConvertResult result) {
    if constexpr (kHooks) showCount();
    FlushOutput(out);
    return in.failed ? ConvertResult::ReadError : result;
  };
  // ESC with buf[at] in hand: it and the rest are not written.
  auto stopAt = [&](size_t at) {
    flushCopy(at);
    std::string_view closing = StopLines(hooks.stopLineEnd);
    PutBytes(out, closing.data(), closing.size());
    return finish(ConvertResult::Stopped);
  };

  const uint8_t* charLength = index.charLength;
  const uint8_t* quiet = index.quiet.data();
  for (;;) {
    // The bytes that only go to the output as they are, 64 at a look: the
    // characters are found from the lead bytes, and only the characters
    // whose first byte has keys are looked at more closely.
    if (!trailPending && (!kHooks || hooks.pollKeyboard)) {
      size_t escAt = SIZE_MAX;
      while (pos + 67 <= end) {
        // The block's characters, found again only where pos is not the
        // beginning of one of the characters found before.
        if (!(pos >= blockAt && pos < blockAt + 64 && ((blockStarts >> (pos - blockAt)) & 1))) {
          BlockView view;
          ViewBlock<kHooks>(buf + pos, (pos > 0 ? buf[pos - 1] : in.before) == '\r', view);
          // The beginnings of long keys that the characters to be looked at
          // will ask for, on their way into the cache (with a large
          // dictionary they are rarely there).
          if (index.prefetchBeginnings) {
            for (uint64_t m = view.attention; m; m &= m - 1) {
              uint32_t four;
              std::memcpy(&four, buf + pos + LowestBit(m), 4);
              const auto* slot = &index.longBeginnings[HashSlot(four, index.longBeginnings.size() - 1)];
              __builtin_prefetch(slot);
              __builtin_prefetch(reinterpret_cast<const char*>(slot + 1) - 1);
            }
          }
          blockAt = pos;
          blockCrs = view.crs;
          blockStarts = view.starts;
          blockLeads = view.leads;
          blockAttention = view.attention;
          blockTwice = view.twice;
        }
        uint64_t starts = blockStarts & (~uint64_t{0} << (pos - blockAt));
        uint64_t leads = blockLeads;
        uint64_t twice = blockTwice;
        uint64_t attention = blockAttention & starts;
        size_t stop = attention ? static_cast<size_t>(LowestBit(attention)) : 64;
        // A character that begins at bit 63 ends with the next block's first byte.
        bool straddles = stop == 64 && ((starts & leads) >> 63);
        if constexpr (kHooks) {
          // One poll for each byte dealt with at the top level: the first
          // byte of each character, and the second byte after a lead byte
          // with keys.
          uint64_t below = stop == 64 ? ~uint64_t{0} : (uint64_t{1} << stop) - 1;
          uint64_t polled = (starts | ((starts & twice) << 1)) & below;
          bool lastTwice = straddles && (twice >> 63);
          // The CRs among them that are taken for the first time: each is
          // counted before its poll.
          uint64_t firstNew = high > in.base + blockAt ? high - (in.base + blockAt) : 0;
          uint64_t crs = firstNew >= 64 ? 0 : blockCrs & starts & below & (~uint64_t{0} << firstNew);
          if (SkipQuietPolls(static_cast<int>(CountBits(polled)) + (lastTwice ? 1 : 0))) {
            if (crs) {
              lineCount += static_cast<int32_t>(CountBits(crs));
              countChanged = true;
            }
          } else {
            for (uint64_t m = polled; m; m &= m - 1) {
              if (crs & m & (~m + 1)) countLine();
              if (poll() == 0x1B) {
                escAt = blockAt + static_cast<size_t>(LowestBit(m));
                break;
              }
            }
            if (escAt == SIZE_MAX && lastTwice && poll() == 0x1B) escAt = blockAt + 64;
            if (escAt != SIZE_MAX) break;
          }
        }
        pos = blockAt + stop + (straddles ? 1 : 0);
        if (stop < 64) break;
      }
      if (escAt != SIZE_MAX) return stopAt(escAt);
    }
    // Near the end of the bytes in hand, two bytes at a look.
    if (pos + 67 > end) {
    if constexpr (kHooks) {
      if (hooks.pollKeyboard) {
        size_t escAt = SIZE_MAX;
        const uint16_t* rowOf = index.rowOfPolled;
        while (!trailPending && pos + 1 < end) {
          uint8_t c = buf[pos];
          if (quiet[(static_cast<unsigned>(rowOf[c]) << 8) | buf[pos + 1]] != 1) break;
          if (EndsLine(buf, pos, in.before) && in.base + pos >= high) countLine();
          if (poll() == 0x1B) {
            escAt = pos;
            break;
          }
          if (index.twoPolls[c] && poll() == 0x1B) {
            escAt = pos + 1;
            break;
          }
          pos += charLength[c];
        }
        if (escAt != SIZE_MAX) return stopAt(escAt);
      }
    } else {
      if (!trailPending) {
        const uint16_t* rowOf = index.rowOf;
        while (pos + 1 < end) {
          uint8_t c = buf[pos];
          if (quiet[(static_cast<unsigned>(rowOf[c]) << 8) | buf[pos + 1]] != 1) break;
          pos += charLength[c];
        }
      }
    }
    }
    if (pos == end && !more(pos)) {
      flushCopy(pos);
      return finish(ConvertResult::Complete);
    }
    uint8_t c = buf[pos];
    if constexpr (kHooks) {
      if (EndsLine(buf, pos, in.before) && in.base + pos >= high) countLine();
      if (hooks.pollKeyboard && poll() == 0x1B) return stopAt(pos);
    }
    if (c < 0x20) {
      ++pos;
      continue;
    }
    if (trailPending) {
      trailPending = false;
      ++pos;
      continue;
    }
    bool lead = IsLeadByte(c);
    if (root[c] == kNoNode) {
      ++pos;
      if (lead) {
        // The second byte of the character, whatever it is.
        if (pos == end && !more(pos)) {
          flushCopy(pos);
          return finish(ConvertResult::Complete);
        }
        if constexpr (kHooks) {
          if (EndsLine(buf, pos, in.before) && in.base + pos >= high) countLine();
        }
        ++pos;
      }
      continue;
    }
    // A match attempt at c. Most are settled by the byte after it.
    if (pos + 1 < end && buf[pos + 1] >= 0x20) {
      uint8_t pair = pairs[(static_cast<unsigned>(c) << 8) | buf[pos + 1]];
      if (pair == kPairNoMatch) {
        if constexpr (kHooks) {
          trailPending = lead;
          ++pos;
        } else {
          pos += lead ? 2 : 1;  // the second byte is copied as it is
        }
        continue;
      }
      if (pair == kPairSingleMatch) {
        flushCopy(pos);
        std::string_view replacement = EntryReplacement(index.nodes[root[c]].entry);
        PutBytes(out, replacement.data(), replacement.size());
        copyFrom = ++pos;
        trailPending = false;
        continue;
      }
      // Most walks end by the fourth byte: unless the filter says that the
      // four bytes may begin a key, the longest key of at most three bytes
      // wins.
      if (pos + 3 < end && buf[pos + 2] >= 0x20 && buf[pos + 3] >= 0x20) {
        uint32_t four = (static_cast<uint32_t>(c) << 24) | (static_cast<uint32_t>(buf[pos + 1]) << 16) |
                        (static_cast<uint32_t>(buf[pos + 2]) << 8) | buf[pos + 3];
        // Where it may, the keys of four bytes or more are compared with
        // the text, and the shorter ones are left only where none matches.
        LongMatch longMatch = LongMatch::None;
        const DictionaryEntry* best = nullptr;
        size_t bestEnd = 0;
        if (MayBeginKey(FourInMemory(four))) {
          size_t length = 0;
          longMatch = pos + 20 <= end ? FindLongKey(buf + pos, best, length) : LongMatch::Undecided;
          bestEnd = pos + length;
        }
        if (longMatch != LongMatch::Undecided) {
          if (!best) {
            best = FindThreeByteKey(four >> 8);
            bestEnd = pos + 3;
          }
          if (!best) {
            const TrieNode& second = index.nodes[index.pairNode[four >> 16]];
            best = second.chainLength == 0 ? second.entry : nullptr;  // a key of the two bytes
            bestEnd = pos + 2;
          }
          if (!best) {
            best = index.nodes[root[c]].entry;
            bestEnd = pos + 1;
          }
          if (best) {
            flushCopy(pos);
            std::string_view replacement = EntryReplacement(best);
            PutBytes(out, replacement.data(), replacement.size());
            pos = copyFrom = bestEnd;
            trailPending = false;
          } else if constexpr (kHooks) {
            trailPending = lead;
            ++pos;
          } else {
            pos += lead ? 2 : 1;
          }
          continue;
        }
      }
    }
    Walk walk;
    for (;;) {
      walk = WalkTrie(buf, pos, end, in.atEnd);
      if (walk.end != WalkEnd::NeedMore) break;
      if (!more(pos)) {
        if (in.failed) {
          flushCopy(pos);
          return finish(ConvertResult::ReadError);
        }
      }
    }
    if constexpr (kHooks) countLines(pos + 1, walk.extent);
    if (walk.end == WalkEnd::Match) {
      flushCopy(pos);
      for (size_t i = pos + 1; i < walk.bestEnd; ++i) {
        if (buf[i] < 0x20) PutBytes(out, buf + i, 1);
      }
      std::string_view replacement = EntryReplacement(walk.best);
      PutBytes(out, replacement.data(), replacement.size());
      pos = copyFrom = walk.bestEnd;
      trailPending = false;
    } else {
      trailPending = lead;
      ++pos;
      if constexpr (!kHooks) {
        if (lead && pos < end && buf[pos] >= 0x20) {
          trailPending = false;  // the second byte is copied as it is
          ++pos;
        }
      }
    }
  }
}

}  // namespace

// From this many keys on, the index is built on two threads.
constexpr size_t kKeysForTwoBuilders = 4096;

void BuildMatchIndex() {
  if (g_index.built && g_index.generation == DictionaryGeneration) return;
  ReleaseMatchIndex();
  std::fill(std::begin(g_index.root), std::end(g_index.root), kNoNode);
  // Keys that begin with a control byte are never looked up, and an empty
  // key has no first byte.
  std::vector<const DictionaryEntry*> list;
  list.reserve(EntryCount);
  const std::vector<DictionaryEntry*>& entries = EntriesInOrder();
  for (size_t i = 0; i < entries.size(); ++i) {
    if (i + 16 < entries.size()) __builtin_prefetch(entries[i + 16]);
    const DictionaryEntry* e = entries[i];
    if (e->KeyLength > 0 && !IsControlChar(static_cast<uint8_t>(EntryKey(e)[0]))) list.push_back(e);
  }
  // The tables of short and long keys do not depend on the trie: for a
  // large dictionary they are built on a second thread meanwhile.
  // A thread that the system refuses (a process or address-space limit)
  // leaves the work to this one.
  pthread_t shortKeyBuilder;
  auto buildShortKeys = [](void* keys) -> void* {
    BuildShortKeyTables(*static_cast<std::vector<const DictionaryEntry*>*>(keys));
    return nullptr;
  };
  bool twoBuilders = list.size() >= kKeysForTwoBuilders &&
                     pthread_create(&shortKeyBuilder, nullptr, buildShortKeys, &list) == 0;
  g_index.nodes.reserve(list.size() + 16);
  for (size_t i = 0; i < list.size();) {
    auto b = static_cast<uint8_t>(EntryKey(list[i])[0]);
    size_t j = i + 1;
    while (j < list.size() && static_cast<uint8_t>(EntryKey(list[j])[0]) == b) ++j;
    g_index.root[b] = BuildNode(list, i, j, 1);
    i = j;
  }
  // The decision of each first byte and non-control second byte.
  g_index.pairs.assign(size_t{1} << 16, kPairNoMatch);
  for (unsigned c = 0; c < 256; ++c) {
    if (g_index.root[c] == kNoNode) continue;
    const TrieNode& node = g_index.nodes[g_index.root[c]];
    for (unsigned b = 0x20; b < 256; ++b) {
      uint8_t decision;
      if (node.chainLength > 0) {
        decision = g_index.chains[node.chainOffset] == b ? kPairWalk : kPairNoMatch;
      } else if (node.edgeCount == 0 || FindChild(node, static_cast<uint8_t>(b)) == kNoNode) {
        decision = node.entry ? kPairSingleMatch : kPairNoMatch;
      } else {
        decision = kPairWalk;
      }
      g_index.pairs[(c << 8) | b] = decision;
    }
  }
  g_index.pairNode.assign(size_t{1} << 16, kNoNode);
  if (twoBuilders) {
    pthread_join(shortKeyBuilder, nullptr);
  } else {
    BuildShortKeyTables(list);
  }
  // Row 0 quiet everywhere, row 1 quiet after no control byte, row 2 never
  // quiet, then a row for each first byte with keys.
  g_index.quiet.assign(3 * 256, 0);
  g_index.singleByteKeys = false;
  g_index.pairMay.assign((size_t{1} << 16) / 8, 0);
  g_index.pairShort.assign((size_t{1} << 16) / 8, 0);
  std::fill_n(g_index.quiet.begin(), 256, 1);
  std::fill_n(g_index.quiet.begin() + 256 + 0x20, 256 - 0x20, 1);
  for (unsigned c = 0; c < 256; ++c) {
    bool lead = IsLeadByte(static_cast<uint8_t>(c));
    g_index.charLength[c] = lead ? 2 : 1;
    g_index.twoPolls[c] = false;
    g_index.leadWithKeys[c] = lead && g_index.root[c] != kNoNode ? 1 : 0;
    if (g_index.root[c] == kNoNode) {
      g_index.rowOf[c] = 0;
      // Polled: a CR is counted on the general path, also the one that
      // follows a lead byte as its second byte.
      g_index.rowOfPolled[c] = lead ? 1 : 0;
      continue;
    }
    if (!lead) g_index.singleByteKeys = true;
    auto row = static_cast<uint16_t>(g_index.quiet.size() / 256);
    g_index.quiet.resize(g_index.quiet.size() + 256, 0);
    for (unsigned b = 0x20; b < 256; ++b) {
      unsigned pair = (c << 8) | b;
      uint8_t bytes[2] = {static_cast<uint8_t>(c), static_cast<uint8_t>(b)};
      uint16_t inMemory;
      std::memcpy(&inMemory, bytes, 2);
      if (g_index.pairs[pair] != kPairNoMatch) SetBit(g_index.pairMay, inMemory);
      if (g_index.pairs[pair] == kPairSingleMatch) SetBit(g_index.pairShort, inMemory);
      if (g_index.pairs[pair] == kPairNoMatch) g_index.quiet[(size_t{row} << 8) | b] = 1;
      if (g_index.pairs[pair] == kPairWalk) {
        uint32_t second = FindChild(g_index.nodes[g_index.root[c]], static_cast<uint8_t>(b));
        g_index.pairNode[pair] = second;
        const TrieNode& node = g_index.nodes[second];
        bool shortKey = g_index.nodes[g_index.root[c]].entry || (node.chainLength == 0 && node.entry) ||
                        g_index.threeByteStarts[pair];
        if (!shortKey) g_index.quiet[(size_t{row} << 8) | b] = kQuietUnlessFour;
        if (shortKey) SetBit(g_index.pairShort, inMemory);
      }
    }
    g_index.rowOf[c] = row;
    g_index.rowOfPolled[c] = row;
    g_index.twoPolls[c] = lead;  // the second byte is then dealt with at the top level
  }
  g_index.shortKeys = std::any_of(g_index.pairShort.begin(), g_index.pairShort.end(), [](uint8_t w) { return w != 0; });
  g_index.generation = DictionaryGeneration;
  g_index.built = true;
}

void ReleaseMatchIndex() {
  g_index.nodes = {};
  g_index.labels = {};
  g_index.targets = {};
  g_index.chains = {};
  g_index.bitmaps = {};
  g_index.pairs = {};
  g_index.pairNode = {};
  g_index.quiet = {};
  g_index.threeBytes = {};
  g_index.threeByteStarts = {};
  g_index.fourFilter = {};
  g_index.longBeginnings = {};
  g_index.longKeys = {};
  g_index.longEntries = {};
  g_index.pairMay = {};
  g_index.pairShort = {};
  g_index.built = false;
}

std::string_view StopLines(LineEnd lineEnd) {
  static const std::string crLf = " \r\n" + std::string("#ERROR9:変換処理中止"_sj) + "\r\n";
  static const std::string lf = " \n" + std::string("#ERROR9:変換処理中止"_sj) + "\n";
  return lineEnd == LineEnd::Lf ? lf : crLf;
}

ConvertResult ConvertStreamSerial(const ConvertSource& source, const ConvertSink& sink, const ConvertHooks& hooks,
                                  ConvertScratch* scratch) {
  BuildMatchIndex();
  InputBuffer in;
  OutputBuffer out;
  if (scratch) {
    in.data = std::move(scratch->input);
    out.data = std::move(scratch->output);
  }
  if (in.data.size() < kInputBlock) in.data.resize(kInputBlock);
  in.source = &source;
  if (out.data.size() < kOutputBlock) out.data.resize(kOutputBlock);
  out.sink = &sink;
  ConvertResult result =
      hooks.lineRead || hooks.pollKeyboard ? Scan<true>(in, out, hooks) : Scan<false>(in, out, hooks);
  if (scratch) {
    scratch->input = std::move(in.data);
    scratch->output = std::move(out.data);
  }
  return result;
}

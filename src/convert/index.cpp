#include "convert/index.h"

#include <pthread.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <string_view>
#include <vector>

#include "convert/prefilter.h"
#include "text/text.h"

namespace {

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
uint32_t BuildNode(MatchIndex& index, const std::vector<const DictionaryEntry*>& list, size_t lo, size_t hi,
                   size_t depth) {
  std::string_view first = EntryKey(list[lo]);
  // The first byte's node has no chain, so that the node of the first two
  // bytes is a node of its own.
  size_t length = depth == 1 ? 1 : CommonPrefix(first, EntryKey(list[hi - 1]), depth);
  auto self = static_cast<uint32_t>(index.nodes.size());
  index.nodes.emplace_back();
  {
    TrieNode& node = index.nodes.back();
    node.chainOffset = static_cast<uint32_t>(index.chains.size());
    node.chainLength = static_cast<uint8_t>(length - depth);
    index.chains.insert(index.chains.end(), first.begin() + static_cast<std::ptrdiff_t>(depth),
                        first.begin() + static_cast<std::ptrdiff_t>(length));
  }
  // Keys that end here are the smallest of the range and stand at its end.
  size_t ends = hi;
  while (ends > lo && EntryKey(list[ends - 1]).size() == length) --ends;
  if (ends < hi) {
    index.nodes[self].entry = list[ends];
    index.nodes[self].text = AddText(index.texts, list[ends]);
  }
  // The longer keys, grouped by their next byte (descending in the list),
  // on a stack shared by all levels.
  thread_local std::vector<BuildGroup> stack;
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
  auto firstEdge = static_cast<uint32_t>(index.labels.size());
  index.nodes[self].firstEdge = firstEdge;
  index.nodes[self].edgeCount = static_cast<uint16_t>(count);
  for (size_t k = 0; k < count; ++k) index.labels.push_back(stack[base + k].label);
  index.targets.resize(index.labels.size(), kNoNode);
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
    index.bitmaps.push_back(map);
    index.nodes[self].bitmap = static_cast<uint32_t>(index.bitmaps.size());
  }
  for (size_t k = 0; k < count; ++k) {
    BuildGroup g = stack[base + k];
    uint32_t child = BuildNode(index, list, g.lo, g.hi, length + 1);
    index.targets[firstEdge + k] = child;
  }
  stack.resize(base);
  return self;
}

// The filter of four-byte beginnings and the table of three-byte keys,
// from the list in its order (so the first of equal keys is kept).
void BuildShortKeyTables(MatchIndex& index, const std::vector<const DictionaryEntry*>& list) {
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
    threes += h.cleanThree;
  }
  size_t size = 16;
  while (size < 2 * threes) size *= 2;
  index.threeBytes.assign(size, MatchIndex::ThreeByteKey{0, 0, nullptr, {}});
  // The keys by their first four bytes: those of each beginning stand
  // together in the list. The filter has sixteen bits for each beginning
  // (not each key: the keys of a large dictionary share few beginnings, and
  // a filter that stays in the closest cache is asked at every character).
  auto sameBeginning = [&heads](size_t a, size_t b) {
    return heads[a].size >= 4 && heads[b].size >= 4 && heads[a].four == heads[b].four;
  };
  size_t beginnings = 0;
  for (size_t i = 0; i < list.size(); ++i) {
    if (heads[i].cleanFour && (i == 0 || !sameBeginning(i, i - 1))) ++beginnings;
  }
  size_t bits = size_t{1} << 16;
  while (bits < 16 * beginnings) bits *= 2;
  index.fourFilter.assign(bits / 8, 0);
  index.fourFilterMask = static_cast<uint32_t>(bits - 1);
  index.threeByteStarts.assign(size_t{1} << 16, false);
  for (size_t k = 0; k < list.size(); ++k) {
    const KeyHead& h = heads[k];
    if (h.cleanFour) SetBit(index.fourFilter, FilterBit(index, h.four));
    if (h.size == 3) index.threeByteStarts[h.three >> 8] = true;
    if (h.cleanThree) {
      uint32_t v = h.three;
      size_t mask = index.threeBytes.size() - 1;
      size_t i = HashSlot(v, mask);
      while (index.threeBytes[i].key != 0 && index.threeBytes[i].key != v) i = (i + 1) & mask;
      if (index.threeBytes[i].key == 0) {
        MatchIndex::ThreeByteKey& three = index.threeBytes[i];
        std::string_view replacement = EntryReplacement(list[k]);
        three.key = v;
        three.text = AddText(index.shortKeyTexts, list[k]);
        three.entry = list[k];
        three.inlineText[0] = 0xFF;
        if (replacement.size() <= MatchIndex::kThreeInlineText) {
          three.inlineText[0] = static_cast<uint8_t>(replacement.size());
          std::memcpy(three.inlineText + 1, replacement.data(), replacement.size());
        }
      }
    }
  }
  // The table of beginnings has a slot in two at most in use.
  size_t slots = 16;
  while (slots < 2 * beginnings) slots *= 2;
  index.longBeginnings.assign(slots, MatchIndex::LongKeyBeginning{});
  index.longKeys.clear();
  index.longEntries.clear();
  std::vector<MatchIndex::LongKey> keys;
  for (size_t i = 0; i < list.size();) {
    if (!heads[i].cleanFour) {
      ++i;
      continue;
    }
    size_t mask = slots - 1;
    // The table is larger than the cache: its slots for the keys a little
    // further on are fetched meanwhile.
    if (i + 8 < list.size()) __builtin_prefetch(&index.longBeginnings[HashSlot(heads[i + 8].four, mask)]);
    size_t j = i + 1;
    while (j < list.size() && sameBeginning(j, i)) ++j;
    uint32_t four = heads[i].four;
    size_t slot = HashSlot(four, mask);
    while (index.longBeginnings[slot].four != 0) slot = (slot + 1) & mask;
    MatchIndex::LongKeyBeginning& beginning = index.longBeginnings[slot];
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
      entry.entry = static_cast<uint32_t>(index.longEntries.size());
      entry.restLength = static_cast<uint8_t>(rest.size());
      entry.text = AddText(index.shortKeyTexts, list[k]);
      index.longEntries.push_back(list[k]);
      keys.push_back(entry);
    }
    if (!compared) {
      index.longEntries.resize(index.longEntries.size() - keys.size());
    } else {
      beginning.count = static_cast<uint32_t>(keys.size());
      beginning.firstKey = keys[0];
      std::string_view replacement = EntryReplacement(index.longEntries[keys[0].entry]);
      if (replacement.size() <= MatchIndex::kInlineText) {
        beginning.firstText[0] = static_cast<uint8_t>(replacement.size());
        std::memcpy(beginning.firstText + 1, replacement.data(), replacement.size());
      } else {
        beginning.firstText[0] = 0xFF;
      }
      beginning.first = static_cast<uint32_t>(index.longKeys.size());
      index.longKeys.insert(index.longKeys.end(), keys.begin() + 1, keys.end());
    }
    i = j;
  }
  index.prefetchBeginnings = slots * sizeof(MatchIndex::LongKeyBeginning) > (size_t{256} << 10);
}

// The texts of the short and long key tables behind those of the trie.
void JoinTexts(MatchIndex& index) {
  auto base = static_cast<uint32_t>(index.texts.size());
  index.texts.insert(index.texts.end(), index.shortKeyTexts.begin(), index.shortKeyTexts.end());
  index.texts.resize(index.texts.size() + kTextPadding, 0);
  index.shortKeyTexts = {};
  for (MatchIndex::ThreeByteKey& k : index.threeBytes) k.text += base;
  for (MatchIndex::LongKeyBeginning& b : index.longBeginnings) b.firstKey.text += base;
  for (MatchIndex::LongKey& k : index.longKeys) k.text += base;
}

}  // namespace

// From this many keys on, the index is built on two threads.
constexpr size_t kKeysForTwoBuilders = 4096;

void BuildMatchIndex(MatchIndex& index, const std::vector<DictionaryEntry*>& entries) {
  ReleaseMatchIndex(index);
  std::fill(std::begin(index.root), std::end(index.root), kNoNode);
  // Keys that begin with a control byte are never looked up, and an empty
  // key has no first byte.
  std::vector<const DictionaryEntry*> list;
  list.reserve(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    if (i + 16 < entries.size()) __builtin_prefetch(entries[i + 16]);
    const DictionaryEntry* e = entries[i];
    if (e->KeyLength > 0 && !IsControlChar(static_cast<uint8_t>(EntryKey(e)[0]))) list.push_back(e);
  }
  // The tables of short and long keys do not depend on the trie: for a
  // large dictionary they are built on a second thread meanwhile.
  // A thread that the system refuses (a process or address-space limit)
  // leaves the work to this one.
  struct ShortKeyWork {
    MatchIndex* index;
    const std::vector<const DictionaryEntry*>* list;
  } work{&index, &list};
  pthread_t shortKeyBuilder;
  auto buildShortKeys = [](void* context) -> void* {
    auto* w = static_cast<ShortKeyWork*>(context);
    BuildShortKeyTables(*w->index, *w->list);
    return nullptr;
  };
  bool twoBuilders =
      list.size() >= kKeysForTwoBuilders && pthread_create(&shortKeyBuilder, nullptr, buildShortKeys, &work) == 0;
  index.nodes.reserve(list.size() + 16);
  for (size_t i = 0; i < list.size();) {
    auto b = static_cast<uint8_t>(EntryKey(list[i])[0]);
    size_t j = i + 1;
    while (j < list.size() && static_cast<uint8_t>(EntryKey(list[j])[0]) == b) ++j;
    index.root[b] = BuildNode(index, list, i, j, 1);
    i = j;
  }
  // The decision of each first byte and non-control second byte.
  index.pairs.assign(size_t{1} << 16, kPairNoMatch);
  for (unsigned c = 0; c < 256; ++c) {
    if (index.root[c] == kNoNode) continue;
    const TrieNode& node = index.nodes[index.root[c]];
    for (unsigned b = 0x20; b < 256; ++b) {
      uint8_t decision;
      if (node.chainLength > 0) {
        decision = index.chains[node.chainOffset] == b ? kPairWalk : kPairNoMatch;
      } else if (node.edgeCount == 0 || FindChild(index, node, static_cast<uint8_t>(b)) == kNoNode) {
        decision = node.entry ? kPairSingleMatch : kPairNoMatch;
      } else {
        decision = kPairWalk;
      }
      index.pairs[(c << 8) | b] = decision;
    }
  }
  index.pairNode.assign(size_t{1} << 16, kNoNode);
  for (unsigned c = 0; c < 256; ++c) {
    if (index.root[c] == kNoNode) continue;
    for (unsigned b = 0x20; b < 256; ++b) {
      unsigned pair = (c << 8) | b;
      if (index.pairs[pair] == kPairWalk)
        index.pairNode[pair] = FindChild(index, index.nodes[index.root[c]], static_cast<uint8_t>(b));
    }
  }
  if (twoBuilders) {
    pthread_join(shortKeyBuilder, nullptr);
  } else {
    BuildShortKeyTables(index, list);
  }
  JoinTexts(index);
  BuildPrefilter(index, list);
  index.built = true;
}

void ReleaseMatchIndex(MatchIndex& index) {
  index.nodes = {};
  index.labels = {};
  index.targets = {};
  index.chains = {};
  index.bitmaps = {};
  index.pairs = {};
  index.pairNode = {};
  index.quiet = {};
  index.threeBytes = {};
  index.threeByteStarts = {};
  index.fourFilter = {};
  index.longBeginnings = {};
  index.longKeys = {};
  index.longEntries = {};
  index.texts = {};
  index.shortKeyTexts = {};
  index.pairMay = {};
  index.pairShort = {};
  index.fourShort = {};
  index.sixFilter = {};
  index.built = false;
}

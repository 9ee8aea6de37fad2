#include "convert/index.h"

#include <pthread.h>

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "convert/prefilter.h"
#include "text/text.h"

namespace {

struct BuildGroup {
  uint8_t label;
  size_t lo, hi;
};

// Where the units go: blocks of 256, and in each a bit for each free unit
// and for each base in use. A base is looked for only in the few blocks
// that are open (the last ones with free units), so that a large
// dictionary's build does not slow down with the blocks behind it (the
// free units they still have are few).
struct UnitPlacer {
  std::vector<uint64_t> free;   // 4 words a block
  std::vector<uint64_t> based;  // the same, 1 where a base is in use
  std::vector<uint16_t> freeCount;
  std::vector<uint32_t> open;  // blocks, oldest first
};

constexpr size_t kOpenBlocks = 8;
constexpr size_t kWideNode = 24;

void AddBlock(MatchIndex& index, UnitPlacer& placer) {
  auto block = static_cast<uint32_t>(index.units.size() / 256);
  index.units.resize(index.units.size() + 256, TrieUnit{0, 0, kUnitInner, 0});
  for (int w = 0; w < 4; ++w) {
    placer.free.push_back(~uint64_t{0});
    placer.based.push_back(0);
  }
  placer.freeCount.push_back(256);
  if (placer.open.size() == kOpenBlocks) placer.open.erase(placer.open.begin());
  placer.open.push_back(block);
}

inline bool TestWord(const std::vector<uint64_t>& bits, size_t n) { return (bits[n >> 6] >> (n & 63)) & 1; }
inline void SetWord(std::vector<uint64_t>& bits, size_t n) { bits[n >> 6] |= uint64_t{1} << (n & 63); }

void TakeUnit(UnitPlacer& placer, uint32_t unit) {
  placer.free[unit >> 6] &= ~(uint64_t{1} << (unit & 63));
  if (--placer.freeCount[unit >> 8] == 0) {
    auto at = std::find(placer.open.begin(), placer.open.end(), unit >> 8);
    if (at != placer.open.end()) placer.open.erase(at);
  }
}

// A base for children by the given bytes (ascending), their units taken.
uint32_t PlaceChildren(MatchIndex& index, UnitPlacer& placer, const BuildGroup* groups, size_t count) {
  uint32_t base = kNoNode;
  for (size_t b = 0; b < placer.open.size() && base == kNoNode; ++b) {
    size_t block = placer.open[b];
    // A wide node rarely fits among the units of a block in use: it takes
    // a new block, whose holes the narrow nodes after it fill.
    if (placer.freeCount[block] < (count >= kWideNode ? count + 128 : count)) continue;
    const uint64_t* free = placer.free.data() + 4 * block;
    size_t at = block * 256;
    for (unsigned w = 0; w < 4 && base == kNoNode; ++w) {
      for (uint64_t m = free[w]; m; m &= m - 1) {
        unsigned o = (w * 64 + static_cast<unsigned>(__builtin_ctzll(m))) ^ groups[0].label;
        if (TestWord(placer.based, at + o)) continue;
        size_t k = 1;
        while (k < count && TestWord(placer.free, at + (o ^ groups[k].label))) ++k;
        if (k == count) {
          base = static_cast<uint32_t>(at + o);
          break;
        }
      }
    }
  }
  if (base == kNoNode) {
    // A new block: any base in it fits.
    base = static_cast<uint32_t>(index.units.size()) ^ groups[0].label;
    AddBlock(index, placer);
  }
  SetWord(placer.based, base);
  for (size_t k = 0; k < count; ++k) {
    uint32_t child = base ^ groups[k].label;
    TakeUnit(placer, child);
    index.units[child].check = static_cast<uint16_t>(groups[k].label + 1u);
  }
  return base;
}

// The replacement of an entry in texts behind the number of the entry.
uint32_t AddEndText(MatchIndex& index, const DictionaryEntry* entry) {
  auto number = static_cast<uint32_t>(index.textEntries.size());
  index.textEntries.push_back(entry);
  uint8_t bytes[4];
  std::memcpy(bytes, &number, 4);
  index.texts.insert(index.texts.end(), bytes, bytes + 4);
  return AddText(index.texts, entry);
}

// The unit for the keys of list[lo, hi), which all share their first depth
// bytes and are at least that long (their units taken already).
void BuildUnit(MatchIndex& index, UnitPlacer& placer, const std::vector<const DictionaryEntry*>& list, size_t lo,
               size_t hi, size_t depth, uint32_t unit) {
  std::string_view first = EntryKey(list[lo]);
  // One key (the first of equal keys wins): a tail, except for a first
  // byte that the key goes on from, so that the unit of the first two bytes
  // is a unit of its own.
  std::string_view last = EntryKey(list[hi - 1]);
  if (first == last) {
    if (depth >= 2 || first.size() == depth) {
      index.units[unit].kind = kUnitTail;
      index.units[unit].value = static_cast<uint32_t>(index.texts.size());
      index.texts.push_back(static_cast<uint8_t>(first.size() - depth));
      index.texts.insert(index.texts.end(), first.begin() + static_cast<std::ptrdiff_t>(depth), first.end());
      AddEndText(index, list[lo]);
      return;
    }
    BuildGroup only{static_cast<uint8_t>(first[depth]), lo, hi};
    uint32_t childBase = PlaceChildren(index, placer, &only, 1);
    index.units[unit].value = childBase;
    BuildUnit(index, placer, list, lo, hi, depth + 1, childBase ^ only.label);
    return;
  }
  // The bytes that all keys of the range share (the first and the last key
  // share them with every key between) are a run of units with one child
  // each, placed without looking at the keys again.
  size_t shared = depth;
  while (shared < first.size() && shared < last.size() && first[shared] == last[shared]) ++shared;
  for (; depth < shared; ++depth) {
    BuildGroup only{static_cast<uint8_t>(first[depth]), lo, hi};
    uint32_t childBase = PlaceChildren(index, placer, &only, 1);
    index.units[unit].value = childBase;
    unit = childBase ^ only.label;
  }
  // Keys that end here are the smallest of the range and stand at its end.
  size_t ends = hi;
  while (ends > lo && EntryKey(list[ends - 1]).size() == depth) --ends;
  if (ends < hi) {
    index.units[unit].kind = kUnitInnerWithEnd;
    uint32_t text = AddEndText(index, list[ends]);
    if (index.ends.size() <= unit) index.ends.resize(index.units.size(), 0);
    index.ends[unit] = text;
  }
  // The longer keys, grouped by their next byte (descending in the list),
  // on a stack shared by all levels.
  thread_local std::vector<BuildGroup> stack;
  size_t base = stack.size();
  for (size_t i = lo; i < ends;) {
    auto label = static_cast<uint8_t>(EntryKey(list[i])[depth]);
    size_t j = i + 1;
    while (j < ends && static_cast<uint8_t>(EntryKey(list[j])[depth]) == label) {
      if (j + 8 < ends) __builtin_prefetch(list[j + 8]);
      ++j;
    }
    stack.push_back({label, i, j});
    i = j;
  }
  std::reverse(stack.begin() + static_cast<std::ptrdiff_t>(base), stack.end());
  size_t count = stack.size() - base;
  uint32_t childBase = PlaceChildren(index, placer, stack.data() + base, count);
  index.units[unit].value = childBase;
  for (size_t k = 0; k < count; ++k) {
    BuildGroup g = stack[base + k];
    BuildUnit(index, placer, list, g.lo, g.hi, depth + 1, childBase ^ g.label);
  }
  stack.resize(base);
}

// The automaton of the list (its first bytes no control bytes): the root
// is unit 0 with base 0, so the unit of a first byte c is unit c.
void BuildAutomaton(MatchIndex& index, const std::vector<const DictionaryEntry*>& list) {
  UnitPlacer placer;
  index.units.reserve(2 * list.size() + 512);
  AddBlock(index, placer);
  TakeUnit(placer, 0);
  SetWord(placer.based, 0);
  std::vector<BuildGroup> firsts;
  for (size_t i = 0; i < list.size();) {
    auto b = static_cast<uint8_t>(EntryKey(list[i])[0]);
    size_t j = i + 1;
    while (j < list.size() && static_cast<uint8_t>(EntryKey(list[j])[0]) == b) ++j;
    firsts.push_back({b, i, j});
    TakeUnit(placer, b);
    index.units[b].check = static_cast<uint16_t>(b + 1u);
    index.root[b] = b;
    i = j;
  }
  for (const BuildGroup& g : firsts) BuildUnit(index, placer, list, g.lo, g.hi, 1, g.label);
  index.ends.resize(index.units.size(), 0);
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
  size_t textBytes = 0;  // what the texts take at most (the automaton's and the tables')
  for (size_t i = 0; i < entries.size(); ++i) {
    if (i + 16 < entries.size()) __builtin_prefetch(entries[i + 16]);
    const DictionaryEntry* e = entries[i];
    if (e->KeyLength > 0 && !IsControlChar(static_cast<uint8_t>(EntryKey(e)[0]))) {
      list.push_back(e);
      textBytes += size_t{e->KeyLength} + 2 * size_t{e->ReplacementLength} + 7;
    }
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
  index.texts.reserve(textBytes + kTextPadding);
  index.textEntries.reserve(list.size());
  BuildAutomaton(index, list);
  // The decision of each first byte and non-control second byte.
  index.pairs.assign(size_t{1} << 16, kPairNoMatch);
  index.pairNode.assign(size_t{1} << 16, kNoNode);
  for (unsigned c = 0; c < 256; ++c) {
    if (index.root[c] == kNoNode) continue;
    bool tail = index.units[c].kind == kUnitTail;  // the one-byte key alone
    bool single = EndText(index, c) != nullptr;
    for (unsigned b = 0x20; b < 256; ++b) {
      unsigned pair = (c << 8) | b;
      uint32_t child = tail ? kNoNode : FindChild(index, c, static_cast<uint8_t>(b));
      if (child != kNoNode) {
        index.pairs[pair] = kPairWalk;
        index.pairNode[pair] = child;
      } else {
        index.pairs[pair] = single ? kPairSingleMatch : kPairNoMatch;
      }
    }
  }
  if (twoBuilders) {
    pthread_join(shortKeyBuilder, nullptr);
  } else {
    BuildShortKeyTables(index, list);
  }
  JoinTexts(index);
  BuildPrefilter(index);
  index.built = true;
}

void ReleaseMatchIndex(MatchIndex& index) {
  index.units = {};
  index.ends = {};
  index.textEntries = {};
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
  index.built = false;
}

#include "convert/index.h"

#include <pthread.h>

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "convert/prefilter.h"
#include "text/text.h"
#include "platform/base/threads.h"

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

// The automaton below some first bytes, built apart (on a thread of its
// own for a large dictionary) in units of its own: its block 0 holds only
// the units of its first bytes, as the whole automaton's does, and its other
// blocks move as they are into the whole one. Its texts begin at 0, and the
// number of an entry is its place in the list.
struct AutomatonPart {
  const std::vector<const DictionaryEntry*>* list = nullptr;
  size_t lo = 0, hi = 0;  // its keys, whole groups of first bytes
  std::vector<TrieUnit> units;
  std::vector<uint32_t> ends;
  std::vector<uint8_t> texts;  // sized for the most its keys can take; textsUsed of it in use
  size_t textsUsed = 0;
  std::vector<MatchIndex::Beginning> beginnings;
  UnitPlacer placer;
};

// Bytes appended to a part's texts: their offset there.
inline uint32_t AppendBytes(AutomatonPart& part, const void* bytes, size_t count) {
  auto at = static_cast<uint32_t>(part.textsUsed);
  std::memcpy(part.texts.data() + at, bytes, count);
  part.textsUsed += count;
  return at;
}

constexpr size_t kOpenBlocks = 8;
constexpr size_t kWideNode = 24;

void AddBlock(AutomatonPart& index, UnitPlacer& placer) {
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

inline void SetWord(std::vector<uint64_t>& bits, size_t n) { bits[n >> 6] |= uint64_t{1} << (n & 63); }

void TakeUnit(UnitPlacer& placer, uint32_t unit) {
  placer.free[unit >> 6] &= ~(uint64_t{1} << (unit & 63));
  if (--placer.freeCount[unit >> 8] == 0) {
    auto at = std::find(placer.open.begin(), placer.open.end(), unit >> 8);
    if (at != placer.open.end()) placer.open.erase(at);
  }
}

// A set of the 256 units of a block with each unit u moved to u ^ d: bit
// i of the result is bit i ^ d of the set (swaps of ever larger groups of
// bits for the bits of d within a word, of whole words for its top two).
inline uint64_t MoveBits(uint64_t x, unsigned d) {
  if (d & 1) x = ((x & 0x5555555555555555ULL) << 1) | ((x >> 1) & 0x5555555555555555ULL);
  if (d & 2) x = ((x & 0x3333333333333333ULL) << 2) | ((x >> 2) & 0x3333333333333333ULL);
  if (d & 4) x = ((x & 0x0F0F0F0F0F0F0F0FULL) << 4) | ((x >> 4) & 0x0F0F0F0F0F0F0F0FULL);
  if (d & 8) x = ((x & 0x00FF00FF00FF00FFULL) << 8) | ((x >> 8) & 0x00FF00FF00FF00FFULL);
  if (d & 16) x = ((x & 0x0000FFFF0000FFFFULL) << 16) | ((x >> 16) & 0x0000FFFF0000FFFFULL);
  if (d & 32) x = (x << 32) | (x >> 32);
  return x;
}

// A base for children by the given bytes (ascending), their units taken.
// In a block, the units f where the first child can go are those free
// where f ^ (first ^ other) is free for every other child and the base
// f ^ first is not in use: a few operations on the block's bits for each
// child, whatever the block holds.
uint32_t PlaceChildren(AutomatonPart& index, UnitPlacer& placer, const BuildGroup* groups, size_t count) {
  uint32_t base = kNoNode;
  unsigned first = groups[0].label;
  for (size_t b = 0; b < placer.open.size() && base == kNoNode; ++b) {
    size_t block = placer.open[b];
    // A wide node rarely fits among the units of a block in use: it takes
    // a new block, whose holes the narrow nodes after it fill.
    if (placer.freeCount[block] < (count >= kWideNode ? count + 128 : count)) continue;
    const uint64_t* free = placer.free.data() + 4 * block;
    const uint64_t* based = placer.based.data() + 4 * block;
    if (count == 1) {
      // One child: nearly any free unit will do; its base is rarely in use.
      for (unsigned w = 0; w < 4 && base == kNoNode; ++w) {
        for (uint64_t m = free[w]; m; m &= m - 1) {
          unsigned f = w * 64 + static_cast<unsigned>(__builtin_ctzll(m));
          if (!((based[(f ^ first) >> 6] >> ((f ^ first) & 63)) & 1)) {
            base = static_cast<uint32_t>(block * 256 + (f ^ first));
            break;
          }
        }
      }
      continue;
    }
    // A quarter of the block at a time: most nodes fit in the first quarter
    // with room.
    for (unsigned w = 0; w < 4 && base == kNoNode; ++w) {
      uint64_t fits = free[w] & ~MoveBits(based[w ^ (first >> 6)], first & 63);
      for (size_t k = 1; k < count && fits; ++k) {
        unsigned d = first ^ groups[k].label;
        fits &= MoveBits(free[w ^ (d >> 6)], d & 63);
      }
      if (fits)
        base = static_cast<uint32_t>(block * 256 + w * 64 + static_cast<unsigned>(__builtin_ctzll(fits))) ^ first;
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

// The replacement of the entry list[k] in texts behind its number k.
uint32_t AddEndText(AutomatonPart& index, size_t k) {
  auto number = static_cast<uint32_t>(k);
  uint8_t bytes[4];
  std::memcpy(bytes, &number, 4);
  AppendBytes(index, bytes, 4);
  std::string_view replacement = EntryReplacement((*index.list)[k]);
  auto length = static_cast<uint8_t>(replacement.size());
  uint32_t at = AppendBytes(index, &length, 1);
  AppendBytes(index, replacement.data(), replacement.size());
  return at;
}

// The longest key that ends before a unit, as a beginning keeps it.
struct BestBefore {
  uint32_t text = 0;  // offset + 1, or 0
  uint8_t length = 0;
};

// A unit that the first four bytes of keys lead to, where none of them is a
// control byte (depth: the bytes before the unit).
void NoteBeginning(AutomatonPart& index, std::string_view key, size_t depth, uint32_t unit, BestBefore best) {
  if (key.size() < 4) return;
  for (size_t i = 1; i < 4; ++i) {
    if (static_cast<uint8_t>(key[i]) < 0x20) return;
  }
  MatchIndex::Beginning b{};
  std::memcpy(&b.four, key.data(), 4);
  b.value = unit;
  b.bestText = best.text;
  b.depth = static_cast<uint8_t>(depth);
  b.bestLength = best.length;
  index.beginnings.push_back(b);
}

// The unit for the keys of list[lo, hi), which all share their first depth
// bytes and are at least that long (their units taken already).
void BuildUnit(AutomatonPart& index, UnitPlacer& placer, const std::vector<const DictionaryEntry*>& list, size_t lo,
               size_t hi, size_t depth, uint32_t unit, BestBefore best) {
  std::string_view first = EntryKey(list[lo]);
  // One key (the first of equal keys wins): a tail, except for a first
  // byte that the key goes on from, so that the unit of the first two bytes
  // is a unit of its own.
  std::string_view last = EntryKey(list[hi - 1]);
  if (first == last) {
    if (depth >= 2 || first.size() == depth) {
      index.units[unit].kind = kUnitTail;
      auto rest = static_cast<uint8_t>(first.size() - depth);
      index.units[unit].value = AppendBytes(index, &rest, 1);
      AppendBytes(index, first.data() + depth, rest);
      AddEndText(index, lo);
      if (depth <= 4) NoteBeginning(index, first, depth, unit, best);
      return;
    }
    BuildGroup only{static_cast<uint8_t>(first[depth]), lo, hi};
    uint32_t childBase = PlaceChildren(index, placer, &only, 1);
    index.units[unit].value = childBase;
    BuildUnit(index, placer, list, lo, hi, depth + 1, childBase ^ only.label, best);
    return;
  }
  if (depth == 4) NoteBeginning(index, first, depth, unit, best);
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
    if (depth + 1 == 4) NoteBeginning(index, first, 4, unit, best);
  }
  // Keys that end here are the smallest of the range and stand at its end.
  size_t ends = hi;
  while (ends > lo && EntryKey(list[ends - 1]).size() == depth) --ends;
  if (ends < hi) {
    index.units[unit].kind = kUnitInnerWithEnd;
    uint32_t text = AddEndText(index, ends);
    if (index.ends.size() <= unit) index.ends.resize(index.units.size(), 0);
    index.ends[unit] = text;
    best = {text + 1, static_cast<uint8_t>(depth)};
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
    BuildUnit(index, placer, list, g.lo, g.hi, depth + 1, childBase ^ g.label, best);
  }
  stack.resize(base);
}

void BuildPart(AutomatonPart& part) {
  const std::vector<const DictionaryEntry*>& list = *part.list;
  UnitPlacer& placer = part.placer;
  part.units.reserve(2 * (part.hi - part.lo) + 512);
  size_t most = 0;  // a key's rest, its replacement and their lengths, the entry's number
  for (size_t k = part.lo; k < part.hi; ++k) {
    if (k + 16 < part.hi) __builtin_prefetch(list[k + 16]);
    most += size_t{list[k]->KeyLength} + list[k]->ReplacementLength + 6;
  }
  part.texts.resize(most);
  AddBlock(part, placer);
  // Block 0 is the first bytes' only: nothing else is placed in it.
  for (uint32_t u = 0; u < 256; ++u) TakeUnit(placer, u);
  SetWord(placer.based, 0);
  for (size_t i = part.lo; i < part.hi;) {
    auto b = static_cast<uint8_t>(EntryKey(list[i])[0]);
    size_t j = i + 1;
    while (j < part.hi && static_cast<uint8_t>(EntryKey(list[j])[0]) == b) ++j;
    part.units[b].check = static_cast<uint16_t>(b + 1u);
    BuildUnit(part, placer, list, i, j, 1, b, {});
    i = j;
  }
  part.ends.resize(part.units.size(), 0);
  part.texts.resize(part.textsUsed);
  part.placer = {};
}

// From this many keys on, the automaton is built in parts on several threads.
constexpr size_t kKeysForParts = 8192;
constexpr size_t kMostParts = 4;

// The automaton of the list (its first bytes no control bytes): the root
// is unit 0 with base 0, so the unit of a first byte c is unit c.
void BuildAutomaton(MatchIndex& index, const std::vector<const DictionaryEntry*>& list) {
  // The parts: whole first bytes, about as many keys in each.
  size_t partCount = list.size() >= kKeysForParts ? kMostParts : 1;
  std::vector<AutomatonPart> parts(partCount);
  size_t used = 0;
  for (size_t i = 0, t = 0; i < list.size() && t < partCount; ++t) {
    size_t target = t + 1 == partCount ? list.size() : list.size() * (t + 1) / partCount;
    size_t j = std::max(i + 1, target);
    while (j < list.size() && EntryKey(list[j])[0] == EntryKey(list[j - 1])[0]) ++j;
    parts[t].list = &list;
    parts[t].lo = i;
    parts[t].hi = j;
    used = t + 1;
    i = j;
  }
  parts.resize(used);
  // The first part on this thread; a thread the system refuses leaves its
  // part to this one too.
  std::vector<pthread_t> threads(parts.size());
  std::vector<bool> started(parts.size(), false);
  auto build = [](void* context) -> void* {
    BuildPart(*static_cast<AutomatonPart*>(context));
    return nullptr;
  };
  for (size_t t = 1; t < parts.size(); ++t) started[t] = StartWorkThread(threads[t], build, &parts[t], 0, false);
  for (size_t t = 0; t < parts.size(); ++t) {
    if (!started[t]) BuildPart(parts[t]);
  }
  for (size_t t = 1; t < parts.size(); ++t) {
    if (started[t]) pthread_join(threads[t], nullptr);
  }
  std::vector<MatchIndex::Beginning> noted;
  if (parts.size() == 1) {
    // One part is the whole automaton as it stands.
    AutomatonPart& part = parts[0];
    for (uint32_t c = 0; c < 256; ++c) {
      if (part.units[c].check != 0) index.root[c] = c;
    }
    index.units = std::move(part.units);
    index.ends = std::move(part.ends);
    index.texts = std::move(part.texts);
    noted = std::move(part.beginnings);
    parts.clear();
  }
  // The parts joined: block 0 of all of them is the root's block, their
  // other blocks follow one another, their texts too.
  size_t unitCount = 256;
  size_t textCount = 0;
  size_t beginningCount = 0;
  for (const AutomatonPart& part : parts) {
    unitCount += part.units.size() - 256;
    textCount += part.texts.size();
    beginningCount += part.beginnings.size();
  }
  if (index.units.empty()) {
    index.units.assign(unitCount, TrieUnit{0, 0, kUnitInner, 0});
    index.ends.assign(unitCount, 0);
    index.texts.reserve(textCount + kTextPadding);
    noted.reserve(beginningCount);
  }
  size_t unitAt = 256;
  for (AutomatonPart& part : parts) {
    auto shift = static_cast<uint32_t>(unitAt - 256);
    auto textShift = static_cast<uint32_t>(index.texts.size());
    auto move = [&](uint32_t from, uint32_t to) {
      TrieUnit u = part.units[from];
      if (u.check != 0) {
        u.value += u.kind == kUnitTail ? textShift : shift;
        if (u.kind == kUnitInnerWithEnd) index.ends[to] = part.ends[from] + textShift;
      }
      index.units[to] = u;
    };
    for (size_t u = 256; u < part.units.size(); ++u) move(static_cast<uint32_t>(u), static_cast<uint32_t>(u + shift));
    for (uint32_t c = 0; c < 256; ++c) {
      if (part.units[c].check == 0) continue;
      move(c, c);
      index.root[c] = c;
    }
    index.texts.insert(index.texts.end(), part.texts.begin(), part.texts.end());
    for (MatchIndex::Beginning b : part.beginnings) {
      b.value += shift;
      if (b.bestText) b.bestText += textShift;
      noted.push_back(b);
    }
    unitAt += part.units.size() - 256;
    part = AutomatonPart{};
  }
  index.textEntries.assign(list.begin(), list.end());
  // The beginnings noted on the way, in a table with a slot in two at most
  // in use.
  size_t slots = 16;
  while (slots < 2 * noted.size()) slots *= 2;
  index.beginnings.assign(slots, MatchIndex::Beginning{});
  for (const MatchIndex::Beginning& b : noted) {
    size_t i = HashSlot(b.four, slots - 1);
    while (index.beginnings[i].four != 0) i = (i + 1) & (slots - 1);
    // (Noted, value is the unit.)
    MatchIndex::Beginning& slot = index.beginnings[i];
    slot = b;
    TrieUnit unit = index.units[b.value];
    slot.value = unit.value;
    slot.kind = unit.kind == kUnitTail ? kUnitTail : kUnitInner;
    if (unit.kind == kUnitInnerWithEnd) {
      slot.bestText = index.ends[b.value] + 1;
      slot.bestLength = b.depth;
    }
  }
  index.prefetchBeginnings = slots * sizeof(MatchIndex::Beginning) > (size_t{256} << 10);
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
}

// The texts of the three-byte table behind those of the automaton.
void JoinTexts(MatchIndex& index) {
  auto base = static_cast<uint32_t>(index.texts.size());
  index.texts.insert(index.texts.end(), index.shortKeyTexts.begin(), index.shortKeyTexts.end());
  index.texts.resize(index.texts.size() + kTextPadding, 0);
  index.shortKeyTexts = {};
  for (MatchIndex::ThreeByteKey& k : index.threeBytes) k.text += base;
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
  // The three-byte table, the filter of four-byte beginnings and the
  // prefilter's second look do not depend on the automaton: for a large
  // dictionary they are built on a thread of their own meanwhile.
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
    BuildSecondLook(*w->index, *w->list);
    return nullptr;
  };
  bool twoBuilders =
      list.size() >= kKeysForTwoBuilders && StartWorkThread(shortKeyBuilder, buildShortKeys, &work, 0, false);
  BuildAutomaton(index, list);
  // The decision of each first byte and non-control second byte.
  index.pairs.assign(size_t{1} << 16, kPairNoMatch);
  index.pairText.assign(size_t{1} << 16, 0);
  for (unsigned c = 0; c < 256; ++c) {
    if (index.root[c] == kNoNode) continue;
    bool tail = index.units[c].kind == kUnitTail;  // the one-byte key alone
    bool single = EndText(index, c) != nullptr;
    for (unsigned b = 0x20; b < 256; ++b) {
      unsigned pair = (c << 8) | b;
      uint32_t child = tail ? kNoNode : FindChild(index, c, static_cast<uint8_t>(b));
      if (child != kNoNode) {
        index.pairs[pair] = kPairWalk;
        const uint8_t* text = EndText(index, child);
        if (text) index.pairText[pair] = static_cast<uint32_t>(text - index.texts.data()) + 1;
      } else {
        index.pairs[pair] = single ? kPairSingleMatch : kPairNoMatch;
      }
    }
  }
  if (twoBuilders) {
    pthread_join(shortKeyBuilder, nullptr);
  } else {
    BuildShortKeyTables(index, list);
    BuildSecondLook(index, list);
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
  index.pairText = {};
  index.quiet = {};
  index.threeBytes = {};
  index.threeByteStarts = {};
  index.fourFilter = {};
  index.beginnings = {};
  index.texts = {};
  index.shortKeyTexts = {};
  index.pairMay = {};
  index.pairShort = {};
  index.fourShort = {};
  index.sixFilter = {};
  index.built = false;
}

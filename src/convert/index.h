// The match index: what the engine knows of a dictionary's keys, built once
// from the list of entries in its order and then only read (by the
// prefilter, the walk and the scan, on any number of threads at once).
//
// A value: whoever converts holds one for the dictionary it converts with
// and passes it on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "convert/dictionary.h"

// The automaton over the keys: a double array. The children of a unit lie
// at its base XOR their edge byte, within one block of 256 units, and each
// holds its edge byte (check, the byte + 1; 0 for a free unit), so that a
// step down costs one look at one unit of eight bytes; no two units share a
// base. Where the keys below a unit are one key only, the unit holds the
// rest of that key (its tail) instead of children. A key that ends at a
// unit with longer keys below it has its replacement in ends.
//
// The replacements of the automaton lie in texts, each behind the number of
// its entry (4 bytes: its place in the list, textEntries), so that a match reads the
// replacement from near what it matched, never from the entry itself. A
// tail is the length of the key's rest, the rest, then the same.
enum : uint8_t {
  kUnitInner = 0,         // children from base (a free unit too: its check is 0)
  kUnitInnerWithEnd = 1,  // the same, and a key ends here: its replacement at ends[unit]
  kUnitTail = 2,          // value: the tail's offset in texts (a key that ends here and has no
                          // longer keys below is a tail with no rest)
};

struct TrieUnit {
  uint32_t value;  // the base, or the tail
  uint16_t check;  // the edge byte + 1; 0 for a free unit
  uint8_t kind;
  uint8_t unused;
};

constexpr uint32_t kNoNode = 0xFFFFFFFF;

// What the first two non-control bytes of an attempt decide, for the
// common case that the byte after the first one is no control byte.
enum : uint8_t {
  kPairNoMatch = 0,      // no key goes on with this byte: no match
  kPairSingleMatch = 1,  // the same, but the one-byte key matches
  kPairWalk = 2,         // a longer key may match: walk the automaton
};

// The rows of the prefilter's quiet table: 0 needs a look, 1 quiet,
// kQuietUnlessFour quiet unless the filter says that the four bytes from the
// character may begin a key (the pair begins longer keys but no key of one,
// two or three bytes).
constexpr uint8_t kQuietUnlessFour = 2;

struct MatchIndex {
  uint32_t root[256];  // the unit of each first byte, or kNoNode (the root is unit 0, with base 0)
  std::vector<TrieUnit> units;
  std::vector<uint32_t> ends;  // by unit, where kUnitInnerWithEnd: the replacement's offset in texts
  std::vector<const DictionaryEntry*> textEntries;
  std::vector<uint8_t> pairs;  // 256 x 256 decisions, kPair...
  // Where pairs says kPairWalk: the key of the two bytes, as its
  // replacement's offset in texts + 1 (0 for none), so that a match of it
  // takes one look at this table and one at the text.
  std::vector<uint32_t> pairText;
  // The keys of three bytes without a control byte, with their entries
  // (open addressing).
  // Each holds its replacement too where it fits (its length, then its
  // bytes; a length of 0xFF where it is in texts), so that a match of a key
  // of three bytes takes one look at memory.
  static constexpr size_t kThreeInlineText = 15;
  struct alignas(32) ThreeByteKey {
    uint32_t key;  // 0 for a free slot
    uint32_t text;
    const DictionaryEntry* entry;
    uint8_t inlineText[kThreeInlineText + 1];
  };
  std::vector<ThreeByteKey> threeBytes;
  std::vector<bool> threeByteStarts;  // by the first two bytes: a key of three bytes begins with them
  // A filter of the first four bytes of the keys of four or more bytes
  // without a control byte among them: a bit for each value of their hash.
  std::vector<uint8_t> fourFilter;
  uint32_t fourFilterMask = 0;  // the number of its bits - 1
  // Where the walk of the keys of four bytes or more goes on, by their
  // first four bytes (none a control byte; open addressing): the unit the
  // four bytes lead to (or the tail that begins before their end; depth:
  // how many of them lie before the unit) as its kind and value, and the
  // longest key that ends with the unit or before it (bestText: its
  // replacement's offset in texts + 1, 0 for none; bestLength: its bytes),
  // so that a walk that begins with them takes one look at a slot of 16
  // bytes instead of five looks at memory.
  struct Beginning {
    uint32_t four;  // as in memory; 0 for a free slot
    uint32_t value;
    uint32_t bestText;
    uint8_t kind;  // kUnitInner or kUnitTail
    uint8_t depth;
    uint8_t bestLength;
    uint8_t unused;
  };
  std::vector<Beginning> beginnings;
  bool prefetchBeginnings = false;  // the table is larger than the caches closest to the processor
  // The replacements of the entries that the tables above lead to, each as
  // its length and its bytes (the automaton's and its tails as above), so that a match writes its replacement from
  // memory near the tables, never from the entries themselves (which lie
  // in the order of the file); kTextPadding bytes behind the last.
  std::vector<uint8_t> texts;
  std::vector<uint8_t> shortKeyTexts;  // those of the three-byte table while it is built
  // The prefilter's tables (prefilter.h). For passing over the characters
  // that cannot change the output: the bytes of a character at each first
  // byte (2 for a lead byte, else 1), and for each first byte a row of the
  // second bytes after which the character needs no closer look
  // (quiet[row * 256 + b] = 1). Row 0 is quiet everywhere. rowOf is for the
  // batch run, rowOfPolled for the run that polls the keyboard and counts
  // the CRs; twoPolls says where both bytes of a passed character are
  // polled.
  uint8_t charLength[256];
  uint16_t rowOf[256];
  uint16_t rowOfPolled[256];
  bool twoPolls[256];
  std::vector<uint8_t> quiet;
  bool singleByteKeys = false;  // some key begins with a byte that is no lead byte
  uint8_t leadWithKeys[256];    // 1 for a lead byte that begins a key
  // Bits by the first two bytes of a character (as they lie in memory), for
  // a non-control second byte: pairMay where some key begins with them,
  // pairShort where a key of at most three bytes may match from them (the
  // one-byte key of the first byte included); shortKeys when any does.
  std::vector<uint8_t> pairMay;
  std::vector<uint8_t> pairShort;
  bool shortKeys = false;
  // A second look at a character whose four bytes the filter of four-byte
  // beginnings lets through: fourShort, a filter of the first four bytes of
  // the keys of four or five bytes (and those with a control byte among
  // their first six), sixFilter one of the first six bytes of the others (a
  // bit for each value of FourShortBit and SixFilterBit, prefilter.h).
  std::vector<uint8_t> fourShort;
  std::vector<uint8_t> sixFilter;
  uint32_t fourShortShift = 0;  // 64 - log2 of its bits
  uint32_t sixFilterShift = 0;
  // A first look at the six bytes of every character at once (the wide
  // prefilter): the beginnings of the keys of four bytes or more (six
  // bytes, or four of a shorter key) in sixteen buckets, and for each of
  // the six bytes and each value, the buckets (two sets of eight bits) that
  // have a beginning with that value there (or let any value through).
  // bucketsPay is false where the dictionary has too many beginnings for
  // this look, and the second look above, to let few characters through.
  alignas(64) uint8_t beginningBuckets[6][2][256];
  bool bucketsPay = false;
  bool built = false;
};

// The index of the entries in list order (EntriesInOrder, or a list sorted
// by SortEntries). Keys that are empty or begin with a control byte are
// never looked up and are left out.
void BuildMatchIndex(MatchIndex& index, const std::vector<DictionaryEntry*>& entries);
// Gives the index's memory back.
void ReleaseMatchIndex(MatchIndex& index);

constexpr size_t kTextPadding = 32;

// An entry's replacement appended to a pool of texts: its offset there.
inline uint32_t AddText(std::vector<uint8_t>& pool, const DictionaryEntry* entry) {
  auto offset = static_cast<uint32_t>(pool.size());
  std::string_view replacement = EntryReplacement(entry);
  pool.push_back(static_cast<uint8_t>(replacement.size()));
  pool.insert(pool.end(), replacement.begin(), replacement.end());
  return offset;
}

// Sets of bits are kept in bytes and tested through a table of the eight
// bits, so that a test needs no shift by a count in a register (which
// without newer instructions ties every shift to one register).
constexpr uint8_t kBitOf[8] = {1, 2, 4, 8, 16, 32, 64, 128};
inline uint8_t TestBit(const uint8_t* bytes, uint32_t n) { return bytes[n >> 3] & kBitOf[n & 7]; }
inline void SetBit(std::vector<uint8_t>& bytes, uint32_t n) { bytes[n >> 3] |= kBitOf[n & 7]; }

inline size_t HashSlot(uint32_t v, size_t mask) {
  return (static_cast<size_t>(v) * 0x9E3779B97F4A7C15ULL >> 29) & mask;
}

// The hash of four bytes: the high half of their product with a constant.
constexpr uint32_t kFourHashFactor = 0x9E3779B1;
inline uint32_t FilterBit(const MatchIndex& index, uint32_t four) {
  return static_cast<uint32_t>((uint64_t{four} * kFourHashFactor) >> 32) & index.fourFilterMask;
}

// Zero when no key of four bytes or more begins with the four bytes (as they
// lie in memory).
inline uint8_t MayBeginKey(const MatchIndex& index, uint32_t fourInMemory) {
  return TestBit(index.fourFilter.data(), FilterBit(index, fourInMemory));
}

// Bits set in a word (the processor's own count is not assumed).
inline uint32_t CountBits(uint64_t v) {
  v = v - ((v >> 1) & 0x5555555555555555ULL);
  v = (v & 0x3333333333333333ULL) + ((v >> 2) & 0x3333333333333333ULL);
  v = (v + (v >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
  return static_cast<uint32_t>((v * 0x0101010101010101ULL) >> 56);
}

// The child of an inner unit by the edge byte b, or kNoNode.
inline uint32_t FindChild(const MatchIndex& index, uint32_t unit, uint8_t b) {
  uint32_t child = index.units[unit].value ^ b;
  return index.units[child].check == b + 1u ? child : kNoNode;
}

// The replacement of the key that ends at a unit (its length, then its
// bytes), or nullptr: the end of an inner unit, or a tail with no rest.
inline const uint8_t* EndText(const MatchIndex& index, uint32_t unit) {
  const TrieUnit& u = index.units[unit];
  if (u.kind == kUnitInnerWithEnd) return index.texts.data() + index.ends[unit];
  if (u.kind == kUnitTail && index.texts[u.value] == 0) return index.texts.data() + u.value + 1 + 4;
  return nullptr;
}

// The replacement of the key of the first two bytes of a pair that pairs
// says kPairWalk for, or nullptr.
inline const uint8_t* PairText(const MatchIndex& index, unsigned pair) {
  uint32_t text = index.pairText[pair];
  return text ? index.texts.data() + text - 1 : nullptr;
}

// The entry of a replacement of the automaton.
inline const DictionaryEntry* EntryOfText(const MatchIndex& index, const uint8_t* text) {
  uint32_t number;
  std::memcpy(&number, text - 4, 4);
  return index.textEntries[number];
}

// The walk: from a byte where a key may begin, the first entry in list order
// of the longest key that the text's next non-control bytes match. Control
// bytes of the text are passed over, never compared. The end of the bytes in
// hand either asks for more or, at the end of the input, counts as a
// mismatch of every key that goes on past it.
//
// Most attempts are settled without the trie: the pair decision of the
// first two bytes, the table of three-byte keys, and the keys of four bytes
// or more compared by their first four bytes (FindLongKey); the trie walk
// decides the rest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "convert/index.h"

// The four bytes of a big-endian value as they lie in memory.
inline uint32_t FourInMemory(uint32_t four) {
  uint8_t bytes[4] = {static_cast<uint8_t>(four >> 24), static_cast<uint8_t>(four >> 16),
                      static_cast<uint8_t>(four >> 8), static_cast<uint8_t>(four)};
  uint32_t v;
  std::memcpy(&v, bytes, 4);
  return v;
}

// The key of three bytes packed in three, or nullptr.
inline const MatchIndex::ThreeByteKey* FindThreeByteKey(const MatchIndex& index, uint32_t three) {
  const std::vector<MatchIndex::ThreeByteKey>& table = index.threeBytes;
  size_t mask = table.size() - 1;
  for (size_t i = HashSlot(three, mask);; i = (i + 1) & mask) {
    if (table[i].key == three) return &table[i];
    if (table[i].key == 0) return nullptr;
  }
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
// The found key's replacement (its length, then its bytes) is in replacement;
// inlined says that it is in the slot, where fewer bytes than in the texts
// may be read behind it (MatchIndex::kInlineText in all).
inline LongMatch FindLongKey(const MatchIndex& index, const uint8_t* at, const MatchIndex::LongKey*& found,
                             size_t& length, const uint8_t*& replacement, bool& inlined) {
  const std::vector<MatchIndex::LongKeyBeginning>& table = index.longBeginnings;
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
  auto controls =
      static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(text, _mm_set1_epi8(0x1F)), text)));
#else
  uint32_t controls = 0;
  for (int k = 0; k < 16; ++k) controls |= uint32_t{at[4 + k] < 0x20} << k;
#endif
  uint32_t firstControl = static_cast<uint32_t>(__builtin_ctz(controls | 0x10000));
  const MatchIndex::LongKey* others = index.longKeys.data() + beginning.first;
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
      found = key;
      length = 4 + restLength;
      inlined = k == 0 && beginning.firstText[0] != 0xFF;
      replacement = inlined ? beginning.firstText : index.texts.data() + key->text;
      return LongMatch::Found;
    }
    return LongMatch::Undecided;
  }
  return LongMatch::None;
}

enum class WalkEnd {
  Match,     // text is the replacement of the key, matched up to bestEnd
  NoMatch,   // no key matches here
  NeedMore,  // the bytes in hand end while a key could still match
};

struct Walk {
  WalkEnd end;
  const uint8_t* text;  // the replacement of the key (in the index's texts; EntryOfText gives its entry)
  size_t bestEnd;
  size_t extent;  // the bytes taken: buf[q, extent)
};

// The walk at the end of the bytes in hand: more are needed, or at the end
// of the input, a mismatch of every key that goes on past it, so that the
// longest key within the bytes held wins.
inline Walk EndOfBytes(bool atEnd, const uint8_t* best, size_t bestEnd, size_t p) {
  if (!atEnd) return {WalkEnd::NeedMore, nullptr, 0, p};
  return {best ? WalkEnd::Match : WalkEnd::NoMatch, best, bestEnd, p};
}

// A byte that no key goes on with, read up to p: the longest key before it.
inline Walk Mismatch(const uint8_t* best, size_t bestEnd, size_t p) {
  return {best ? WalkEnd::Match : WalkEnd::NoMatch, best, bestEnd, p};
}

// The rest of the one key below a unit (tail: its length, its bytes, then
// the key's replacement behind its entry's number) against the text's next
// non-control bytes from buf[p] on; best is the longest key matched before.
inline Walk WalkTail(const uint8_t* tail, const uint8_t* best, size_t bestEnd, const uint8_t* buf, size_t p, size_t end,
                     bool atEnd) {
  size_t n = tail[0];
  const uint8_t* rest = tail + 1;
  const uint8_t* text = rest + n + 4;
#if defined(__SSE2__)
  // Sixteen bytes at once where none of them is a control byte up to the
  // first that differs (the texts are padded, so the rest may be read as
  // sixteen bytes).
  if (n <= 16 && p + 16 <= end) {
    __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(buf + p));
    auto controls = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(t, _mm_set1_epi8(0x1F)), t)));
    auto same = static_cast<uint32_t>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(t, _mm_loadu_si128(reinterpret_cast<const __m128i*>(rest)))));
    auto mismatch = static_cast<uint32_t>(__builtin_ctz(~same | 0x10000));
    auto firstControl = static_cast<uint32_t>(__builtin_ctz(controls | 0x10000));
    if (mismatch >= n && n <= firstControl) return {WalkEnd::Match, text, p + n, p + n};
    if (mismatch < firstControl) return Mismatch(best, bestEnd, p + mismatch + 1);
  }
#endif
  for (size_t k = 0; k < n; ++k) {
    while (p < end && buf[p] < 0x20) ++p;
    if (p == end) return EndOfBytes(atEnd, best, bestEnd, p);
    if (buf[p++] != rest[k]) return Mismatch(best, bestEnd, p);
  }
  return {WalkEnd::Match, text, p, p};
}

// Follows the text's non-control bytes from buf[q] down the automaton and
// keeps the longest key that ends on the way.
inline Walk WalkTrie(const MatchIndex& index, const uint8_t* buf, size_t q, size_t end, bool atEnd) {
  const TrieUnit* units = index.units.data();
  const uint8_t* texts = index.texts.data();
  uint32_t u = index.root[buf[q]];
  const uint8_t* best = nullptr;
  size_t bestEnd = 0;
  size_t p = q + 1;
  for (;;) {
    TrieUnit unit = units[u];
    if (unit.kind == kUnitTail) return WalkTail(texts + unit.value, best, bestEnd, buf, p, end, atEnd);
    if (unit.kind == kUnitInnerWithEnd) {
      best = texts + index.ends[u];
      bestEnd = p;
    }
    while (p < end && buf[p] < 0x20) ++p;
    if (p == end) return EndOfBytes(atEnd, best, bestEnd, p);
    uint8_t b = buf[p++];
    uint32_t child = unit.value ^ b;
    if (units[child].check != b + 1u) return Mismatch(best, bestEnd, p);
    u = child;
  }
}

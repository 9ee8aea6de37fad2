// The walk: from a byte where a key may begin, the first entry in list order
// of the longest key that the text's next non-control bytes match. Control
// bytes of the text are passed over, never compared. The end of the bytes in
// hand either asks for more or, at the end of the input, counts as a
// mismatch of every key that goes on past it.
//
// Most attempts are settled by the pair decision of the first two bytes, or
// where no key of four bytes or more can begin with the first four, by the
// table of three-byte keys; the rest walk the automaton, from the unit of
// their first four bytes where they are no control bytes.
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

// Where the walk of the keys that begin with four bytes (none a control
// byte; as they lie in memory) goes on, or nullptr where no key of four
// bytes or more begins with them.
inline const MatchIndex::Beginning* FindBeginning(const MatchIndex& index, uint32_t four) {
  const std::vector<MatchIndex::Beginning>& table = index.beginnings;
  size_t mask = table.size() - 1;
  for (size_t i = HashSlot(four, mask);; i = (i + 1) & mask) {
    if (table[i].four == four) return &table[i];
    if (table[i].four == 0) return nullptr;
  }
}

// The slot of the four bytes at at, on its way into the cache.
inline void PrefetchBeginning(const MatchIndex& index, const uint8_t* at) {
  uint32_t four;
  std::memcpy(&four, at, 4);
  __builtin_prefetch(&index.beginnings[HashSlot(four, index.beginnings.size() - 1)]);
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

// Follows the text's non-control bytes from buf[p] down the automaton from
// unit u (its content in unit) and keeps the longest key that ends on the
// way (best: the one before u, matched up to bestEnd).
inline Walk WalkUnits(const MatchIndex& index, uint32_t u, TrieUnit unit, const uint8_t* best, size_t bestEnd,
                      const uint8_t* buf, size_t p, size_t end, bool atEnd) {
  const TrieUnit* units = index.units.data();
  const uint8_t* texts = index.texts.data();
  for (;;) {
    if (unit.kind == kUnitTail) return WalkTail(texts + unit.value, best, bestEnd, buf, p, end, atEnd);
    if (unit.kind == kUnitInnerWithEnd) {
      best = texts + index.ends[u];
      bestEnd = p;
    }
    while (p < end && buf[p] < 0x20) ++p;
    if (p == end) return EndOfBytes(atEnd, best, bestEnd, p);
    uint8_t b = buf[p++];
    u = unit.value ^ b;
    unit = units[u];
    if (unit.check != b + 1u) return Mismatch(best, bestEnd, p);
  }
}

// The walk from buf[q].
inline Walk WalkTrie(const MatchIndex& index, const uint8_t* buf, size_t q, size_t end, bool atEnd) {
  uint32_t u = index.root[buf[q]];
  return WalkUnits(index, u, index.units[u], nullptr, 0, buf, q + 1, end, atEnd);
}

// The same where buf[q, q + 4) are no control bytes and begin keys of four
// bytes or more (beginning).
inline Walk WalkFromBeginning(const MatchIndex& index, const MatchIndex::Beginning& beginning, const uint8_t* buf,
                              size_t q, size_t end, bool atEnd) {
  const uint8_t* best = beginning.bestText ? index.texts.data() + beginning.bestText - 1 : nullptr;
  TrieUnit unit{beginning.value, 0, beginning.kind, 0};
  return WalkUnits(index, 0, unit, best, q + beginning.bestLength, buf, q + beginning.depth, end, atEnd);
}

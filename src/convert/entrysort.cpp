#include "convert/entrysort.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

// Ranges this small are sorted by comparison.
constexpr size_t kCompareBelow = 32;

// The range in hand: its entries agree on every key byte before offset.
struct SortRange {
  const EntrySortSource* source;
  size_t offset = 0;
};

// Byte order of keys as unsigned values; a key before one that it begins.
int CompareKeys(std::string_view a, std::string_view b) {
  size_t n = std::min(a.size(), b.size());
  int c = n ? std::memcmp(a.data(), b.data(), n) : 0;
  if (c != 0) return c;
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

void SortByComparison(const SortRange& range, EntrySortItem* items, size_t n) {
  size_t end = range.offset + 8;
  const EntrySortSource& source = *range.source;
  std::sort(items, items + n, [&](const EntrySortItem& a, const EntrySortItem& b) {
    if (a.window != b.window) return a.window > b.window;
    // Keys that end within the window are equal up to their ends: the
    // longer one holds the other and goes first.
    if (a.length > end || b.length > end) {
      int c = CompareKeys(EntryKey(EntryOfItem(source, a.id)), EntryKey(EntryOfItem(source, b.id)));
      if (c != 0) return c > 0;
    } else if (a.length != b.length) {
      return a.length > b.length;
    }
    return a.id > b.id;
  });
}

void FinishByComparison(const SortRange& range, EntrySortItem* from, EntrySortItem* to, size_t n, bool intoFrom) {
  SortByComparison(range, from, n);
  if (!intoFrom) std::memcpy(to, from, n * sizeof(EntrySortItem));
}

// Sorts the n items at from (to is as large, and free) by the bytes of their
// windows from byte on, most significant first, each byte's buckets from
// FFh down; the result lands in from when intoFrom, else in to.
void SortByBytes(SortRange& range, EntrySortItem* from, EntrySortItem* to, size_t n, unsigned byte, bool intoFrom) {
  for (;;) {
    if (n < 2) {
      FinishByComparison(range, from, to, n, intoFrom);
      return;
    }
    // Bytes on which the whole range agrees need no pass of their own: on
    // to the first byte in which two windows differ, or, where none does,
    // to the next eight key bytes (unless no key goes on behind them: then
    // only the lengths and ids are left).
    uint64_t differ = 0;
    for (size_t i = 1; i < n; ++i) differ |= from[i].window ^ from[0].window;
    if (differ == 0) {
      size_t offset = range.offset + 8;
      bool more = false;
      for (size_t i = 0; i < n; ++i) more |= from[i].length > offset;
      if (!more) {
        FinishByComparison(range, from, to, n, intoFrom);
        return;
      }
      for (size_t i = 0; i < n; ++i) {
        from[i].window =
            from[i].length > offset ? KeyWindow(EntryKey(EntryOfItem(*range.source, from[i].id)), offset) : 0;
      }
      size_t saved = range.offset;
      range.offset = offset;
      SortByBytes(range, from, to, n, 0, intoFrom);
      range.offset = saved;
      return;
    }
    if (n < kCompareBelow) {
      FinishByComparison(range, from, to, n, intoFrom);
      return;
    }
    byte = std::max(byte, static_cast<unsigned>(std::countl_zero(differ)) / 8);
    unsigned shift = 56 - 8 * byte;
    // Buckets from FFh down; the ones in use marked, so that a range of
    // few entries does not walk all 256.
    uint32_t count[256] = {};
    uint64_t used[4] = {};
    for (size_t i = 0; i < n; ++i) {
      unsigned d = 255 - static_cast<unsigned>((from[i].window >> shift) & 0xFF);
      ++count[d];
      used[d >> 6] |= uint64_t{1} << (d & 63);
    }
    uint32_t start[256];
    uint32_t at = 0;
    for (unsigned w = 0; w < 4; ++w) {
      for (uint64_t bits = used[w]; bits != 0; bits &= bits - 1) {
        unsigned d = w * 64 + static_cast<unsigned>(std::countr_zero(bits));
        start[d] = at;
        at += count[d];
      }
    }
    uint32_t put[256];
    std::memcpy(put, start, sizeof put);
    for (size_t i = 0; i < n; ++i) to[put[255 - ((from[i].window >> shift) & 0xFF)]++] = from[i];
    for (unsigned w = 0; w < 4; ++w) {
      for (uint64_t bits = used[w]; bits != 0; bits &= bits - 1) {
        unsigned d = w * 64 + static_cast<unsigned>(std::countr_zero(bits));
        SortByBytes(range, to + start[d], from + start[d], count[d], byte + 1, !intoFrom);
      }
    }
    return;
  }
}

}  // namespace

uint64_t KeyWindow(std::string_view key, size_t offset) {
  if (offset >= key.size()) return 0;
  size_t n = std::min<size_t>(8, key.size() - offset);
  const auto* p = reinterpret_cast<const uint8_t*>(key.data()) + offset;
  if (n == 8) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
    return v;
  }
  uint64_t v = 0;
  for (size_t i = 0; i < n; ++i) v |= uint64_t{p[i]} << (56 - 8 * i);
  return v;
}

void SortEntryItems(std::vector<EntrySortItem>& items, const EntrySortSource& source) {
  std::vector<EntrySortItem> spare(items.size());
  SortRange range{&source};
  SortByBytes(range, items.data(), spare.data(), items.size(), 0, true);
}

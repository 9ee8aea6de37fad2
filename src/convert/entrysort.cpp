#include "convert/entrysort.h"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>

#include "platform/base/threads.h"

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

// A range still to be sorted: the arguments of SortByBytes.
struct SortTask {
  EntrySortItem* from;
  EntrySortItem* to;
  size_t n;
  unsigned byte;
  size_t offset;
  bool intoFrom;
};

// Sorts the n items at from (to is as large, and free) by the bytes of their
// windows from byte on, most significant first, each byte's buckets from
// FFh down; the result lands in from when intoFrom, else in to. With
// buckets, a range that splits on a byte is only split, and its buckets
// are given back as the ranges still to be sorted.
void SortByBytes(SortRange& range, EntrySortItem* from, EntrySortItem* to, size_t n, unsigned byte, bool intoFrom,
                 std::vector<SortTask>* buckets = nullptr) {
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
      if (buckets) {
        buckets->push_back({from, to, n, 0, offset, intoFrom});
        return;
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
    // Where each bucket's next item goes; once they are all placed, where
    // the next bucket begins.
    uint32_t put[256];
    uint32_t at = 0;
    for (unsigned w = 0; w < 4; ++w) {
      for (uint64_t bits = used[w]; bits != 0; bits &= bits - 1) {
        unsigned d = w * 64 + static_cast<unsigned>(std::countr_zero(bits));
        put[d] = at;
        at += count[d];
      }
    }
    for (size_t i = 0; i < n; ++i) to[put[255 - ((from[i].window >> shift) & 0xFF)]++] = from[i];
    if (buckets) {
      // Split for the crew: the buckets are sorted by whoever takes them.
      for (unsigned w = 0; w < 4; ++w) {
        for (uint64_t bits = used[w]; bits != 0; bits &= bits - 1) {
          unsigned d = w * 64 + static_cast<unsigned>(std::countr_zero(bits));
          uint32_t start = put[d] - count[d];
          buckets->push_back({to + start, from + start, count[d], byte + 1, range.offset, !intoFrom});
        }
      }
      return;
    }
    for (unsigned w = 0; w < 4; ++w) {
      for (uint64_t bits = used[w]; bits != 0; bits &= bits - 1) {
        unsigned d = w * 64 + static_cast<unsigned>(std::countr_zero(bits));
        uint32_t start = put[d] - count[d];
        SortByBytes(range, to + start, from + start, count[d], byte + 1, !intoFrom);
      }
    }
    return;
  }
}

// Dictionaries of this many entries and more are sorted by a small crew.
constexpr size_t kCrewFrom = size_t{1} << 16;
constexpr unsigned kMostSortThreads = 4;
constexpr size_t kSortStack = size_t{4} << 20;

// The threads of the crew, this one with them: at most kMostSortThreads, no
// more than the machine's processors or than KUDEL_THREADS says.
unsigned SortThreads() {
  long processors = sysconf(_SC_NPROCESSORS_ONLN);
  unsigned n = processors > 0 ? static_cast<unsigned>(std::min<long>(processors, kMostSortThreads)) : 1;
  if (const char* forced = std::getenv("KUDEL_THREADS"); forced && *forced) {
    long wanted = std::strtol(forced, nullptr, 10);
    if (wanted >= 1) n = std::min(n, static_cast<unsigned>(std::min<long>(wanted, kMostSortThreads)));
  }
  return n;
}

// What one thread sorts.
struct SortShare {
  const EntrySortSource* source = nullptr;
  std::vector<SortTask> tasks;
  size_t items = 0;
};

void SortShareOf(SortShare& share) {
  for (const SortTask& t : share.tasks) {
    SortRange range{share.source, t.offset};
    SortByBytes(range, t.from, t.to, t.n, t.byte, t.intoFrom);
  }
}

// The shares but the first on threads of their own (signals stay with this
// one), the first here; a share whose thread the system refuses is sorted
// here too.
void RunShares(std::vector<SortShare>& shares) {
  std::vector<pthread_t> started(shares.size());
  std::vector<bool> running(shares.size(), false);
  for (size_t i = 1; i < shares.size(); ++i) {
    if (shares[i].tasks.empty()) continue;
    auto run = [](void* share) -> void* {
      SortShareOf(*static_cast<SortShare*>(share));
      return nullptr;
    };
    running[i] = StartWorkThread(started[i], run, &shares[i], kSortStack, false);
  }
  SortShareOf(shares[0]);
  for (size_t i = 1; i < shares.size(); ++i) {
    if (running[i]) {
      pthread_join(started[i], nullptr);
    } else {
      SortShareOf(shares[i]);
    }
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
  size_t n = items.size();
  std::vector<EntrySortItem> spare(n);
  SortRange range{&source};
  unsigned threads = n >= kCrewFrom ? SortThreads() : 1;
  if (threads < 2) {
    SortByBytes(range, items.data(), spare.data(), n, 0, true);
    return;
  }
  // A large dictionary: split on the first bytes until no range holds more
  // than a part of the whole, then the ranges shared out, the largest
  // first, to the crew and this thread.
  std::vector<SortTask> tasks = {{items.data(), spare.data(), n, 0, 0, true}};
  size_t most = n / (4 * threads);
  for (int round = 0; round < 4; ++round) {
    std::vector<SortTask> next;
    bool split = false;
    for (const SortTask& t : tasks) {
      if (t.n > most) {
        SortRange at{&source, t.offset};
        SortByBytes(at, t.from, t.to, t.n, t.byte, t.intoFrom, &next);
        split = true;
      } else {
        next.push_back(t);
      }
    }
    tasks = std::move(next);
    if (!split) break;
  }
  std::sort(tasks.begin(), tasks.end(), [](const SortTask& a, const SortTask& b) { return a.n > b.n; });
  std::vector<SortShare> shares(threads);
  for (const SortTask& t : tasks) {
    auto least = std::min_element(shares.begin(), shares.end(),
                                  [](const SortShare& a, const SortShare& b) { return a.items < b.items; });
    least->source = &source;
    least->tasks.push_back(t);
    least->items += t.n;
  }
  RunShares(shares);
}

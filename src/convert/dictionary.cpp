#include "convert/dictionary.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "convert/entrysort.h"
#include "platform/base/heap.h"
#include "text/text.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

DictionaryEntry* EntryList = nullptr;
size_t EntryCount = 0;
uint64_t DictionaryGeneration = 0;

namespace {

// LoadedHighBytes, for the list of this generation with this head.
uint8_t g_highBytes = 0;
uint64_t g_highGeneration = ~uint64_t{0};
const DictionaryEntry* g_highHead = nullptr;

// EntriesInOrder, for the list of this generation with this head.
std::vector<DictionaryEntry*> g_inOrder;
uint64_t g_inOrderGeneration = ~uint64_t{0};
const DictionaryEntry* g_inOrderHead = nullptr;

// The load in progress: an item for the sort of each entry stored, in the
// order of the lines. The arena gives the entries of one load at rising
// addresses, so an entry is known by its distance from the first one.
struct DictionaryLoad {
  uint8_t separator = ';';
  bool firstLine = true;
  std::vector<EntrySortItem> items;
  const char* base = nullptr;
  uint8_t highBytes = 0;  // of the entries stored (LoadedHighBytes)
};
DictionaryLoad g_load;

// Copies n bytes with at most two moves of a few bytes each (the lines are
// short, and a call for each would cost more than the copy).
inline void CopyShort(char* to, const char* from, size_t n) {
  auto move = [&](size_t at, auto word) {
    std::memcpy(&word, from + at, sizeof word);
    std::memcpy(to + at, &word, sizeof word);
  };
  if (n >= 16) {
    if (n > 32) {
      std::memcpy(to, from, n);
      return;
    }
    struct Bytes16 {
      uint64_t a, b;
    };
    move(0, Bytes16{});
    move(n - 16, Bytes16{});
  } else if (n >= 8) {
    move(0, uint64_t{});
    move(n - 8, uint64_t{});
  } else if (n >= 4) {
    move(0, uint32_t{});
    move(n - 4, uint32_t{});
  } else if (n > 0) {
    to[0] = from[0];
    to[n / 2] = from[n / 2];
    to[n - 1] = from[n - 1];
  }
}

// Which of FDh, FEh and FFh the bytes hold (bits as in LoadedHighBytes).
// Most entries hold none: eight bytes at a time ask whether any byte's
// complement is below 3.
uint8_t HighBytesOfEntry(const char* p, size_t n) {
  bool any = false;
  size_t i = 0;
  for (; i + 8 <= n && !any; i += 8) {
    uint64_t word;
    std::memcpy(&word, p + i, 8);
    uint64_t flipped = ~word;
    any = ((flipped - 0x0303030303030303ULL) & ~flipped & 0x8080808080808080ULL) != 0;
  }
  for (; i < n && !any; ++i) any = static_cast<uint8_t>(p[i]) >= 0xFD;
  if (!any) return 0;
  uint8_t found = 0;
  for (size_t k = 0; k < n; ++k) {
    auto b = static_cast<uint8_t>(p[k]);
    if (b >= 0xFD) found = static_cast<uint8_t>(found | (1u << (b - 0xFD)));
  }
  return found;
}

// Stores one entry (the line split already), or reports it when the largest
// free block is below the reserve.
bool StoreEntry(std::string_view key, std::string_view replacement, const SkippedEntrySink& sink) {
  if (HeapMaxAvail() < kEntryMemoryReserve) {
    if (sink.report) {
      std::string detail(key);
      detail += "=>";
      detail += replacement;
      sink.report(sink.context, CutText(detail));
    }
    return false;
  }
  void* memory = HeapAlloc(sizeof(DictionaryEntry) + key.size() + replacement.size());
  if (!memory) return false;  // cannot happen with the reserve above
  auto* entry = static_cast<DictionaryEntry*>(memory);
  entry->Next = nullptr;
  entry->KeyLength = static_cast<uint8_t>(key.size());
  entry->ReplacementLength = static_cast<uint8_t>(replacement.size());
  char* bytes = static_cast<char*>(memory) + sizeof(DictionaryEntry);
  CopyShort(bytes, key.data(), key.size());
  CopyShort(bytes + key.size(), replacement.data(), replacement.size());
  g_load.highBytes = static_cast<uint8_t>(g_load.highBytes | HighBytesOfEntry(bytes, key.size() + replacement.size()));
  if (!g_load.base) g_load.base = static_cast<const char*>(memory);
  auto id = static_cast<uint32_t>((static_cast<const char*>(memory) - g_load.base) / kEntryAlign);
  g_load.items.push_back(MakeEntrySortItem(key, id));
  return true;
}

// The first CR or LF at or after i, or size.
size_t FindLineEnd(const char* p, size_t i, size_t size) {
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  while (i + 16 <= size) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    auto hits = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf))));
    if (hits != 0) return i + static_cast<size_t>(__builtin_ctz(hits));
    i += 16;
  }
#endif
  while (i < size && p[i] != '\r' && p[i] != '\n') ++i;
  return i;
}

// A line that ends within the sixteen bytes from i: its end, and where its
// first separator is (SIZE_MAX for none).
bool FindShortLine(const char* p, size_t i, size_t size, uint8_t separator, size_t& stop, size_t& split) {
#if defined(__SSE2__)
  if (i + 16 > size) return false;
  __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
  auto ends = static_cast<unsigned>(
      _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\r')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\n')))));
  if (ends == 0) return false;
  auto at = static_cast<unsigned>(__builtin_ctz(ends));
  auto separators =
      static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(separator)))));
  separators &= (1u << at) - 1;
  stop = i + at;
  split = separators ? static_cast<size_t>(__builtin_ctz(separators)) : at;
  return true;
#else
  (void)p, (void)i, (void)size, (void)separator, (void)stop, (void)split;
  return false;
#endif
}

}  // namespace

size_t CountLineBreakBytes(std::string_view bytes) {
  const char* p = bytes.data();
  size_t size = bytes.size();
  size_t count = 0;
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i zero = _mm_setzero_si128();
  while (i + 16 <= size) {
    // Up to 127 blocks of 16 bytes counted in byte lanes (two hits a lane
    // at most for each), then summed.
    __m128i lanes = zero;
    for (size_t blocks = 0; blocks < 127 && i + 16 <= size; ++blocks, i += 16) {
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
      lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(v, cr));
      lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(v, lf));
    }
    __m128i sums = _mm_sad_epu8(lanes, zero);
    count += static_cast<size_t>(_mm_cvtsi128_si64(sums)) + static_cast<size_t>(_mm_extract_epi16(sums, 4));
  }
#endif
  for (; i < size; ++i) count += static_cast<size_t>(p[i] == '\r') + static_cast<size_t>(p[i] == '\n');
  return count;
}

void BeginDictionary(uint8_t separator) {
  g_inOrder = {};
  EntryList = nullptr;
  EntryCount = 0;
  ++DictionaryGeneration;
  g_load = DictionaryLoad();
  g_load.separator = separator;
}

void TakeDictionaryLine(std::string_view line, const SkippedEntrySink& sink) {
  if (g_load.firstLine) {
    g_load.firstLine = false;
    if (line.size() == 1) {
      g_load.separator = static_cast<uint8_t>(line[0]);
      return;
    }
  }
  if (!line.empty()) AddEntry(line, g_load.separator, sink);
}

bool AddEntry(std::string_view line, uint8_t separator, const SkippedEntrySink& sink) {
  line = line.substr(0, std::min(line.size(), kShortStringLimit));
  size_t p = line.find(static_cast<char>(separator));
  std::string_view key = p == std::string_view::npos ? line : line.substr(0, p);
  std::string_view replacement = p == std::string_view::npos ? std::string_view() : line.substr(p + 1);
  return StoreEntry(key, replacement, sink);
}

void SortEntries(std::vector<DictionaryEntry*>& entries) {
  std::vector<EntrySortItem> items(entries.size());
  for (size_t i = 0; i < entries.size(); ++i)
    items[i] = MakeEntrySortItem(EntryKey(entries[i]), static_cast<uint32_t>(i));
  SortEntryItems(items, {entries.data(), nullptr});
  std::vector<DictionaryEntry*> inOrder(items.size());
  for (size_t i = 0; i < items.size(); ++i) inOrder[i] = entries[items[i].id];
  entries = std::move(inOrder);
}

void EndDictionary() {
  std::vector<EntrySortItem> items = std::move(g_load.items);
  EntrySortSource source{nullptr, g_load.base};
  SortEntryItems(items, source);
  std::vector<DictionaryEntry*> inOrder(items.size());
  DictionaryEntry* head = nullptr;
  for (size_t i = items.size(); i-- > 0;) {
    DictionaryEntry* entry = EntryOfItem(source, items[i].id);
    entry->Next = head;
    head = entry;
    inOrder[i] = entry;
  }
  EntryList = head;
  EntryCount = inOrder.size();
  ++DictionaryGeneration;
  g_highBytes = g_load.highBytes;
  g_highGeneration = DictionaryGeneration;
  g_highHead = EntryList;
  g_load = DictionaryLoad();
  g_inOrder = std::move(inOrder);
  g_inOrderGeneration = DictionaryGeneration;
  g_inOrderHead = EntryList;
}

bool LoadedHighBytes(uint8_t& bytes) {
  if (g_highGeneration != DictionaryGeneration || g_highHead != EntryList) return false;
  bytes = g_highBytes;
  return true;
}

const std::vector<DictionaryEntry*>& EntriesInOrder() {
  if (g_inOrderGeneration != DictionaryGeneration || g_inOrderHead != EntryList || g_inOrder.size() != EntryCount) {
    g_inOrder.clear();
    for (DictionaryEntry* e = EntryList; e; e = e->Next) g_inOrder.push_back(e);
    g_inOrderGeneration = DictionaryGeneration;
    g_inOrderHead = EntryList;
  }
  return g_inOrder;
}

void LoadDictionary(TextFile& dictionary, uint8_t separator, const SkippedEntrySink& sink) {
  BeginDictionary(separator);
  std::string line;
  ReadTextLine(dictionary, line);
  TakeDictionaryLine(line, sink);
  while (!TextAtEnd(dictionary)) {
    ReadTextLine(dictionary, line);
    TakeDictionaryLine(line, sink);
  }
  EndDictionary();
}

void LoadDictionaryBytes(std::string_view bytes, uint8_t separator, const SkippedEntrySink& sink) {
  BeginDictionary(separator);
  size_t end = bytes.find('\x1A');
  if (end != std::string_view::npos) bytes = bytes.substr(0, end);
  const char* p = bytes.data();
  size_t size = bytes.size();
  // The items of all lines at most, so that they are not moved as they grow.
  g_load.items.reserve(CountLineBreakBytes(bytes) + 1);
  size_t i = 0;
  bool any = false;
  while (i < size) {
    // The line's end and its first separator, most often both within its
    // first sixteen bytes.
    size_t stop;
    size_t split = SIZE_MAX;
    if (!any || !FindShortLine(p, i, size, g_load.separator, stop, split)) stop = FindLineEnd(p, i, size);
    std::string_view line(p + i, std::min(stop - i, kShortStringLimit));
    if (!any) {
      TakeDictionaryLine(line, sink);
      any = true;
    } else if (!line.empty()) {
      if (split == SIZE_MAX) {
        const void* at = std::memchr(line.data(), g_load.separator, line.size());
        split = at ? static_cast<size_t>(static_cast<const char*>(at) - line.data()) : line.size();
      }
      if (split < line.size()) {
        StoreEntry(line.substr(0, split), line.substr(split + 1), sink);
      } else {
        StoreEntry(line, {}, sink);
      }
    }
    i = stop;
    if (i < size) {
      // CR LF, CR or LF.
      if (p[i++] == '\r' && i < size && p[i] == '\n') ++i;
    }
  }
  if (!any) TakeDictionaryLine({}, sink);
  EndDictionary();
}

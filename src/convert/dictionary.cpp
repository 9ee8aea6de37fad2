#include "convert/dictionary.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/base/heap.h"
#include "text/text.h"

DictionaryEntry* EntryList = nullptr;
size_t EntryCount = 0;
uint64_t DictionaryGeneration = 0;

namespace {

// EntriesInOrder, for the list of this generation with this head.
std::vector<DictionaryEntry*> g_inOrder;
uint64_t g_inOrderGeneration = ~uint64_t{0};
const DictionaryEntry* g_inOrderHead = nullptr;

// The load in progress: the entries in the order of their lines, put into
// the sorted list at the end.
struct DictionaryLoad {
  uint8_t separator = ';';
  bool firstLine = true;
  std::vector<DictionaryEntry*> entries;
};
DictionaryLoad g_load;

// Byte order of keys as unsigned values; a key before one that it begins.
int CompareKeys(std::string_view a, std::string_view b) {
  size_t n = std::min(a.size(), b.size());
  int c = n ? std::memcmp(a.data(), b.data(), n) : 0;
  if (c != 0) return c;
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

// Eight bytes of a key from the given offset as one big-endian number,
// zero-filled behind the key's end: ordering by it never contradicts the
// byte order of keys that agree before the offset.
uint64_t KeyWindow(std::string_view key, size_t offset) {
  if (offset >= key.size()) return 0;
  size_t n = std::min<size_t>(8, key.size() - offset);
  const auto* p = reinterpret_cast<const uint8_t*>(key.data()) + offset;
  if (n == 8) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return __builtin_bswap64(v);
  }
  uint64_t v = 0;
  for (size_t i = 0; i < n; ++i) v |= uint64_t{p[i]} << (56 - 8 * i);
  return v;
}

// One entry in the sort: the window of its key that the sort has reached
// (all entries of a range being sorted agree on the key bytes before it),
// and its line.
struct SortItem {
  uint64_t window;
  uint32_t line;
};

// Ranges this small are sorted by comparison.
constexpr size_t kCompareBelow = 12;

// The entries of a sort, in the order of their lines.
struct EntrySort {
  const std::vector<DictionaryEntry*>* entries;
  size_t offset = 0;  // of the windows of the range in hand
};

// The list's order: descending keys, and of equal keys the later line first.
void SortByComparison(const EntrySort& sort, SortItem* items, size_t n) {
  const std::vector<DictionaryEntry*>& entries = *sort.entries;
  std::sort(items, items + n, [&](const SortItem& a, const SortItem& b) {
    if (a.window != b.window) return a.window > b.window;
    int c = CompareKeys(EntryKey(entries[a.line]), EntryKey(entries[b.line]));
    if (c != 0) return c > 0;
    return a.line > b.line;
  });
}

// Sorts the n items at from (to is as large, and free) by the bytes of their
// windows from byte on, most significant first; the result lands in from
// when intoFrom, else in to.
void SortByBytes(EntrySort& sort, SortItem* from, SortItem* to, size_t n, unsigned byte, bool intoFrom) {
  for (;;) {
    if (n < kCompareBelow) {
      SortByComparison(sort, from, n);
      if (!intoFrom) std::memcpy(to, from, n * sizeof(SortItem));
      return;
    }
    if (byte == 8) {
      // The whole window agrees: the next eight key bytes, unless no key
      // goes on behind it (then only the lengths and lines are left).
      size_t offset = sort.offset + 8;
      bool more = false;
      for (size_t i = 0; i < n; ++i) {
        std::string_view key = EntryKey((*sort.entries)[from[i].line]);
        from[i].window = KeyWindow(key, offset);
        more |= key.size() > offset;
      }
      if (!more) {
        SortByComparison(sort, from, n);
        if (!intoFrom) std::memcpy(to, from, n * sizeof(SortItem));
        return;
      }
      size_t saved = sort.offset;
      sort.offset = offset;
      SortByBytes(sort, from, to, n, 0, intoFrom);
      sort.offset = saved;
      return;
    }
    unsigned shift = 56 - 8 * byte;
    uint32_t count[256] = {};
    for (size_t i = 0; i < n; ++i) ++count[255 - ((from[i].window >> shift) & 0xFF)];
    // All in one bucket: the next byte, without moving anything.
    unsigned full = 0;
    while (count[full] == 0) ++full;
    if (count[full] == n) {
      ++byte;
      continue;
    }
    uint32_t start[256];
    uint32_t at = 0;
    for (unsigned d = 0; d < 256; ++d) {
      start[d] = at;
      at += count[d];
    }
    uint32_t put[256];
    std::memcpy(put, start, sizeof put);
    for (size_t i = 0; i < n; ++i) to[put[255 - ((from[i].window >> shift) & 0xFF)]++] = from[i];
    for (unsigned d = 0; d < 256; ++d) {
      if (count[d] > 0) SortByBytes(sort, to + start[d], from + start[d], count[d], byte + 1, !intoFrom);
    }
    return;
  }
}

}  // namespace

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
  if (!key.empty()) std::memcpy(bytes, key.data(), key.size());
  if (!replacement.empty()) std::memcpy(bytes + key.size(), replacement.data(), replacement.size());
  g_load.entries.push_back(entry);
  return true;
}

void SortEntries(std::vector<DictionaryEntry*>& entries) {
  // The order that inserting each new entry before the first entry whose
  // key is not greater than its own gives: descending keys, and of equal
  // keys the later line first. A radix sort on the key bytes, eight at a
  // time as one number, compared where few are left.
  size_t n = entries.size();
  std::vector<SortItem> items(n);
  for (size_t i = 0; i < n; ++i) items[i] = {KeyWindow(EntryKey(entries[i]), 0), static_cast<uint32_t>(i)};
  std::vector<SortItem> spare(n);
  EntrySort sort{&entries};
  SortByBytes(sort, items.data(), spare.data(), n, 0, true);
  std::vector<DictionaryEntry*> inOrder(n);
  for (size_t i = 0; i < n; ++i) inOrder[i] = entries[items[i].line];
  entries = std::move(inOrder);
}

void EndDictionary() {
  std::vector<DictionaryEntry*> inOrder = std::move(g_load.entries);
  SortEntries(inOrder);
  DictionaryEntry* head = nullptr;
  for (size_t i = inOrder.size(); i-- > 0;) {
    inOrder[i]->Next = head;
    head = inOrder[i];
  }
  EntryList = head;
  EntryCount = inOrder.size();
  ++DictionaryGeneration;
  g_load = DictionaryLoad();
  g_inOrder = std::move(inOrder);
  g_inOrderGeneration = DictionaryGeneration;
  g_inOrderHead = EntryList;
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
  size_t i = 0;
  bool any = false;
  while (i < bytes.size()) {
    size_t stop = i;
    while (stop < bytes.size() && bytes[stop] != '\r' && bytes[stop] != '\n') ++stop;
    std::string_view line = bytes.substr(i, std::min(stop - i, kShortStringLimit));
    TakeDictionaryLine(line, sink);
    any = true;
    i = stop;
    if (i < bytes.size()) {
      // CR LF, CR or LF.
      if (bytes[i++] == '\r' && i < bytes.size() && bytes[i] == '\n') ++i;
    }
  }
  if (!any) TakeDictionaryLine({}, sink);
  EndDictionary();
}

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

// The first eight key bytes as one big-endian number, zero-filled: ordering
// by it never contradicts the byte order of the keys, and it settles most
// comparisons without touching the entries.
uint64_t KeyPrefix(std::string_view key) {
  uint64_t v = 0;
  for (size_t i = 0; i < 8; ++i) {
    v <<= 8;
    if (i < key.size()) v |= static_cast<uint8_t>(key[i]);
  }
  return v;
}

// Byte order of keys as unsigned values; a key before one that it begins.
int CompareKeys(std::string_view a, std::string_view b) {
  size_t n = std::min(a.size(), b.size());
  int c = n ? std::memcmp(a.data(), b.data(), n) : 0;
  if (c != 0) return c;
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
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
  // keys the later line first.
  // The first 16 bytes of each key are compared as two numbers (a large
  // dictionary has many keys of one 8-byte beginning), the rest, where
  // those are equal, byte by byte.
  struct Item {
    uint64_t prefix;
    uint64_t next;
    uint32_t line;
  };
  std::vector<Item> items(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    std::string_view key = EntryKey(entries[i]);
    items[i] = {KeyPrefix(key), KeyPrefix(key.substr(std::min<size_t>(8, key.size()))), static_cast<uint32_t>(i)};
  }
  std::sort(items.begin(), items.end(), [&](const Item& a, const Item& b) {
    if (a.prefix != b.prefix) return a.prefix > b.prefix;
    if (a.next != b.next) return a.next > b.next;
    int c = CompareKeys(EntryKey(entries[a.line]), EntryKey(entries[b.line]));
    if (c != 0) return c > 0;
    return a.line > b.line;
  });
  std::vector<DictionaryEntry*> inOrder(items.size());
  for (size_t i = 0; i < items.size(); ++i) inOrder[i] = entries[items[i].line];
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

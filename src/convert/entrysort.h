// The sort that puts a dictionary's entries into the list's order:
// descending keys (bytes as unsigned values, a key before one that it
// begins), and of equal keys the entry of the later line first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "convert/dictionary.h"

// One entry in the sort: eight bytes of its key from the offset the sort has
// reached as one big-endian number (zero behind the key's end), the key's
// length, and which entry it is. The ids rise with the entries' lines.
struct EntrySortItem {
  uint64_t window;
  uint32_t id;
  uint8_t length;
};

// Where the entries of the ids are: byLine[id] when byLine is given, else
// the record id * kEntryAlign bytes behind base.
struct EntrySortSource {
  DictionaryEntry* const* byLine = nullptr;
  const char* base = nullptr;
};

// The arena's alignment, the unit of the ids behind base.
constexpr size_t kEntryAlign = 16;

// The first eight bytes of a key, for EntrySortItem::window.
uint64_t KeyWindow(std::string_view key, size_t offset);

// The item of an entry whose key and id are known.
inline EntrySortItem MakeEntrySortItem(std::string_view key, uint32_t id) {
  return {KeyWindow(key, 0), id, static_cast<uint8_t>(key.size())};
}

// Puts the items (made with MakeEntrySortItem) into the list's order.
void SortEntryItems(std::vector<EntrySortItem>& items, const EntrySortSource& source);

// The entry of an item.
inline DictionaryEntry* EntryOfItem(const EntrySortSource& source, uint32_t id) {
  if (source.byLine) return source.byLine[id];
  return reinterpret_cast<DictionaryEntry*>(const_cast<char*>(source.base) + size_t{id} * kEntryAlign);
}

// Loading a dictionary from its lines, for the conversion tests.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "convert/dictionary.h"
#include "platform/base/heap.h"

// The lines joined with CR LF, loaded with the separator ';'.
inline void LoadLines(const std::vector<std::string>& lines) {
  std::string file;
  for (const std::string& line : lines) file += line + "\r\n";
  LoadDictionaryBytes(file, ';', {});
}

// The stored entries as key and replacement, in list order.
inline std::vector<std::pair<std::string, std::string>> ListedEntries() {
  std::vector<std::pair<std::string, std::string>> out;
  for (const DictionaryEntry* e = EntryList; e; e = e->Next) {
    out.emplace_back(std::string(EntryKey(e)), std::string(EntryReplacement(e)));
  }
  return out;
}

// Gives the arena back after each test, as the next document load does.
struct HeapScope {
  size_t mark = HeapMark();
  ~HeapScope() { HeapRelease(mark); }
};

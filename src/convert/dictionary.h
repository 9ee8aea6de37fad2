// The dictionary of one conversion run: every entry of the dictionary file
// in one list, sorted by key in descending byte order (a longer key before
// its own beginning, and of two equal keys the later line first).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/dos/files.h"

// One entry, allocated from the heap arena with its key and replacement
// bytes right behind the record (only the bytes used).
struct DictionaryEntry {
  DictionaryEntry* Next;
  uint8_t KeyLength;
  uint8_t ReplacementLength;
};

inline std::string_view EntryKey(const DictionaryEntry* entry) {
  return {reinterpret_cast<const char*>(entry) + sizeof(DictionaryEntry), entry->KeyLength};
}
inline std::string_view EntryReplacement(const DictionaryEntry* entry) {
  return {reinterpret_cast<const char*>(entry) + sizeof(DictionaryEntry) + entry->KeyLength, entry->ReplacementLength};
}

// The head of the sorted list, and its number of entries.
extern DictionaryEntry* EntryList;
extern size_t EntryCount;
// Counts the loads, so that what is derived from a list knows when it is stale.
extern uint64_t DictionaryGeneration;

// Puts entries given in the order of their lines into the list's order.
void SortEntries(std::vector<DictionaryEntry*>& entries);

// The entries of EntryList in its order, for the walks over the whole list
// that need not follow its links one at a time.
const std::vector<DictionaryEntry*>& EntriesInOrder();

// The largest free block below which an entry is not stored.
constexpr size_t kEntryMemoryReserve = 780;

// Where a load reports the entries that found too little memory: the detail
// of an error line of code 6 (key, "=>", replacement) for the run's output.
struct SkippedEntrySink {
  void (*report)(void* context, std::string_view detail) = nullptr;
  void* context = nullptr;
};

// A load line by line: BeginDictionary empties EntryList (the memory of an
// earlier run is not freed here; the next document load gives it back);
// TakeDictionaryLine gets every line of the file in order (a first line of
// exactly one byte sets the separator and is no entry, empty lines are
// skipped); EndDictionary puts the entries into their sorted order.
void BeginDictionary(uint8_t separator);
void TakeDictionaryLine(std::string_view line, const SkippedEntrySink& sink);
void EndDictionary();

// One line into an entry: the key is the bytes before the first separator,
// the replacement the bytes after it (the whole line and nothing without
// one). False, and the entry reported to the sink, when the largest free
// block is below the reserve.
bool AddEntry(std::string_view line, uint8_t separator, const SkippedEntrySink& sink);

// Which of FDh, FEh and FFh the keys and replacements of EntryList hold (bit
// 0 for FDh, 1 for FEh, 2 for FFh), as its load found them; false when
// EntryList is not the list of the last load.
bool LoadedHighBytes(uint8_t& bytes);

// How many CR and LF bytes the bytes hold (so how many lines they hold at
// most, less one).
size_t CountLineBreakBytes(std::string_view bytes);

// The whole load from an open dictionary text file, skipped entries told to
// the sink. The dictionary file stays open.
void LoadDictionary(TextFile& dictionary, uint8_t separator, const SkippedEntrySink& sink);
// The same from the Shift-JIS bytes of a dictionary file (ShiftJisTextOf),
// split into lines by the rules of the program's text files (CR LF, CR or
// LF, Ctrl-Z, at most 255 bytes a line).
void LoadDictionaryBytes(std::string_view bytes, uint8_t separator, const SkippedEntrySink& sink);

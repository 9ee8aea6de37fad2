// Which entry fired where: the engine's own conversion of a document with
// a dictionary read line by line (dictlines.h), telling every replacement
// it makes. The same index, walk and scan as every conversion, so its
// output is the engine's, byte for byte; made for the tools that explain a
// dictionary.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dictlines.h"
#include "convert/index.h"

struct Firing {
  size_t at = 0;       // the key's first byte in the input
  size_t end = 0;      // behind its last byte (control bytes inside included)
  uint32_t entry = 0;  // into DictionaryText::entries
};

// The entries of a dictionary text as the engine holds them (in memory of
// their own, not the program's arena), and the engine's index over them.
struct FiringIndex {
  std::unique_ptr<uint64_t[]> storage;         // the entries, one after another in the order of their lines
  std::vector<const DictionaryEntry*> byLine;  // entry n of the text (so their addresses ascend)
  MatchIndex match;
  // The number of an entry of the text.
  uint32_t EntryNumber(const DictionaryEntry* entry) const;
  // Whether every text that goes on after the key (with a byte that is no
  // control byte) matches a longer key, so that the key itself is reached
  // only at the end of the text. False for a key that cannot match.
  bool KeyCovered(std::string_view key) const;
};

void BuildFiringIndex(FiringIndex& index, const DictionaryText& text);
inline FiringIndex BuildFiringIndex(const DictionaryText& text) {
  FiringIndex index;
  BuildFiringIndex(index, text);
  return index;
}

// Converts input: the output (if given) and every firing in input order.
void TraceConversion(const FiringIndex& index, const DictionaryText& text, std::string_view input, std::string* output,
                     std::vector<Firing>* firings);

// Which entry fired where: a conversion by the program's rules (the longest
// key that the text's next non-control bytes match, of equal keys the later
// line, matching only at the first byte of a character, the end of the
// input a mismatch of every key that goes on past it) that tells every
// replacement it makes. Its output is the engine's, byte for byte; it is
// slower, and made for the tools that explain a dictionary.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dictlines.h"

struct Firing {
  size_t at = 0;   // the key's first byte in the input
  size_t end = 0;  // behind its last byte (control bytes inside included)
  uint32_t entry = 0;  // into DictionaryText::entries
};

// A trie over the keys that can match (not empty, no control byte).
struct FiringIndex {
  struct Node {
    int32_t entry = -1;  // the winning entry whose key ends here
  };
  std::vector<Node> nodes;  // 0: the root
  // (node << 8 | byte) + 1 -> child, open addressing; 0 is a free slot.
  std::vector<uint64_t> slotKeys;
  std::vector<uint32_t> slotChildren;
  uint32_t Child(uint32_t node, uint8_t b) const;
};

FiringIndex BuildFiringIndex(const DictionaryText& text);

// Converts input: the output (if given) and every firing in input order.
void TraceConversion(const FiringIndex& index, const DictionaryText& text, std::string_view input,
                     std::string* output, std::vector<Firing>* firings);

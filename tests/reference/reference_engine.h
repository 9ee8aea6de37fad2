// The conversion engine written step by step as the program's conversion
// is defined: a byte at a time through a queue of given-back bytes, each
// candidate of the first byte's bucket tried in list order with the early
// stop on the second byte. Slow and plain; the fast engine must give the
// same bytes, the same countdown and the same keyboard polls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "convert/dictionary.h"

struct ReferenceResult {
  std::string output;
  bool stopped = false;  // ESC was read
};

// The first and the last entry of the list whose key begins with each byte
// (nullptr where no key does), as the reference engine looks its candidates
// up.
struct Buckets {
  const DictionaryEntry* first[256] = {};
  const DictionaryEntry* last[256] = {};
};
Buckets BucketsOfList();

// Converts input with the dictionary in EntryList. PollKey is called once for every byte dealt with at the top
// level; lineRead (if given) is called after each CR read from the input.
ReferenceResult ConvertReference(std::string_view input, void (*lineRead)(void* context, int32_t lineCount) = nullptr,
                                 void* context = nullptr);

// The program's engine over the same input, read at most chunk bytes at a
// time, with the keyboard polled as in the program (or, without polling
// and line hook, as the batch converter runs it); neverWaits: the input is
// read as a file is (the engine may read it whole before it starts).
struct EngineRun {
  std::string output;
  bool stopped = false;
  bool readError = false;
};
EngineRun ConvertWithEngine(std::string_view input, size_t chunk = 1 << 16,
                            void (*lineRead)(void* context, int32_t lineCount) = nullptr, void* context = nullptr,
                            size_t failAfter = SIZE_MAX, bool pollKeyboard = true, bool neverWaits = false);

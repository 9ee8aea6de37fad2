// How a dictionary fares on a corpus: for every entry, how often it fired,
// how many of its firings begin or end inside a word, and a few contexts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dictlines.h"
#include "firings.h"

// A corpus file in the engine's form (Shift-JIS).
struct CorpusText {
  std::string name;
  std::string sjis;
};

// Text of a UTF-8 file as the engine sees it with kudel-convert --utf8:
// characters without a Shift-JIS form become one marker byte that no entry
// of the dictionary holds.
std::string ConvertCorpusFromUtf8(std::string_view utf8, const DictionaryText& text);

// One firing shown in its line, in UTF-8 (control bytes as ^X).
struct FiringContext {
  std::string file;
  size_t line = 0;
  std::string before, matched, after;
  bool beginsInside = false;
  bool endsInside = false;
};

struct EntryUse {
  uint64_t fired = 0;
  uint64_t beginsInside = 0;
  uint64_t endsInside = 0;
  uint64_t inside = 0;  // either
  // The first few firings inside a word, and the first few others.
  std::vector<FiringContext> insideContexts;
  std::vector<FiringContext> plainContexts;
};

// Where the word boundaries come from: open gives a splitter for one
// thread; mark fills inside[] for a UTF-8 line as MarkInsideWords does
// (words.h): a firing that begins where it is 1, or ends where it is not
// 0, is inside a word.
struct WordSource {
  void* (*open)() = nullptr;
  void (*close)(void* splitter) = nullptr;
  void (*mark)(void* splitter, std::string_view utf8, std::vector<uint8_t>& inside) = nullptr;
};

struct CorpusUse {
  std::vector<EntryUse> entries;  // as text.entries
  uint64_t firings = 0;
  uint64_t bytes = 0;
  bool words = false;  // word boundaries were looked at
};

CorpusUse TallyCorpus(const DictionaryText& text, const FiringIndex& index, const std::vector<CorpusText>& corpora,
                      size_t contexts, const WordSource* words, unsigned threads);

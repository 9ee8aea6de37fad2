// What is wrong with a dictionary file by itself, line by line, and its
// short keys, which match inside unrelated words most easily.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "dictlines.h"
#include "firings.h"

enum class FindingKind {
  Duplicate,        // the same key on a later line, which wins
  LongLine,         // more than 255 bytes: the rest is dropped
  Unreachable,      // the key never matches (empty, a control byte)
  Covered,          // longer keys cover every byte that can follow the key
  OwnKey,           // the replacement holds the key
  CutCharacter,     // the key ends inside a two-byte character
  MarkFirst,        // the key begins with a mark that ends lines (。？！」), and more follows
  SeparatorInside,  // ... because the separator is that character's second byte
  NoSeparator,      // the line deletes its key
  Guard,            // the replacement is the key: the text stays (a note)
  SeparatorLine,    // the first line, of one byte, sets the separator (a note)
};

struct Finding {
  size_t line = 0;
  FindingKind kind{};
  std::string message;  // in UTF-8
};

std::vector<Finding> FindFormatProblems(const DictionaryText& text, const FiringIndex& index);

// The entries (by index into text.entries) whose key has one or two
// characters, in line order.
std::vector<size_t> FindShortKeys(const DictionaryText& text);

// Shift-JIS text for the report: UTF-8, control bytes as ^X, quoted.
std::string QuoteText(const std::string& sjis);
// The number of characters of Shift-JIS bytes.
size_t CountCharacters(const std::string& sjis);

// kudel-dict build: the dictionary from the grammar, the lexicon and the
// hand-written entries. The rule for keys that come twice:
//   - a hand-written entry wins over a generated one with the same key;
//   - among generated entries the first wins, in this order: the dialect
//     words of the grammar, the fixed rules, the words of the lexicon;
//   - but where two words of the lexicon make the same key with different
//     replacements, the key keeps its standard form (a guard).
// Every key comes out once, so the dictionary has no duplicates.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "grammar.h"

struct BuildInputs {
  Grammar grammar;
  std::vector<LexiconWord> lexicon;
  std::vector<HandEntry> hand;
};

struct GeneratedEntry {
  std::string key;
  std::string replacement;
  std::string rule;  // what made it: "verb negative of 書く", "fixed", "hand"
  SourcePlace place;
};

// A key made twice: the entry that stands and the one it replaced.
struct KeyClash {
  GeneratedEntry kept;
  GeneratedEntry dropped;
};

struct BuildResult {
  std::vector<GeneratedEntry> entries;   // the dictionary, in its order
  std::vector<KeyClash> handWins;        // hand-written over generated
  std::vector<KeyClash> generatedTwice;  // generated keys made again with another replacement
  size_t generated = 0;                  // entries of the grammar and lexicon in the result
  size_t hand = 0;
  size_t guards = 0;  // key equal to its replacement
  size_t words = 0;   // lexicon and dialect words conjugated
};

// Reads DIR/grammar/*.txt (in name order), DIR/lexicon.tsv and
// DIR/entries.txt.
bool ReadBuildInputs(const std::string& dir, BuildInputs& inputs, std::string& error);

bool BuildDictionary(const BuildInputs& inputs, BuildResult& result, std::string& error);

// The dictionary file: one KEY;REPLACEMENT line per entry, LF line ends.
std::string FormatDictionary(const BuildResult& result);

// The build's account of itself: counts, the rule for duplicates and every
// key where a hand-written entry replaced a generated one (all of them with
// verbose, else the first few).
std::string FormatBuildReport(const BuildResult& result, bool verbose);

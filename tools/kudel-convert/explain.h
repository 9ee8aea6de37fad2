// kudel-convert --explain: for each line of a document, the line, its
// conversion, and under it every entry that fired in it: where (the
// character column), key -> replacement, and the entry's line in the
// dictionary. Control bytes other than the line ends are shown as ^X.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "dictlines.h"
#include "firings.h"

struct ExplainOptions {
  bool utf8 = false;  // the document in UTF-8, and the explanation too
  std::string dictionaryName;
};

// The explanation of one document's bytes (Shift-JIS, or UTF-8 with
// options.utf8), in the document's encoding.
std::string ExplainDocument(const FiringIndex& index, const DictionaryText& text, std::string_view document,
                            const ExplainOptions& options);

// Bytes below 20h (and 7Fh) as ^X, the others as they are.
std::string ShowControls(std::string_view bytes);

// The whole of --explain: each file ("-" for standard input) explained on
// standard output with the dictionary's bytes (loaded into EntryList
// before). Returns the exit status; errors go to standard error.
// Each document is UTF-8 or Shift-JIS by the program's rule, unless utf8
// or sjis says which.
int ExplainFiles(std::string_view dictionaryBytes, const std::string& dictionaryPath,
                 const std::vector<std::string>& files, bool utf8, bool sjis, const char* program);

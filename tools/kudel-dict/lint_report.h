// The lint's report, in UTF-8: the dictionary's problems, its short keys,
// and with a corpus every entry's firings, those inside words first.
#pragma once

#include <string>

#include "dictlines.h"
#include "lint_corpus.h"
#include "lint_format.h"

struct LintReportInput {
  std::string dictionaryName;
  const DictionaryText* text = nullptr;
  const std::vector<Finding>* findings = nullptr;
  const CorpusUse* corpus = nullptr;  // nullptr without a corpus
  size_t corpusFiles = 0;
  std::string wordsNote;  // why there are no word boundaries, if there are none
  size_t contexts = 3;
};

std::string FormatLintReport(const LintReportInput& in);

// Findings that make the lint fail (a line without a separator, and a
// guard, are notes).
bool IsProblem(const Finding& finding);

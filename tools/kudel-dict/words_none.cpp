// Built without MeCab: no word boundaries, the lint says so.
#include "words.h"

struct WordSplitter {};

// Lint copies this reason into the report and passes no splitter to the tally.
bool StartWordSplitting(std::string& error) {
  error = "built without MeCab (install mecab, mecab-ipadic-utf8 and libmecab-dev, then build again)";
  return false;
}
WordSplitter* OpenWordSplitter() { return nullptr; }
void CloseWordSplitter(WordSplitter*) {}
void StopWordSplitting() {}
void MarkInsideWords(WordSplitter*, std::string_view utf8, std::vector<uint8_t>& inside) {
  // Same size as with MeCab, so offsets up to utf8.size() stay valid.
  inside.assign(utf8.size() + 1, 0);
}
const char* WordSplitterName() { return "none"; }

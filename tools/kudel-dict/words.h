// Where the words of a Japanese sentence begin and end, from a
// morphological analyser (MeCab with the IPA dictionary) where the tool was
// built with it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A splitter per thread; Open* gives nullptr and a reason when there is
// none (built without MeCab, or its dictionary is missing).
struct WordSplitter;

// Loads the analyser's model once; false and a reason when it cannot.
bool StartWordSplitting(std::string& error);
WordSplitter* OpenWordSplitter();
void CloseWordSplitter(WordSplitter* splitter);
void StopWordSplitting();

// inside[i] (for i in 0..utf8.size()) is 0 where byte offset i is a
// boundary of words, 1 where it stands strictly inside a word, and
// kInsideAtInflection at the last character of an inflected word (a verb's
// ending: keys of inflected forms begin there).
constexpr uint8_t kInsideAtInflection = 2;
void MarkInsideWords(WordSplitter* splitter, std::string_view utf8, std::vector<uint8_t>& inside);

// What the tool was built with, for -h.
const char* WordSplitterName();

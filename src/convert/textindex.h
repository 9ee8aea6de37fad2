// The index of a short text: only the dictionary's entries whose key may
// occur in the text, for a run that converts one small document and would
// otherwise build the index of every entry for it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "convert/index.h"

// The index of the entries (in list order) whose first two bytes occur in
// text[0, size) as a byte that is no control byte and the next byte (or
// the next byte that is no control byte), and of one longer entry of each
// first byte of the text that has longer keys but none of those: a match
// can begin nowhere else, and every attempt steps over the same bytes, so
// the text converts with it as with the index of all entries, with the
// same line ends counted at each look at the keyboard.
void BuildIndexForText(MatchIndex& index, const std::vector<DictionaryEntry*>& entries, const uint8_t* text,
                       size_t size);

// The replacements of a conversion, as the conversion makes them: the one
// place where the viewer's change marks ask the engine for its firings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A replacement in the converted text: its bytes from at to end.
struct Replacement {
  size_t at = 0;
  size_t end = 0;
};

// Converts input (the document's bytes as the conversion reads them) with
// the dictionary (the Shift-JIS lines of its file, each ended by CR LF):
// the converted text and every replacement in it, in order.
void TraceReplacements(std::string_view dictionaryLines, uint8_t separator, std::string_view input, std::string& output,
                       std::vector<Replacement>& replacements);
// The marker byte (FDh to FFh) that a conversion of a UTF-8 document with
// this dictionary carries the characters without a Shift-JIS form in; false
// when the dictionary holds all three. The dictionary is loaded as the
// conversion loads it, and given back at once.
bool ChooseMarkerFor(std::string_view dictionaryLines, uint8_t separator, uint8_t& marker);

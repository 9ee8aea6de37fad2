// The replacements of a conversion as spans of its output: --explain's
// firings, for the program's viewer (its change marks), which declares the
// function itself (the program's sources include nothing of the tools).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Converts input with the dictionary (the Shift-JIS lines of its file, each
// ended by CR LF, read with separator): the converted text, and the bytes
// from and to of every replacement in it, in order.
void TraceFiringSpans(std::string_view dictionaryLines, uint8_t separator, std::string_view input,
                      std::string& output, std::vector<std::pair<size_t, size_t>>& spans);

// DOS paths in Shift-JIS: a "\" is a separator only where it is a character
// of its own, not the second byte of a two-byte character (such as "ソ" or
// "表", whose second byte is 5Ch).
#pragma once

#include <cstddef>
#include <string_view>

// The longest directory the program keeps (with its closing "\"), and the
// longest file name.
constexpr size_t kDirLimit = 64;
constexpr size_t kFileNameLimit = 13;

// The text ends in a separator.
bool EndsInSeparator(std::string_view path);
// The length of the text up to and including its last separator; 0 when it
// has none.
size_t LastSeparatorEnd(std::string_view path);

// Text and number helpers over byte strings of at most 255 bytes.
//
// Everything works on bytes: a two-byte Shift-JIS character is two bytes,
// and only UpperSJIS applies the lead-byte rule. The blank is the ASCII
// space; the full-width space is not a blank here. Results longer than 255
// bytes are cut at 255.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "text/leadbyte.h"

constexpr size_t kShortStringLimit = 255;

// The first limit bytes of a text: assigning to a variable with that limit.
std::string CutText(std::string_view text, size_t limit = kShortStringLimit);

std::string Blanks(uint8_t count);
std::string RemoveSpaces(std::string_view text);
// A Shift-JIS text (as many columns as bytes) cut to a number of columns,
// never inside a two-byte character; a text that is cut ends in "…" and
// blanks fill what is left.
std::string FitToColumns(std::string_view text, size_t columns);
std::string TrimLeft(std::string_view text);
// left := the bytes before the first c, right := the bytes after it (c in
// neither); without c, left := the whole text and right := empty.
void SplitAt(char c, std::string_view text, std::string& left, std::string& right);
constexpr bool IsControlChar(uint8_t b) { return b < 0x20; }
std::string RightStr(std::string_view text, uint8_t count);
std::string TwoDigits(uint16_t number);
// Splits at every separator into fields (fields[0] is the first one), after
// a final control byte and the leading blanks of the text are removed.
// Returns the number of fields (at least 1); fields beyond capacity are
// dropped, so the count never exceeds it.
int SplitFields(char separator, std::string_view text, std::vector<std::string>& fields, int capacity);
std::string UpperSJIS(std::string_view text);
// Blanks removed, then an optional sign and decimal digits or "$" and hex
// digits, accumulated in 32 bits; the low 16 bits as a signed number; -1
// when the text is not a number.
int16_t ParseInt(std::string_view text);
// The first two bytes of text, count times.
std::string RepeatStr(uint8_t count, std::string_view text);

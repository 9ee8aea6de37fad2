// A dictionary file read line by line as the program's loader reads it,
// keeping what the loader drops: the number of each line, its length
// before the cut at 255 bytes, and where the separator stood.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct DictionaryLine {
  size_t number = 0;      // 1 for the file's first line
  size_t fullLength = 0;  // bytes of the line before the cut at 255
  std::string key;        // as the loader stores them (after the cut)
  std::string replacement;
  bool hasSeparator = false;
};

struct DictionaryText {
  uint8_t separator = ';';
  bool separatorLine = false;           // the first line (of one byte) set the separator
  std::vector<DictionaryLine> entries;  // in the order of their lines
};

// The entries of the bytes of a dictionary file (Shift-JIS, lines ending
// at CR LF, CR or LF, Ctrl-Z ending the file).
DictionaryText ReadDictionaryText(std::string_view bytes, uint8_t defaultSeparator = ';');

// A dictionary kept in UTF-8 with LF line ends (as data/NAGOYA.DIC.utf8)
// in the program's form: Shift-JIS with CR LF, line for line. False, with
// the number of the first line that has a character without a Shift-JIS
// form, when there is one.
bool ConvertDictionaryFromUtf8(std::string_view utf8, std::string& sjis, size_t& badLine);

// Whether the bytes of a whole file are UTF-8 rather than Shift-JIS, by the
// program's one rule (textcode.h).
bool LooksLikeUtf8(std::string_view bytes);

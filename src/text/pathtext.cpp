/*
 * Finds where the directory part of a Shift-JIS path ends, scanning from the front because a trail
 * byte is recognised only after its lead byte.
 */
#include "text/pathtext.h"

#include "text/text.h"

size_t LastSeparatorEnd(std::string_view path) {
  size_t end = 0;
  for (size_t i = 0; i < path.size(); ++i) {
    if (IsLeadByte(static_cast<uint8_t>(path[i])) && i + 1 < path.size()) {
      ++i;
    } else if (path[i] == '\\') {
      end = i + 1;
    }
  }
  return end;
}

bool EndsInSeparator(std::string_view path) { return !path.empty() && LastSeparatorEnd(path) == path.size(); }

/*
 * Turns a dictionary's bytes into numbered entries, and a UTF-8 dictionary into Shift-JIS bytes of
 * the kind that reader takes. The reader works bytewise in one pass, and a separator set by the
 * first line holds for the lines after it.
 */
#include "dictlines.h"

#include "platform/dos/textcode.h"
#include "text/charset.h"

namespace {

constexpr size_t kLineLimit = 255;

}  // namespace

DictionaryText ReadDictionaryText(std::string_view bytes, uint8_t defaultSeparator) {
  DictionaryText text;
  text.separator = defaultSeparator;
  size_t z = bytes.find('\x1A');
  if (z != std::string_view::npos) bytes = bytes.substr(0, z);
  size_t i = 0;
  size_t number = 0;
  while (i < bytes.size()) {
    size_t end = bytes.find_first_of("\r\n", i);
    size_t stop = end == std::string_view::npos ? bytes.size() : end;
    std::string_view whole = bytes.substr(i, stop - i);
    ++number;
    // Only the entry is cut. The scan goes on from the end of the whole line, so the rest does not
    // turn into another entry.
    std::string_view line = whole.substr(0, std::min(whole.size(), kLineLimit));
    if (number == 1 && line.size() == 1) {
      text.separator = static_cast<uint8_t>(line[0]);
      text.separatorLine = true;
    } else if (!line.empty()) {
      // Empty lines get no entry but have been counted, so numbers can skip.
      DictionaryLine entry;
      entry.number = number;
      entry.fullLength = whole.size();
      size_t sep = line.find(static_cast<char>(text.separator));
      entry.hasSeparator = sep != std::string_view::npos;
      entry.key = std::string(line.substr(0, entry.hasSeparator ? sep : line.size()));
      if (entry.hasSeparator) entry.replacement = std::string(line.substr(sep + 1));
      text.entries.push_back(std::move(entry));
    }
    i = stop;
    if (i < bytes.size()) {
      // CR LF, CR or LF.
      if (bytes[i++] == '\r' && i < bytes.size() && bytes[i] == '\n') ++i;
    }
  }
  return text;
}

bool ConvertDictionaryFromUtf8(std::string_view utf8, std::string& sjis, size_t& badLine) {
  sjis.clear();
  size_t number = 1;
  size_t start = 0;
  while (start < utf8.size()) {
    size_t end = utf8.find('\n', start);
    bool hasEnd = end != std::string_view::npos;
    if (!hasEnd) end = utf8.size();
    std::string_view line = utf8.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    size_t dropped = 0;
    sjis += SjisFromUtf8(line, &dropped);
    if (dropped != 0) {
      badLine = number;
      // The lines converted so far, this one included, stay in sjis.
      return false;
    }
    if (hasEnd) sjis += "\r\n";
    // Without a line end this passes the size and ends the loop.
    start = end + 1;
    ++number;
  }
  return true;
}

bool LooksLikeUtf8(std::string_view bytes) { return DetectTextEncoding(bytes, true) == TextEncoding::Utf8; }

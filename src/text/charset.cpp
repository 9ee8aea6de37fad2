/*
 * Converts between Shift-JIS, code points and UTF-8 at run time. The generated forward and reverse
 * entries are spread once over arrays with a slot for every 16-bit value, so the two code queries,
 * SjisFromUtf8 and Utf8FromSjis look a character up by plain index. SjisShownFromUtf8 uses the
 * binary search of the header instead. A byte that does not decode is dropped, replaced or shown
 * as a mark, depending on the function, and the conversion goes on.
 */
#include "text/charset.h"

#include <vector>

namespace {

struct Tables {
  std::vector<char32_t> ucs;   // by Shift-JIS code (0-FFFFh)
  std::vector<int8_t> width;   // by Shift-JIS code
  std::vector<uint16_t> sjis;  // by code point (0-FFFFh); 0 with ucs != 0 means none
  // Needed because sjis holds 0 both for a code point that maps to code 0 and for one without a
  // mapping.
  std::vector<bool> hasSjis;
  Tables() : ucs(0x10000, 0), width(0x10000, 0), sjis(0x10000, 0), hasSjis(0x10000, false) {
    for (const auto& e : kCp932Forward) {
      ucs[e.sjis] = e.ucs;
      width[e.sjis] = e.width;
    }
    for (const auto& e : kCp932Reverse) {
      sjis[e.ucs] = e.sjis;
      hasSjis[e.ucs] = true;
    }
  }
};

const Tables& GetTables() {
  // Filled on the first call; the language makes this initialisation happen once even when threads
  // race.
  static const Tables tables;
  return tables;
}

}  // namespace

char32_t UnicodeOfCp932(unsigned code) {
  if (code > 0xFFFF) return 0;
  return GetTables().ucs[code];
}

int WidthOfCp932(unsigned code) {
  if (code > 0xFFFF) return 0;
  return GetTables().width[code];
}

// Picks the length from the size of cp: U+3042 takes the three-byte branch and gives E3h 81h 82h.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string SjisFromUtf8(std::string_view utf8, size_t* dropped) {
  const Tables& t = GetTables();
  std::string out;
  out.reserve(utf8.size());
  size_t lost = 0;
  for (size_t i = 0; i < utf8.size();) {
    char32_t cp = DecodeUtf8(utf8, i);
    // DecodeUtf8 marks a malformed byte with FFFFFFFFh, so the first test drops it and also keeps
    // the index inside the table.
    if (cp > 0xFFFF || !t.hasSjis[cp]) {
      ++lost;
      continue;
    }
    unsigned code = t.sjis[cp];
    if (code > 0xFF) out += static_cast<char>(code >> 8);
    out += static_cast<char>(code & 0xFF);
  }
  if (dropped) *dropped = lost;
  return out;
}

std::string Utf8FromSjis(std::string_view sjis) {
  const Tables& t = GetTables();
  std::string out;
  out.reserve(sjis.size() * 3 / 2);
  for (size_t i = 0; i < sjis.size(); ++i) {
    auto b = static_cast<unsigned char>(sjis[i]);
    // A lead byte at the end of the text, or before a byte that cannot be a trail, is converted
    // alone; the byte after it is then read afresh.
    if (IsLeadByte(b) && i + 1 < sjis.size() && IsSjisTrail(static_cast<unsigned char>(sjis[i + 1]))) {
      unsigned code = (b << 8) | static_cast<unsigned char>(sjis[i + 1]);
      char32_t cp = t.ucs[code];
      AppendUtf8(out, cp ? cp : 0xFFFD);
      ++i;
    } else {
      char32_t cp = t.ucs[b];
      // A table value of 0 means no mapping, except for the NUL byte, whose code point really is
      // 0.
      AppendUtf8(out, (cp || b == 0) ? cp : 0xFFFD);
    }
  }
  return out;
}

std::string SjisShownFromUtf8(std::string_view utf8) {
  std::string out;
  for (size_t i = 0; i < utf8.size();) {
    char32_t cp = DecodeUtf8(utf8, i);
    // A control character of a name is shown, never acted on.
    if (cp < 0x20 || cp == 0x7F) {
      out += '?';
      continue;
    }
    int code = Cp932FromUnicode(cp);
    if (code < 0) {
      out += "\x81\xac";  // 〓
    } else if (code > 0xFF) {
      out += static_cast<char>(code >> 8);
      out += static_cast<char>(code & 0xFF);
    } else {
      out += static_cast<char>(code);
    }
  }
  return out;
}

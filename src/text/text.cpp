/*
 * Trims, splits, pads, converts and parses short byte strings in memory. Most results pass through
 * CutText, which enforces the 255-byte limit; FitToColumns instead takes its limit from the
 * caller. The functions share no state and return new strings or fill the caller's variables. Bad
 * input shows in the result, as with the -1 of ParseInt, and throws nothing of its own.
 */
#include "text/text.h"

std::string CutText(std::string_view text, size_t limit) {
  return std::string(text.substr(0, text.size() < limit ? text.size() : limit));
}

std::string Blanks(uint8_t count) { return std::string(count, ' '); }

std::string RemoveSpaces(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c != ' ') out += c;
  }
  return CutText(out);
}

std::string TrimLeft(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  return CutText(text.substr(i));
}

void SplitAt(char c, std::string_view text, std::string& left, std::string& right) {
  size_t p = text.find(c);
  if (p == std::string_view::npos) {
    left = CutText(text);
    right.clear();
  } else {
    left = CutText(text.substr(0, p));
    right = CutText(text.substr(p + 1));
  }
}

std::string RightStr(std::string_view text, uint8_t count) {
  // Also keeps the subtraction below from wrapping round when the text is shorter than count.
  if (count >= text.size()) return CutText(text);
  return CutText(text.substr(text.size() - count));
}

std::string TwoDigits(uint16_t number) {
  std::string s = std::to_string(number);
  if (s.size() == 1) s.insert(s.begin(), '0');
  return s;
}

int SplitFields(char separator, std::string_view text, std::vector<std::string>& fields, int capacity) {
  fields.clear();
  if (capacity < 1) return 0;
  std::string rest = CutText(text);
  if (!rest.empty() && IsControlChar(static_cast<uint8_t>(rest.back()))) rest.pop_back();
  rest = TrimLeft(rest);
  int count = 0;
  size_t p;
  // Fields past capacity are counted but not stored: "a,b,c" with capacity 2 stores "a" and "b",
  // counts 3 and returns 2. An empty text still gives one empty field.
  while ((p = rest.find(separator)) != std::string::npos) {
    if (count < capacity) fields.push_back(rest.substr(0, p));
    ++count;
    rest.erase(0, p + 1);
  }
  if (count < capacity) fields.push_back(rest);
  ++count;
  return count < capacity ? count : capacity;
}

std::string UpperSJIS(std::string_view text) {
  std::string out = CutText(text);
  for (size_t i = 0; i < out.size(); ++i) {
    auto b = static_cast<uint8_t>(out[i]);
    // A trail byte can lie in the range of the small letters: in 83h 61h the 61h must stay, or the
    // character would become another one.
    if (IsLeadByte(b)) {
      ++i;  // the second byte stays as it is
    } else if (b >= 'a' && b <= 'z') {
      out[i] = static_cast<char>(b - 'a' + 'A');
    }
  }
  return out;
}

// A valid number can also come out as -1: "$FFFF" does, just like "-1" and "abc". Larger values
// keep their low 16 bits only, so "70000" gives 4464.
int16_t ParseInt(std::string_view text) {
  std::string s = RemoveSpaces(text);
  size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    negative = s[i] == '-';
    ++i;
  }
  if (i >= s.size()) return -1;
  uint64_t value = 0;
  if (s[i] == '$') {
    ++i;
    if (i >= s.size()) return -1;
    for (; i < s.size(); ++i) {
      char c = s[i];
      int digit;
      if (c >= '0' && c <= '9') {
        digit = c - '0';
      } else if (c >= 'A' && c <= 'F') {
        digit = c - 'A' + 10;
      } else if (c >= 'a' && c <= 'f') {
        digit = c - 'a' + 10;
      } else {
        return -1;
      }
      value = value * 16 + static_cast<uint64_t>(digit);
      // Tested after every digit, so value is at most FFFFFFFFh before the next multiplication and
      // cannot overflow its 64 bits.
      if (value > 0xFFFFFFFFull) return -1;
    }
  } else {
    for (; i < s.size(); ++i) {
      char c = s[i];
      if (c < '0' || c > '9') return -1;
      value = value * 10 + static_cast<uint64_t>(c - '0');
      // The negative range reaches one further than the positive one, so "-2147483648" passes and
      // "2147483648" does not.
      if (value > (negative ? 2147483648ull : 2147483647ull)) return -1;
    }
  }
  auto v32 = static_cast<uint32_t>(value);
  // Negating as unsigned avoids signed overflow: 5 becomes FFFFFFFBh, whose low half FFFBh reads
  // as -5.
  if (negative) v32 = 0u - v32;
  return static_cast<int16_t>(static_cast<uint16_t>(v32 & 0xFFFF));
}

std::string RepeatStr(uint8_t count, std::string_view text) {
  std::string_view unit = text.substr(0, text.size() < 2 ? text.size() : 2);
  std::string out;
  for (uint8_t i = 0; i < count && out.size() < kShortStringLimit; ++i) out += unit;
  return CutText(out);
}

std::string FitToColumns(std::string_view text, size_t columns) {
  if (text.size() <= columns) return std::string(text);
  // The "…" takes two columns, so a narrower field gets blanks only.
  if (columns < 2) return std::string(columns, ' ');
  size_t end = 0;
  for (size_t i = 0; i < text.size();) {
    size_t n = IsLeadByte(static_cast<uint8_t>(text[i])) && i + 1 < text.size() ? 2 : 1;
    // Keeps two columns free for the "…". With 7 columns and two-byte characters only, two
    // characters (4 bytes) fit in the 5 that remain, and one blank fills the end.
    if (i + n > columns - 2) break;
    i += n;
    end = i;
  }
  return std::string(text.substr(0, end)) + "\x81\x63" + std::string(columns - 2 - end, ' ');  // …
}

/*
 * Turns UTF-8 host names into Shift-JIS 8.3 names and back, and matches DOS names against wildcard
 * patterns. AssignDosNames takes the names of one directory and works in passes: names kept from
 * before, then names that are valid 8.3 once upper-cased, then numbered aliases for the rest. A
 * shared set of taken names links the passes, so an earlier pass wins a clash. Matching lays out
 * pattern and name as eleven padded bytes and compares them by position. Nothing is stored between
 * calls, so the caller has to bring the kept names.
 */
#include "platform/dos/dosnames.h"

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "text/charset.h"

namespace {

// Both limits count Shift-JIS bytes, not characters: four two-byte characters fill a base.
constexpr size_t kBaseLimit = 8;
constexpr size_t kExtensionLimit = 3;

// The dot is in this set so that a second one fails: "A.B.C" is split at its first dot, and the
// field "B.C" is then refused.
bool IsForbiddenInDosName(unsigned char b) {
  switch (b) {
    case ' ':
    case '"':
    case '*':
    case '+':
    case ',':
    case '.':
    case '/':
    case ':':
    case ';':
    case '<':
    case '=':
    case '>':
    case '?':
    case '[':
    case '\\':
    case ']':
    case '|': return true;
    default: return false;
  }
}

// A single-byte character that may stand in a DOS name (upper case).
bool IsDosNameByte(unsigned char b) {
  if (b >= 0x21 && b <= 0x7E) return !IsForbiddenInDosName(b) && !(b >= 'a' && b <= 'z');
  return b >= 0xA1 && b <= 0xDF;  // half-width katakana
}

bool IsMappedPair(unsigned char lead, unsigned char trail) {
  return IsLeadByte(lead) && IsSjisTrail(trail) && UnicodeOfCp932((unsigned{lead} << 8) | trail) != 0;
}

// The bytes of one Shift-JIS character at s[i]: 2 for a lead byte with a
// byte behind it, 1 otherwise.
size_t CharLength(std::string_view s, size_t i) {
  return IsLeadByte(static_cast<unsigned char>(s[i])) && i + 1 < s.size() ? 2 : 1;
}

// Checks one field (base or extension) of an 8.3 name.
bool IsValidField(std::string_view field, size_t limit) {
  // An empty field fails, so neither "NAME." nor ".TXT" is a valid 8.3 name.
  if (field.empty() || field.size() > limit) return false;
  for (size_t i = 0; i < field.size();) {
    auto b = static_cast<unsigned char>(field[i]);
    if (IsLeadByte(b)) {
      if (i + 1 >= field.size() || !IsMappedPair(b, static_cast<unsigned char>(field[i + 1]))) return false;
      i += 2;
    } else {
      if (!IsDosNameByte(b)) return false;
      ++i;
    }
  }
  return true;
}

// The valid characters of a piece of a host name as upper-case Shift-JIS.
std::string ValidCharactersOf(std::string_view utf8) {
  std::string out;
  for (size_t i = 0; i < utf8.size();) {
    char32_t cp = DecodeUtf8(utf8, i);
    if (cp == 0xFFFFFFFF) continue;
    int code = Cp932FromUnicode(cp);
    // A character whose code maps back to a different character is dropped, like one that has no
    // code at all.
    if (code < 0 || UnicodeOfCp932(static_cast<unsigned>(code)) != cp) continue;
    if (code > 0xFF) {
      out += static_cast<char>(static_cast<unsigned>(code) >> 8);
      out += static_cast<char>(code & 0xFF);
      continue;
    }
    auto b = static_cast<unsigned char>(code);
    if (b >= 'a' && b <= 'z') b = static_cast<unsigned char>(b - 'a' + 'A');
    if (IsDosNameByte(b)) out += static_cast<char>(b);
  }
  return out;
}

// The first bytes of Shift-JIS text, at most limit, without cutting a
// two-byte character.
std::string_view CutSjis(std::string_view s, size_t limit) {
  size_t n = 0;
  while (n < s.size()) {
    size_t len = CharLength(s, n);
    // With limit 5, three two-byte characters are cut to two (4 bytes), not to two and a half.
    if (n + len > limit) break;
    n += len;
  }
  return s.substr(0, n);
}

struct AliasParts {
  std::string base;
  std::string extension;
};

// Leading dots are dropped first, so ".bashrc" gives the base BASHRC and no extension. The last
// dot then splits the name, and earlier ones vanish as invalid characters: "archive.tar.gz" gives
// ARCHIVETAR and GZ. The base is still uncut here, because its room depends on the digits of the
// alias number.
AliasParts AliasPartsOf(std::string_view hostName) {
  size_t start = hostName.find_first_not_of('.');
  std::string_view name = start == std::string_view::npos ? std::string_view() : hostName.substr(start);
  AliasParts parts;
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) {
    parts.base = ValidCharactersOf(name);
  } else {
    parts.base = ValidCharactersOf(name.substr(0, dot));
    parts.extension = std::string(CutSjis(ValidCharactersOf(name.substr(dot + 1)), kExtensionLimit));
  }
  // A name with no usable character in its base still needs something to stand before the "~".
  if (parts.base.empty()) parts.base = "_";
  return parts;
}

// The name a host name keeps when it is a valid 8.3 name, or empty.
std::string PlainDosName(std::string_view hostName) {
  std::string sjis;
  if (!SjisOfHostName(hostName, sjis)) return {};
  std::string upper = UpperDosName(sjis);
  return IsValidDosName(upper) ? upper : std::string();
}

}  // namespace

std::string UpperDosName(std::string_view sjis) {
  std::string out(sjis);
  for (size_t i = 0; i < out.size();) {
    auto b = static_cast<unsigned char>(out[i]);
    // The second byte of a pair can have the value of a lower-case letter; changing it would make
    // another character, so both bytes are skipped.
    if (IsLeadByte(b)) {
      i += 2;
      continue;
    }
    if (b >= 'a' && b <= 'z') out[i] = static_cast<char>(b - 'a' + 'A');
    ++i;
  }
  return out;
}

// Expects upper-case input, as a single-byte lower-case letter makes a field invalid.
bool IsValidDosName(std::string_view sjis) {
  size_t dot = sjis.find('.');  // "." is never the second byte of a character
  if (dot == std::string_view::npos) return IsValidField(sjis, kBaseLimit);
  return IsValidField(sjis.substr(0, dot), kBaseLimit) && IsValidField(sjis.substr(dot + 1), kExtensionLimit);
}

bool SjisOfHostName(std::string_view hostName, std::string& sjis) {
  sjis.clear();
  for (size_t i = 0; i < hostName.size();) {
    char32_t cp = DecodeUtf8(hostName, i);
    if (cp == 0xFFFFFFFF || cp == 0) return false;
    int code = Cp932FromUnicode(cp);
    // Requiring the round trip means that HostNameOfSjis can give back the same host name from the
    // result.
    if (code < 0 || UnicodeOfCp932(static_cast<unsigned>(code)) != cp) return false;
    if (code > 0xFF) sjis += static_cast<char>(static_cast<unsigned>(code) >> 8);
    sjis += static_cast<char>(code & 0xFF);
  }
  return true;
}

bool HostNameOfSjis(std::string_view sjis, std::string& hostName) {
  hostName.clear();
  for (size_t i = 0; i < sjis.size();) {
    auto b = static_cast<unsigned char>(sjis[i]);
    char32_t cp = 0;
    if (IsLeadByte(b)) {
      if (i + 1 >= sjis.size()) return false;
      auto t = static_cast<unsigned char>(sjis[i + 1]);
      if (!IsSjisTrail(t)) return false;
      cp = UnicodeOfCp932((unsigned{b} << 8) | t);
      i += 2;
    } else {
      cp = b < 0x80 ? b : UnicodeOfCp932(b);
      ++i;
    }
    // Refuses a NUL byte as well as a code without a Unicode character; hostName then holds the
    // part converted so far.
    if (cp == 0) return false;
    AppendUtf8(hostName, cp);
  }
  return true;
}

// Looser than IsValidDosName: length, lower case, spaces and several dots are all accepted.
bool IsCreatableName(std::string_view sjis) {
  if (sjis.empty() || sjis == "." || sjis == "..") return false;
  std::string utf8;
  if (!HostNameOfSjis(sjis, utf8)) return false;
  for (size_t i = 0; i < sjis.size(); i += CharLength(sjis, i)) {
    auto b = static_cast<unsigned char>(sjis[i]);
    // The conversion above has already shown that a valid second byte follows, and a 5Ch there is
    // no backslash.
    if (IsLeadByte(b)) continue;
    if (b < 0x20 || b == 0x7F || (b >= 0x80 && b < 0xA0)) return false;
    switch (b) {
      case '"':
      case '*':
      case '/':
      case ':':
      case '<':
      case '>':
      case '?':
      case '\\':
      case '|': return false;
      default: break;
    }
  }
  return true;
}

std::vector<std::string> AssignDosNames(const std::vector<std::string>& hostNames) {
  return AssignDosNames(hostNames, {});
}

std::vector<std::string> AssignDosNames(const std::vector<std::string>& hostNames,
                                        const std::unordered_map<std::string, std::string>& kept) {
  std::vector<size_t> order(hostNames.size());
  std::iota(order.begin(), order.end(), size_t{0});
  // Byte order makes the result independent of the order of listing. README.TXT sorts before
  // readme.txt and gets the plain name; the other becomes README~1.TXT.
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return hostNames[a] < hostNames[b]; });

  std::vector<std::string> names(hostNames.size());
  std::vector<size_t> needAlias;
  std::unordered_set<std::string> taken;
  taken.reserve(hostNames.size() * 2);
  if (!kept.empty()) {
    for (size_t index : order) {
      auto it = kept.find(hostNames[index]);
      // The insertion comes last in the test, so an invalid kept name reserves nothing. An entry
      // whose kept name is refused goes through the later passes like a new one.
      if (it != kept.end() && IsValidDosName(it->second) && taken.insert(it->second).second) {
        names[index] = it->second;
      }
    }
  }
  for (size_t index : order) {
    if (!names[index].empty()) continue;
    std::string plain = PlainDosName(hostNames[index]);
    // Plain names are all settled before the first alias is made, so a new alias cannot take the
    // name of a file really called REPORT~1.TXT.
    if (!plain.empty() && taken.insert(plain).second) {
      names[index] = std::move(plain);
    } else {
      needAlias.push_back(index);
    }
  }

  // The lowest number not yet tried for each prefix, extension and number of
  // digits: everything below it is taken, so a directory of thousands of
  // names with one prefix is not quadratic.
  std::unordered_map<std::string, uint32_t> nextNumber;
  for (size_t index : needAlias) {
    AliasParts parts = AliasPartsOf(hostNames[index]);
    uint32_t low = 1;
    // Prefix, "~" and number share eight bytes, so a longer number shortens the prefix: REPORT~1
    // to REPORT~9, then REPOR~10.
    for (size_t digits = 1; digits < kBaseLimit && names[index].empty(); ++digits, low *= 10) {
      uint32_t high = low * 10;
      std::string prefix(CutSjis(parts.base, kBaseLimit - 1 - digits));
      // The zero bytes keep the parts apart: prefix "A" with extension "BC" must not share a
      // counter with "AB" and "C".
      std::string key = prefix;
      key += '\0';
      key += parts.extension;
      key += '\0';
      key += static_cast<char>('0' + digits);
      uint32_t& next = nextNumber[key];
      for (uint32_t n = std::max(next, low); n < high; ++n) {
        std::string alias = prefix + "~" + std::to_string(n);
        if (!parts.extension.empty()) alias += "." + parts.extension;
        if (taken.insert(alias).second) {
          names[index] = std::move(alias);
          next = n + 1;
          break;
        }
      }
      // This range is used up, so later names with the same key go straight on to more digits.
      if (names[index].empty()) next = high;
    }
  }
  return names;
}

// The dot is not stored: "A.TXT" becomes A, seven spaces and TXT. Bytes beyond a field's limit are
// dropped.
std::array<char, 11> FcbNameOf(std::string_view name, bool pattern) {
  std::array<char, 11> fcb;
  fcb.fill(' ');
  // The general path would stop at the first dot and leave the base blank, so these two are copied
  // as they are.
  if (name == "." || name == "..") {
    std::copy(name.begin(), name.end(), fcb.begin());
    return fcb;
  }
  std::string upper = UpperDosName(name);
  std::string_view s = upper;
  size_t i = 0;
  auto fill = [&](size_t first, size_t limit) {
    size_t pos = 0;
    while (i < s.size() && s[i] != '.') {
      // A "*" becomes "?" up to the end of its field, and what follows it before the dot is
      // ignored: "A*B.TXT" matches like "A*.TXT".
      if (pattern && s[i] == '*') {
        while (pos < limit) fcb[first + pos++] = '?';
        while (i < s.size() && s[i] != '.') ++i;
        break;
      }
      if (pos < limit) fcb[first + pos++] = s[i];
      ++i;
    }
  };
  fill(0, kBaseLimit);
  if (i < s.size() && s[i] == '.') {
    ++i;
    fill(kBaseLimit, kExtensionLimit);
  }
  return fcb;
}

// A "?" also matches padding, so "A?.TXT" finds A.TXT and "*.*" finds names without an extension.
// A bare "*" leaves the extension blank and finds just those. One "?" stands for one byte, so a
// two-byte character takes two.
bool MatchDosPattern(std::string_view pattern, std::string_view dosName) {
  std::array<char, 11> p = FcbNameOf(pattern, true);
  std::array<char, 11> n = FcbNameOf(dosName, false);
  for (size_t k = 0; k < p.size(); ++k) {
    if (p[k] != '?' && p[k] != n[k]) return false;
  }
  return true;
}

// Steps by whole characters, testing the first byte of each.
bool HasWildcards(std::string_view sjis) {
  for (size_t i = 0; i < sjis.size(); i += CharLength(sjis, i)) {
    if (sjis[i] == '*' || sjis[i] == '?') return true;
  }
  return false;
}

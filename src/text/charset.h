// Shift-JIS (CP932) and Unicode.
//
// The CP932 tables come from tools/gen_cp932.cpp. Program texts are written in
// UTF-8 in the source and turned into Shift-JIS at compile time with the _sj
// literal: "まずは"_sj is a std::string_view of the Shift-JIS bytes. A text with
// a character that has no Shift-JIS form does not compile.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "text/leadbyte.h"

struct Cp932ForwardEntry {
  uint16_t sjis;
  uint16_t ucs;
  int8_t width;  // wcwidth of the code point: 2 for East Asian wide, 1 otherwise
};
struct Cp932ReverseEntry {
  uint16_t ucs;
  uint16_t sjis;
};

#include "cp932_table.inc"

// The Shift-JIS code of a code point (one byte below 100h, two bytes
// otherwise), or -1 when CP932 has none.
constexpr int Cp932FromUnicode(char32_t cp) {
  if (cp > 0xFFFF) return -1;
  size_t lo = 0;
  size_t hi = std::size(kCp932Reverse);
  while (lo < hi) {
    size_t mid = (lo + hi) / 2;
    if (kCp932Reverse[mid].ucs < cp) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  if (lo < std::size(kCp932Reverse) && kCp932Reverse[lo].ucs == cp) return kCp932Reverse[lo].sjis;
  return -1;
}

// Decodes one UTF-8 sequence at s[i]; returns the code point and advances i,
// or returns 0xFFFFFFFF (and advances one byte) for a malformed sequence.
constexpr char32_t DecodeUtf8(std::string_view s, size_t& i) {
  auto b = static_cast<unsigned char>(s[i]);
  if (b < 0x80) {
    ++i;
    return b;
  }
  int extra = 0;
  char32_t cp = 0;
  if ((b & 0xE0) == 0xC0) {
    extra = 1;
    cp = b & 0x1F;
  } else if ((b & 0xF0) == 0xE0) {
    extra = 2;
    cp = b & 0x0F;
  } else if ((b & 0xF8) == 0xF0) {
    extra = 3;
    cp = b & 0x07;
  } else {
    ++i;
    return 0xFFFFFFFF;
  }
  if (i + static_cast<size_t>(extra) >= s.size()) {
    ++i;
    return 0xFFFFFFFF;
  }
  for (int k = 1; k <= extra; ++k) {
    auto c = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
    if ((c & 0xC0) != 0x80) {
      ++i;
      return 0xFFFFFFFF;
    }
    cp = (cp << 6) | (c & 0x3F);
  }
  constexpr char32_t kMin[4] = {0, 0x80, 0x800, 0x10000};
  if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return 0xFFFFFFFF;
  }
  i += static_cast<size_t>(extra) + 1;
  return cp;
}

namespace sjis_literal {

template <size_t N>
struct Utf8Text {
  char bytes[N]{};
  consteval Utf8Text(const char (&s)[N]) {
    for (size_t i = 0; i < N; ++i) bytes[i] = s[i];
  }
  constexpr std::string_view view() const { return {bytes, N - 1}; }
};

consteval size_t SjisLength(std::string_view utf8) {
  size_t n = 0;
  for (size_t i = 0; i < utf8.size();) {
    char32_t cp = DecodeUtf8(utf8, i);
    int code = cp == 0xFFFFFFFF ? -1 : Cp932FromUnicode(cp);
    if (code < 0) throw "text has a character without a Shift-JIS form";
    n += code > 0xFF ? 2 : 1;
  }
  return n;
}

template <size_t M>
struct SjisBytes {
  std::array<char, M + 1> bytes{};
  constexpr std::string_view view() const { return {bytes.data(), M}; }
};

template <size_t M>
consteval SjisBytes<M> ConvertToSjis(std::string_view utf8) {
  SjisBytes<M> out;
  size_t n = 0;
  for (size_t i = 0; i < utf8.size();) {
    int code = Cp932FromUnicode(DecodeUtf8(utf8, i));
    if (code > 0xFF) out.bytes[n++] = static_cast<char>(static_cast<unsigned>(code) >> 8);
    out.bytes[n++] = static_cast<char>(code & 0xFF);
  }
  return out;
}

template <Utf8Text T>
struct Storage {
  static constexpr size_t kLength = SjisLength(T.view());
  static constexpr SjisBytes<kLength> kBytes = ConvertToSjis<kLength>(T.view());
};

}  // namespace sjis_literal

template <sjis_literal::Utf8Text T>
constexpr std::string_view operator""_sj() {
  return sjis_literal::Storage<T>::kBytes.view();
}

// Run-time conversions.

// The code point that CP932 gives a Shift-JIS code (a single byte below 100h,
// or lead byte * 256 + trail byte), or 0 when it has none. The PC-98 rows
// 85h and 86h are not CP932 and give 0 here (see glyphs.h).
char32_t UnicodeOfCp932(unsigned code);
// wcwidth of that code point (1 or 2), 0 when there is none.
int WidthOfCp932(unsigned code);

// UTF-8 to Shift-JIS: every character with a Shift-JIS form becomes it;
// characters without one (and malformed bytes) are dropped, and *dropped (if
// given) counts them.
std::string SjisFromUtf8(std::string_view utf8, size_t* dropped = nullptr);
// UTF-8 (a host file name) as Shift-JIS to be shown: a character without a
// Shift-JIS form, and a malformed byte, is shown as 〓, a control character
// (a line end in a name) as "?".
std::string SjisShownFromUtf8(std::string_view utf8);
// Shift-JIS to UTF-8 by CP932 (the PC-98 rows 85h-86h are in glyphs.h); a
// byte that does not form a CP932 character becomes U+FFFD.
std::string Utf8FromSjis(std::string_view sjis);
// One code point as UTF-8.
void AppendUtf8(std::string& out, char32_t cp);

// Bytes that may follow a lead byte: 40h-7Eh and 80h-FCh.
constexpr bool IsSjisTrail(unsigned char b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); }

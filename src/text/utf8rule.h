// The well-formedness rule of UTF-8, the one test of it in the program:
// which bytes begin a sequence of which length, and which second bytes may
// follow (no overlong forms, no surrogates, nothing above U+10FFFF).
#pragma once

#include <cstddef>
#include <cstdint>

// The length of the UTF-8 sequence that begins with b: 1 for ASCII, 0 for a
// byte that cannot begin one.
constexpr size_t Utf8SequenceLength(uint8_t b) {
  if (b < 0x80) return 1;
  if (b >= 0xC2 && b <= 0xDF) return 2;
  if (b >= 0xE0 && b <= 0xEF) return 3;
  if (b >= 0xF0 && b <= 0xF4) return 4;
  return 0;
}

// Whether second may follow lead (the bytes after it are 80h to BFh).
constexpr bool Utf8SecondByteFits(uint8_t lead, uint8_t second) {
  uint8_t low = 0x80;
  uint8_t high = 0xBF;
  if (lead == 0xE0) low = 0xA0;
  if (lead == 0xED) high = 0x9F;
  if (lead == 0xF0) low = 0x90;
  if (lead == 0xF4) high = 0x8F;
  return second >= low && second <= high;
}

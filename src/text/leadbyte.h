// The lead-byte rule of Shift-JIS, the one test of it in the program and its
// tools: 81h-9Fh and E0h-FCh begin a two-byte character.
#pragma once

#include <cstdint>

constexpr bool IsLeadByte(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// The line ends of a text: its CRs, and its LFs that follow no CR (CR LF is
// one line end, and so are a CR alone and an LF alone). Counted 16 bytes at
// a look, for the countdown of a conversion over a whole document.
#pragma once

#include <cstddef>
#include <cstdint>

// The line ends of bytes[0, size); before is the byte in front of bytes[0]
// (0 where there is none).
uint64_t CountLineEnds(const uint8_t* bytes, size_t size, uint8_t before);

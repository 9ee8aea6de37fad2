// The marker byte that carries the characters without a Shift-JIS form of
// a UTF-8 document through a conversion (textcode.h).
#pragma once

#include <cstdint>

#include <string_view>

// Which of FDh, FEh and FFh the bytes hold: bit 0 for FDh, 1 for FEh, 2 for
// FFh.
uint8_t HighBytesIn(std::string_view bytes);

// A marker byte (FDh, FEh or FFh, tried from FFh down) that no key or
// replacement of the loaded dictionary contains; false when the dictionary
// uses all three. fileHighBytes: HighBytesIn of the Shift-JIS bytes the
// dictionary was loaded from, where they are known; where those hold one of
// the three, what the load noted of its entries decides (LoadedHighBytes),
// or, for a list that no load made, the entries themselves.
bool ChooseUtf8Marker(uint8_t& marker, uint8_t fileHighBytes = 7);

// The marker byte that carries the characters without a Shift-JIS form of
// a UTF-8 document through a conversion (textcode.h).
#pragma once

#include <cstdint>

// A marker byte (FDh, FEh or FFh, tried from FFh down) that no key or
// replacement of the loaded dictionary contains; false when the dictionary
// uses all three.
bool ChooseUtf8Marker(uint8_t& marker);

// The counts of the encoding rule (textdetect.h) written byte by byte, a
// branch for each case, every encoding followed to the end. Slow and plain;
// the program's counting must give the same counts piece by piece for the
// encodings it still follows, and the same decision.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/dos/textdetect.h"

void ReferenceCountTextEncoding(TextEncodingCounts& counts, std::string_view piece, uint64_t bytesLeft);

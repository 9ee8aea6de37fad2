// The counts of the encoding rule (textdetect.h) written byte by byte, a
// branch for each case. Slow and plain; the program's counting must give the
// same counts piece by piece.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/dos/textdetect.h"

void ReferenceCountTextEncoding(TextEncodingCounts& counts, std::string_view piece, uint64_t bytesLeft);

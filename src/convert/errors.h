// The error lines that a conversion writes into its output file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dos/files.h"

// " #ERROR", the code, ":", the code's message and, for every code but 3,
// the detail and "]" (for code 6 also the line end, CR LF or that of the
// output file); the message and then the whole line are each cut to 255
// bytes.
std::string FileErrorLine(uint8_t code, std::string_view detail, std::string_view lineEnd = "\r\n");

// An error line of the conversion run written into its output file.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/dos/files.h"

// Writes the error line at the end of the open output file, with no line end
// of its own (code 6: the file's line end). A failing write shows the red message of a write error.
void ReportFileError(uint8_t code, std::string_view detail, TextFile& file);

// Line input: an edited field at the cursor.
#pragma once

#include <cstdint>
#include <string>

// Reads an edited line at the cursor: printable bytes are echoed and kept
// until limit bytes or Return; BS takes back the last byte; ESC cancels.
// True when the text is not empty and ESC was not pressed.
bool InputLine(int16_t limit, std::string& text);

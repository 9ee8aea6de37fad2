// The conversion run: the document into its KDL file in the current
// directory. True when the converted file was made (or replaced); false
// after a failure that the run has shown in red and the user has seen (a key
// was pressed), with every file as it was.
#pragma once

#include <cstdint>
#include <string_view>

bool RunConversion(uint8_t separator, std::string_view dictionaryName, std::string_view documentName);

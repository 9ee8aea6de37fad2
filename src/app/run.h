// The conversion run: the document into its KDL file in the current
// directory. True when the converted file was made (or replaced); false
// after a failure that the run has shown in red and the user has seen (a key
// was pressed), with every file as it was.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The separator of the key and its replacement on a line of the dictionary
// that the menu's convert command reads.
constexpr uint8_t kDictionarySeparator = ';';

// The DOS name, in the current directory, of the file that the last
// successful run wrote: named after the document's host name
// (report-2024-draft.txt into report-2024-draft.kdl), so its DOS name may
// be an alias.
extern std::string ConvertedName;

bool RunConversion(uint8_t separator, std::string_view dictionaryName, std::string_view documentName);

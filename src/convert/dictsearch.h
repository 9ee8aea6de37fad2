// Where the dictionary is found, and the dictionary dialog.
#pragma once

#include <string>
#include <string_view>

// The first directory of the search order (firstDir, then the directories
// of PATH) that holds a file of the given name, cut to 64 bytes; empty when
// none does.
std::string FindDictionaryDir(std::string_view firstDir, std::string_view name);
void ChooseDictionary();

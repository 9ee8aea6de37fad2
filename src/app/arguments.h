// The command line as the program takes it: every argument in Shift-JIS,
// and a dictionary that the user gave as a host path ("~/dics/mine.dic",
// "../x/NAGOYA.DIC") or by a long host name turned into its DOS path
// through the file layer, so that its directory becomes DictionaryDir and
// its name DictionaryName.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The file layer must have started (InitDosFileSystem). False, with the
// message for standard error, when a dictionary argument cannot be held:
// a host file that does not exist, a name longer than 13 bytes, or a
// directory whose DOS path passes 64 bytes.
bool PrepareArguments(const std::vector<std::string>& hostArguments, std::vector<std::string>& arguments,
                      std::string& error);

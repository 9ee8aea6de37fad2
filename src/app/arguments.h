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

// The file layer must have started (InitDosFileSystem); a host directory
// too deep for a DOS path of 64 bytes gets a drive of its own, so the
// arguments are prepared again each time the drives are set up. False,
// with the message for standard error, when a dictionary argument cannot
// be held: a host file that does not exist, a name longer than 13 bytes,
// or a DOS path typed whose directory passes 64 bytes.
bool PrepareArguments(const std::vector<std::string>& hostArguments, std::vector<std::string>& arguments,
                      std::string& error);

// Where the dictionary is found: the directory given first, then the
// directories of PATH in the DOS environment block.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The first directory of the search order (firstDir, then the directories
// of PATH) that holds a file of the given name, cut to 64 bytes; empty when
// none does.
std::string FindDictionaryDir(std::string_view firstDir, std::string_view name);

// The directories of PATH in the DOS environment block (at most
// kPathListSize, "\" not yet added); the number of them.
constexpr int kPathListSize = 30;
int GetPathDirs(std::vector<std::string>& list);
// The same over a copy of the block (ReadEnvironment, environment.h).
int PathDirsOf(std::string_view environment, std::vector<std::string>& list);

// Where the dictionary is found, and the dictionary dialog.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The first directory of the search order (firstDir, then the directories
// of PATH) that holds a file of the given name, cut to 64 bytes; empty when
// none does.
std::string FindDictionaryDir(std::string_view firstDir, std::string_view name);
void ChooseDictionary();

// The directories of PATH in the DOS environment block (at most
// kPathListSize, "\" not yet added); the number of them.
constexpr int kPathListSize = 30;
int GetPathDirs(std::vector<std::string>& list);
// The first 255 bytes of the environment block, up to and with its closing
// zero byte; and its strings, up to the first empty one (a string that the
// 255 bytes cut off is left out).
std::string ReadEnvironment();
int SplitEnvironment(std::vector<std::string>& list);
// The same over a given block or copy.
std::string EnvironmentCopy(const std::vector<uint8_t>& block);
int SplitEnvironmentCopy(std::string_view copy, std::vector<std::string>& list);
int PathDirsOf(std::string_view environment, std::vector<std::string>& list);

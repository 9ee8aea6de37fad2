// The MS-DOS environment block of the program, built from the host: it
// holds PATH with the host's PATH translated to DOS paths, separated by ";",
// and the program's data directory (where NAGOYA.DIC is installed) appended,
// kept within the first 255 bytes, so that the bundled dictionary is found
// from any current directory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The block: strings each ended by a zero byte, then a closing zero byte.
const std::vector<uint8_t>& DosEnvironmentBlock();
// The host directory that holds the program's data files (NAGOYA.DIC,
// KUDELJR.DOC), or empty when none was found.
const std::string& DataDirectory();
// Tests: build the block from these instead of the host's.
void SetEnvironmentForTest(const std::string& hostPath, const std::string& dataDirectory);
void ResetEnvironment();

// The MS-DOS environment block of the program, built from the host: it
// holds PATH with the host's PATH translated to DOS paths, separated by ";",
// and the program's data directory (where NAGOYA.DIC is installed) appended,
// kept within the first 255 bytes, so that the bundled dictionary is found
// from any current directory.
//
// Host PATH entries that are empty, missing, not directories, without a DOS
// form, or whose DOS form with its closing "\" passes 64 bytes are left out,
// and so is a directory named twice; when the block would pass 255 bytes,
// host directories are dropped from the end. With no directory at all the
// block is two zero bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The block: strings each ended by a zero byte, then a closing zero byte.
const std::vector<uint8_t>& DosEnvironmentBlock();
// Tests: build the block from these (a host PATH value, a data directory
// or empty; datadir.h) instead of the host's, and go back to the host's.
// Both set up the DOS drives again (InitDosFileSystem).
void SetEnvironmentForTest(const std::string& hostPath, const std::string& dataDirectory);
void ResetEnvironment();

// The first 255 bytes of the block, up to and with its closing zero byte
// (what the program reads of it); and its strings, up to the first empty
// one (a string that the 255 bytes cut off is left out).
std::string ReadEnvironment();
int SplitEnvironment(std::vector<std::string>& list);
// The same over a given block or copy.
std::string EnvironmentCopy(const std::vector<uint8_t>& block);
int SplitEnvironmentCopy(std::string_view copy, std::vector<std::string>& list);

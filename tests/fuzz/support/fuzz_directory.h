// A directory of its own for a fuzz target that reads and writes files
// through the DOS layer.
//
// It is made at the first use and removed at the end of the run; the DOS
// layer's current directory is it, while the process's own stays where it
// was (corpus paths may be relative). Files put there should be removed as
// soon as they are open. A run that crashed leaves its empty directory: the
// next run of any target removes those of runs that are gone (their process
// number is in the name).
#pragma once

#include <string>
#include <string_view>

// Makes the directory (once) for the target of this name; false when it
// cannot be made.
bool EnterFuzzDirectory(const char* target);
// The host path of a name in it.
std::string FuzzHostPath(std::string_view name);
// Removes the directory now (before an abort); it must be empty.
void LeaveFuzzDirectory();

// Where the program's data files (NAGOYA.DIC, KUDELJR.DOC) are on the host.
#pragma once

#include <string>

// The host directory that holds the program's data files, or empty when none
// was found: the first of $KUDEL_DATA_DIR, <directory of the executable>/data,
// <directory of the executable>/../share/kudel and the installed data
// directory that holds one of them. When its DOS form with the closing "\"
// does not fit in 64 bytes it is drive D: (dosfs.h).
const std::string& DataDirectory();
// Tests: this directory (or empty) instead of the one found, and back to the
// one found, looked for again.
void SetDataDirectoryForTest(const std::string& directory);
void ResetDataDirectory();

// The listing of the document directory that the file selector shows.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dos/files.h"

constexpr int kFileListLimit = 100;
// Every entry's display name is 13 bytes: a file's 8.3 name, or a
// directory's name and "\", padded with blanks.
constexpr size_t kDisplayNameSize = 13;

// Slot 0 is the no-name entry; slots 1 to FileListCount the listed entries,
// in the order of the directory search.
extern std::string FileList[kFileListLimit + 1];
extern int16_t FileListCount;

// Lists the text files and subdirectories of a directory (with the pattern
// "*.*"), at most 100; returns their number.
int16_t ListDirectory(std::string_view directory, std::string_view pattern);
// Looks at the first 255 bytes of the open file (of its Shift-JIS form, when
// it is UTF-8): its first line holds no byte below 09h, none of 10h-1Fh and
// none above F7h (the second line too, when the first is a single byte),
// and none of the bytes holds NUL or FDh-FFh, or a Ctrl-Z with other bytes
// behind it.
bool LooksLikeText(TextFile& file);
// The entries in five columns of 16 from the top row; the cursor keys and TAB
// move the highlight, Return takes it, ESC gives slot 0. Returns the
// display name of the slot taken.
std::string SelectFromList(const std::string (&list)[kFileListLimit + 1], uint8_t count, uint8_t top);

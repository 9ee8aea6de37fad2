// Opening files, testing that a file exists, and changing an extension.
// None of them shows a message or stops the program: failure is a false
// result, and the caller says what it means.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dos/files.h"

// Mode 0: an existing file for reading, read-only access. Mode 1: create the
// file for writing, or empty it.
bool OpenTextFile(TextFile& file, std::string_view name, uint8_t mode);
// An existing file with read-write access, records of one byte. A file that
// is not read-only but that this user may only read opens too (dosfs.h).
bool OpenDataFile(DataFile& file, std::string_view name);
// True when the named file can be opened as OpenDataFile opens it.
bool FileExists(std::string_view name);
// The red message for a document that another user planted as a link in a
// shared directory (DosIsForeignLink), which is never opened.
std::string ForeignLinkMessage(std::string_view path);
// Everything up to and including the first "." (or the name and a "."),
// then the first three bytes of the extension.
std::string ChangeExtension(std::string_view name, std::string_view extension);
// The host name (UTF-8) of the file that a document of this host name
// converts into: the same rule on the host name (dots that begin the name
// do not count), and the extension in the case of the name's own: lower
// case when the ASCII letters of the extension replaced (of the whole name
// when that has none) are all lower case, upper case otherwise, so that
// report-2024-draft.txt gives report-2024-draft.kdl, REPORT.TXT and 議事録
// give REPORT.KDL and 議事録.KDL.
std::string ConvertedHostName(std::string_view hostName, std::string_view extension);

// The drive and path change, and the help document.
#pragma once

#include <string>
#include <string_view>

void ChangeDocumentDir();
void ShowHelp();

// The directory that a typed path names, for the document directory: a DOS
// path as typed (blanks removed, "/" as "\"), or a host path ("~" for the
// home directory, or a path with "/" that names a host directory, blanks
// kept) as the DOS directory of that directory, with a drive of its own
// where its DOS path does not fit. Empty when nothing was typed. False,
// with the message to show, for a drive that is no letter (".", ":") and
// for "~" paths that name no directory.
bool TakeTypedPath(std::string_view typed, std::string& path, std::string_view& message);

// The document viewer: loads a text file into screen lines and pages
// through it in the work area.
#pragma once

#include <string_view>

// asDocument: an encoding forced for documents holds for the file (not for
// the help document).
void ViewDocument(std::string_view fileName, bool asDocument = true);
void DiscardDocument();

// The document viewer: loads a text file into screen lines and pages
// through it in the work area.
#pragma once

#include <string_view>

void ViewDocument(std::string_view fileName);
void DiscardDocument();
// The viewer keeps the text of its last search from document to document;
// this forgets it (as at start).
void ForgetSearchText();

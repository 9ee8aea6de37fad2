// The document viewer: loads a text file into screen lines and pages
// through it in the work area.
#pragma once

#include <string_view>

void ViewDocument(std::string_view fileName);
void DiscardDocument();

// The viewer's change marks: every text of a converted file that the
// dictionary put there, found by converting the document once more with the
// same engine and the current dictionary. The marks are had only where that
// conversion gives exactly the file on screen.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "documents/search.h"

// The marks of the loaded document, shown as viewedFile: true when they are
// had (message then says how many and which dictionary made them); false
// with the message that says why not.
bool FindChangeMarks(std::string_view viewedFile, std::string& message);
void ClearChangeMarks();
// The marked parts of the page that starts at start.
void FindMarksOnPage(const LineRecord* start, std::vector<MarkedPart>& parts);

// The replacements as marks on the lines of a text (the converted text in
// the form the viewer reads it), for whoever checks them against the lines.
struct ChangeMark {
  int32_t line;     // text line, 0 for the first
  size_t from, to;  // bytes of the line
};

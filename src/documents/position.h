// Where the viewer is in the loaded document: the text line of a screen
// line, the screen line where a text line begins, the last page, and the
// position shown on the status line. An index of every 512th record keeps
// each of these a short walk, however long the document.
#pragma once

#include <cstdint>
#include <string>

#include "documents/document.h"

// The loader tells the index about every record it appends, in order.
void ResetLineIndex();
void IndexRecord(LineRecord* record);

// The text line (0 for the first) that the record belongs to; the records
// from the end marker on count as the line after the last.
int32_t LineOfRecord(const LineRecord* record);
// The record where text line `line` (0 for the first) begins; the end
// marker for a line past the last.
LineRecord* RecordOfLine(int32_t line);
// The first record of the pager's last page: the document's last 21 screen
// lines with the end marker below them (the first record when the document
// is shorter).
LineRecord* LastPageStart();
// A page start that is never later than the last page's.
LineRecord* ClampPageStart(LineRecord* start);

// "1201-1220/48213 2%": the text lines that the page starting at start
// shows, the document's line count and how far the page reaches, in
// percent; "EOF/48213 100%" when it shows no line of the text.
std::string PositionText(const LineRecord* start);

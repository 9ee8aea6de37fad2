// The countdown of a conversion on the message box: the number of lines of
// the document still to do, in a field that ends where the "0" of the
// message stands and is as wide as the document's count needs, so that it
// never leaves digits behind, never reaches the "行" after it and never
// shows less than 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The lines of a document as the conversion counts them: one for each CR
// and each LF that follows no CR, and one for a last line without a line
// end. 0 when it cannot be opened.
int32_t CountDocumentLines(std::string_view path);
// The message with its field laid out for that many lines, and the column
// where the field begins.
std::string CountdownMessage(int32_t lines);
int CountdownColumn(int32_t lines);
// Shows the message in green for the document at path (its lines counted
// first) and leaves white without reverse for the counter.
void ShowCountdownMessage(std::string_view path);
// The size of the message as it was shown last (as for a short document
// before the first).
size_t CountdownMessageSize();
// The counter after lineCount CRs have been read.
void ShowLinesRead(int32_t lineCount);
// The number right-aligned in the field; below 0 shows 0.
void ShowRemainingLines(int32_t remaining);

// The application state that every part of the program shares.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/clock.h"
#include "text/pathtext.h"

// Current command number and highlighted menu item: 0 previous page, 1 next
// page, 2 file, 3 convert, 4 dictionary, 5 drive, 6 help, 7 boss key, 8 end.
// -N: command N runs next without a menu selection.
extern int16_t MenuItem;
// Seconds since midnight at the start of the run.
extern int32_t StartTime;
// The date of that start, so that a run across midnight shows its true time.
extern CalendarDate StartDate;
extern std::string DocumentDir;     // at most 64 bytes, ends in "\" (or is empty)
extern std::string DocumentName;    // at most 13 bytes
extern std::string DictionaryName;  // at most 13 bytes
extern std::string DictionaryDir;   // at most 64 bytes; empty: the current directory
// Pause of each pass of the game loop ("/S="); used as an unsigned 16-bit number.
extern int16_t GameDelay;
// Lines read by the latest document load (skipped lines included). Held in
// 32 bits so that the countdown of a conversion stays right for documents of
// more than 32767 lines.
extern int32_t DocumentLineCount;

// The form of the file last loaded into the viewer, shown on the status
// line before the dictionary's name: "UTF-8 LF", "UTF-8 CRLF", "SJIS LF", or
// empty for Shift-JIS with CR LF (the program's own form, shown as always).
extern std::string ViewedTextForm;
// While the viewer shows a file: its DOS directory and its host name, as
// Shift-JIS to be shown, for the status line; empty otherwise.
extern std::string ViewedPath;

// The document name that means no document is chosen.
constexpr std::string_view kNoNameMarker = " < NO NAME > ";

// Steps a to f of the start-up: time of day, MenuItem, GameDelay,
// DocumentDir, DocumentName, the command line, StartTime. The arguments are
// in Shift-JIS.
void InitApplicationState(const std::vector<std::string>& arguments);
// The command line alone (GameDelay and DictionaryName).
void ParseCommandLine(const std::vector<std::string>& arguments);
// The DocumentDir of a current directory as MS-DOS reports it.
std::string DocumentDirOf(std::string_view currentDirectory);

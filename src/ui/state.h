// The application state that every part of the program shares.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/clock.h"
#include "text/pathtext.h"

// The commands of the menu, in the order of its items.
enum MenuCommand : int16_t {
  kCommandPreviousPage = 0,
  kCommandNextPage = 1,
  kCommandFile = 2,
  kCommandConvert = 3,
  kCommandDictionary = 4,
  kCommandDrive = 5,
  kCommandHelp = 6,
  kCommandBossKey = 7,
  kCommandEnd = 8,
};
// The MenuItem that has a command run next, without a menu selection.
constexpr int16_t RunNext(MenuCommand command) { return static_cast<int16_t>(-command); }

// The document name that means no document is chosen.
constexpr std::string_view kNoNameMarker = " < NO NAME > ";

// The application's state, shared by every screen: set at start-up, changed
// by the commands.
struct ApplicationState {
  // Current command number and highlighted menu item (a MenuCommand), or
  // RunNext of the command that runs next without a menu selection.
  int16_t MenuItem = 0;
  // Seconds since midnight at the start of the run.
  int32_t StartTime = 0;
  // The date of that start, so that a run across midnight shows its true time.
  CalendarDate StartDate;
  std::string DocumentDir;                  // at most 64 bytes, ends in "\" (or is empty)
  std::string DocumentName{kNoNameMarker};  // at most 13 bytes
  std::string DictionaryName;               // at most 13 bytes
  std::string DictionaryDir;                // at most 64 bytes; empty: the current directory
  // Pause of each pass of the game loop ("/S="); used as an unsigned 16-bit number.
  int16_t GameDelay = 70;
  // Lines read by the latest document load (skipped lines included). Held in
  // 32 bits so that the countdown of a conversion stays right for documents
  // of more than 32767 lines.
  int32_t DocumentLineCount = 0;
  // The form of the file last loaded into the viewer, shown on the status
  // line before the dictionary's name: "UTF-8 LF", "UTF-8 CRLF", "SJIS LF",
  // or empty for Shift-JIS with CR LF (the program's own form, shown as
  // always).
  std::string ViewedTextForm;
  // Where the viewer is in its document ("1201-1220/48213 2%"), shown on the
  // status line before the form; empty outside the viewer.
  std::string ViewedPosition;
  // While the viewer shows a file: its DOS directory and its host name, as
  // Shift-JIS to be shown, for the status line; empty otherwise.
  std::string ViewedPath;
};
extern ApplicationState Application;
// Everything as before start-up.
void ResetApplicationState();

// The fields by their own names, as the program reads and writes them.
inline int16_t& MenuItem = Application.MenuItem;
inline int32_t& StartTime = Application.StartTime;
inline CalendarDate& StartDate = Application.StartDate;
inline std::string& DocumentDir = Application.DocumentDir;
inline std::string& DocumentName = Application.DocumentName;
inline std::string& DictionaryName = Application.DictionaryName;
inline std::string& DictionaryDir = Application.DictionaryDir;
inline int16_t& GameDelay = Application.GameDelay;
inline int32_t& DocumentLineCount = Application.DocumentLineCount;
inline std::string& ViewedTextForm = Application.ViewedTextForm;
inline std::string& ViewedPosition = Application.ViewedPosition;
inline std::string& ViewedPath = Application.ViewedPath;

// Steps a to f of the start-up: time of day, MenuItem, GameDelay,
// DocumentDir, DocumentName, the command line, StartTime. The arguments are
// in Shift-JIS.
void InitApplicationState(const std::vector<std::string>& arguments);
// The command line alone (GameDelay and DictionaryName).
void ParseCommandLine(const std::vector<std::string>& arguments);
// The DocumentDir of a current directory as MS-DOS reports it.
std::string DocumentDirOf(std::string_view currentDirectory);

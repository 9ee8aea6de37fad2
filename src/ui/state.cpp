/*
 * Fills the shared state at start-up from the clock, the DOS current directory and the command
 * line. InitApplicationState sets its defaults before ParseCommandLine, whose arguments then
 * override them; the other order would wipe the user's choices.
 */
#include "ui/state.h"

#include "platform/dos/dosfs.h"
#include "text/pathtext.h"
#include "text/text.h"

ApplicationState Application;

// Assigns in place, so the references in state.h stay bound to the same fields.
void ResetApplicationState() { Application = ApplicationState{}; }

std::string DocumentDirOf(std::string_view currentDirectory) {
  std::string dir(currentDirectory);
  // Puts in the missing colon: "A\DOC" becomes "A:\DOC".
  if (dir.size() >= 2 && dir[1] == '\\') dir.insert(1, ":");
  // A closing "\\" of its own, not the second byte of "ソ" or "表".
  bool closed = false;
  for (size_t i = 0; i < dir.size(); ++i) {
    closed = dir[i] == '\\';
    if (IsLeadByte(static_cast<uint8_t>(dir[i])) && i + 1 < dir.size()) {
      ++i;
      closed = false;
    }
  }
  if (!closed) dir += '\\';
  return CutText(dir, kDirLimit);
}

// A dictionary argument is a bare name, or a DOS path whose directory
// becomes DictionaryDir (arguments.h makes host paths into those).
void ParseCommandLine(const std::vector<std::string>& arguments) {
  DictionaryName = "NAGOYA.DIC";
  for (const std::string& argument : arguments) {
    if (UpperSJIS(argument.substr(0, 3)) == "/S=") {
      GameDelay = ParseInt(std::string_view(argument).substr(3));
      continue;
    }
    size_t dirSize = LastSeparatorEnd(argument);
    // Directory and name are replaced together, so the last dictionary argument wins and a bare
    // name empties the directory.
    DictionaryDir = CutText(std::string_view(argument).substr(0, dirSize), kDirLimit);
    DictionaryName = CutText(std::string_view(argument).substr(dirSize), kFileNameLimit);
    // Only a bare name without a dot is completed: "MY" becomes "MY.DIC".
    if (dirSize == 0 && DictionaryName.find('.') == std::string::npos) {
      DictionaryName = CutText(DictionaryName + ".DIC", kFileNameLimit);
    }
  }
}

void InitApplicationState(const std::vector<std::string>& arguments) {
  TimeOfDay now = GetTimeOfDay();
  StartDate = GetDate();
  MenuItem = 0;
  GameDelay = 70;
  DocumentDir = DocumentDirOf(DosCurrentDirectory());
  DocumentName = std::string(kNoNameMarker);
  DictionaryName.clear();
  DictionaryDir.clear();
  ParseCommandLine(arguments);
  // At 23:59:59 this is 86399, too large for 16 bits.
  StartTime = static_cast<int32_t>(now.hour) * 3600 + now.minute * 60 + now.second;
}

/*
 * Finds the directory that holds a dictionary, trying the given one before those of PATH. PATH is
 * read afresh from the environment on each search.
 */
#include "convert/dictsearch.h"

#include <string>
#include <vector>

#include "platform/dos/environment.h"
#include "platform/dos/fileutil.h"
#include "text/pathtext.h"
#include "text/text.h"

int PathDirsOf(std::string_view environment, std::vector<std::string>& list) {
  std::vector<std::string> strings;
  SplitEnvironmentCopy(environment, strings);
  list.clear();
  std::string value;
  // Goes backwards, so the last PATH= string wins if there are several.
  for (size_t i = strings.size(); i-- > 0;) {
    if (UpperSJIS(RemoveSpaces(strings[i])).starts_with("PATH=")) {
      value = strings[i].size() > 5 ? strings[i].substr(5) : std::string();
      break;
    }
  }
  if (value.empty()) return 0;
  // Without this, "C:\DOS;" would end in an empty field.
  if (value.back() == ';') value.pop_back();
  return SplitFields(';', value, list, kPathListSize);
}

int GetPathDirs(std::vector<std::string>& list) { return PathDirsOf(ReadEnvironment(), list); }

std::string FindDictionaryDir(std::string_view firstDir, std::string_view name) {
  std::vector<std::string> dirs;
  GetPathDirs(dirs);
  // Joined as it stands, so firstDir must already end in a separator.
  if (FileExists(CutText(std::string(firstDir) + std::string(name)))) return CutText(firstDir, kDirLimit);
  for (std::string dir : dirs) {
    if (!EndsInSeparator(dir)) dir = CutText(dir + "\\");
    if (FileExists(CutText(dir + std::string(name)))) return CutText(dir, kDirLimit);
  }
  return {};
}

#include "convert/dictsearch.h"

#include <string>
#include <vector>

#include "platform/dos/environment.h"
#include "platform/dos/fileutil.h"
#include "platform/screen/vram.h"
#include "text/charset.h"
#include "text/pathtext.h"
#include "text/text.h"
#include "ui/frame.h"
#include "ui/keys.h"
#include "ui/state.h"

std::string EnvironmentCopy(const std::vector<uint8_t>& block) {
  std::string copy;
  for (size_t i = 0; i < block.size() && copy.size() < kShortStringLimit; ++i) {
    copy += static_cast<char>(block[i]);
    // A zero byte right after a string's zero byte ends the environment.
    if (block[i] == 0 && (i == 0 || block[i - 1] == 0)) break;
  }
  return copy;
}

std::string ReadEnvironment() { return EnvironmentCopy(DosEnvironmentBlock()); }

int SplitEnvironmentCopy(std::string_view copy, std::vector<std::string>& list) {
  list.clear();
  size_t start = 0;
  for (;;) {
    size_t zero = copy.find('\0', start);
    // A string that the limit cut off before its zero byte is left out.
    if (zero == std::string::npos || zero == start) break;
    list.emplace_back(copy.substr(start, zero - start));
    start = zero + 1;
  }
  return static_cast<int>(list.size());
}

int SplitEnvironment(std::vector<std::string>& list) { return SplitEnvironmentCopy(ReadEnvironment(), list); }

int PathDirsOf(std::string_view environment, std::vector<std::string>& list) {
  std::vector<std::string> strings;
  SplitEnvironmentCopy(environment, strings);
  list.clear();
  std::string value;
  for (size_t i = strings.size(); i-- > 0;) {
    if (UpperSJIS(RemoveSpaces(strings[i])).starts_with("PATH=")) {
      value = strings[i].size() > 5 ? strings[i].substr(5) : std::string();
      break;
    }
  }
  if (value.empty()) return 0;
  if (value.back() == ';') value.pop_back();
  return SplitFields(';', value, list, kPathListSize);
}

int GetPathDirs(std::vector<std::string>& list) { return PathDirsOf(ReadEnvironment(), list); }

std::string FindDictionaryDir(std::string_view firstDir, std::string_view name) {
  std::vector<std::string> dirs;
  GetPathDirs(dirs);
  if (FileExists(CutText(std::string(firstDir) + std::string(name)))) return CutText(firstDir, kDirLimit);
  for (std::string dir : dirs) {
    if (!EndsInSeparator(dir)) dir = CutText(dir + "\\");
    if (FileExists(CutText(dir + std::string(name)))) return CutText(dir, kDirLimit);
  }
  return {};
}

void ChooseDictionary() {
  DrawDialogBox(29);
  MoveCursor(12, 12);
  std::string current = DictionaryName;
  if (current.size() < kFileNameLimit) current += Blanks(static_cast<uint8_t>(kFileNameLimit - current.size()));
  WriteText("現在の辞書："_sj);
  WriteText(current);
  MoveCursor(12, 13);
  WriteText("新しい辞書："_sj);
  WriteText(Blanks(kFileNameLimit));
  MoveCursor(24, 13);
  CursorOn();
  std::string typed;
  std::string name;
  if (InputLine(kFileNameLimit, typed)) name = CutText(RemoveSpaces(typed), kFileNameLimit);
  CursorOff();
  if (!name.empty()) DictionaryName = CutText(name, kFileNameLimit);
  if (DictionaryName.find('.') == std::string::npos) DictionaryName = CutText(DictionaryName + ".DIC", kFileNameLimit);
  MoveCursor(24, 13);
  SetTextColor(kWhite);
  SetReverse(kReverseOff);
  WriteText(DictionaryName);
  // The dictionary field of the status line, with nothing of a longer
  // earlier name left behind.
  SetTextColor(kWhite);
  SetReverse(kReverseOn);
  MoveCursor(67, 24);
  std::string field = DictionaryName;
  if (field.size() < kFileNameLimit) field += Blanks(static_cast<uint8_t>(kFileNameLimit - field.size()));
  WriteText(field);
  SetReverse(kReverseOff);
  DictionaryDir = CutText(FindDictionaryDir(DictionaryDir, DictionaryName), kDirLimit);
}

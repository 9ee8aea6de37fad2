/*
 * Turns the open calls of files.h, where 0 means success, into true or false, and builds names and
 * a message. The name functions work on strings alone and touch no file. ChangeExtension and
 * ConvertedHostName both keep the name up to a dot and add at most three bytes of extension, but
 * differ in which dot counts and in letter case.
 */
#include "platform/dos/fileutil.h"

#include <algorithm>

#include "text/charset.h"
#include "text/text.h"

bool OpenTextFile(TextFile& file, std::string_view name, uint8_t mode) {
  switch (mode) {
    case 0: return OpenTextForReading(file, name) == 0;
    case 1: return CreateTextFile(file, name) == 0;
    default: return false;
  }
}

bool OpenDataFile(DataFile& file, std::string_view name) { return OpenDataFileReadWrite(file, name) == 0; }

bool FileExists(std::string_view name) {
  DataFile file;
  // Existence is tested by a real open, so a file that refuses this open counts as missing.
  if (OpenDataFileReadWrite(file, name) != 0) return false;
  CloseDataFile(file);
  return true;
}

std::string ForeignLinkMessage(std::string_view path) {
  return CutText(std::string("よその人のリンクだで読めせんがね。["_sj) + std::string(path) + "]");
}

std::string ChangeExtension(std::string_view name, std::string_view extension) {
  // The first dot counts, not the last: A.B.TXT with KDL gives A.KDL.
  size_t dot = name.find('.');
  std::string result = dot == std::string_view::npos ? std::string(name) + "." : std::string(name.substr(0, dot + 1));
  result += extension.substr(0, extension.size() < 3 ? extension.size() : 3);
  return CutText(result);
}

std::string ConvertedHostName(std::string_view hostName, std::string_view extension) {
  // Skipping leading dots keeps a hidden name whole: .notes has no later dot, so it becomes
  // .notes.kdl.
  size_t start = hostName.find_first_not_of('.');
  if (start == std::string_view::npos) start = hostName.size();
  size_t dot = hostName.find('.', start);
  // The letters of the extension replaced; where it has none, those of the
  // whole name.
  auto hasLetters = [](std::string_view s, char from, char to) {
    return std::any_of(s.begin(), s.end(), [&](char c) { return c >= from && c <= to; });
  };
  std::string_view judged = dot == std::string_view::npos ? hostName : hostName.substr(dot + 1);
  // For a.123 the extension has no letters, so the whole name decides: lower case.
  if (!hasLetters(judged, 'a', 'z') && !hasLetters(judged, 'A', 'Z')) judged = hostName;
  bool upper = hasLetters(judged, 'A', 'Z') || !hasLetters(judged, 'a', 'z');
  std::string result =
      dot == std::string_view::npos ? std::string(hostName) + "." : std::string(hostName.substr(0, dot + 1));
  for (char c : extension.substr(0, extension.size() < 3 ? extension.size() : 3)) {
    if (c >= 'A' && c <= 'Z' && !upper) c = static_cast<char>(c - 'A' + 'a');
    if (c >= 'a' && c <= 'z' && upper) c = static_cast<char>(c - 'a' + 'A');
    result += c;
  }
  return result;
}

#include "platform/dos/fileutil.h"

#include "text/text.h"

bool OpenTextFile(TextFile& file, std::string_view name, uint8_t mode) {
  switch (mode) {
    case 0:
      return OpenTextForReading(file, name) == 0;
    case 1:
      return CreateTextFile(file, name) == 0;
    default:
      return false;
  }
}

bool OpenDataFile(DataFile& file, std::string_view name) { return OpenDataFileReadWrite(file, name) == 0; }

bool FileExists(std::string_view name) {
  DataFile file;
  if (OpenDataFileReadWrite(file, name) != 0) return false;
  CloseDataFile(file);
  return true;
}

std::string ChangeExtension(std::string_view name, std::string_view extension) {
  size_t dot = name.find('.');
  std::string result = dot == std::string_view::npos ? std::string(name) + "." : std::string(name.substr(0, dot + 1));
  result += extension.substr(0, extension.size() < 3 ? extension.size() : 3);
  return CutText(result);
}

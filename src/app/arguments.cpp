#include "app/arguments.h"

#include <sys/stat.h>

#include <cstdlib>

#include <string_view>

#include "platform/dos/dosfs.h"
#include "text/charset.h"
#include "text/pathtext.h"
#include "text/text.h"
#include "ui/state.h"

namespace {

// UTF-8 is converted; bytes that are not valid UTF-8 are taken as Shift-JIS
// already.
std::string ArgumentInSjis(std::string_view argument) {
  size_t dropped = 0;
  std::string sjis = SjisFromUtf8(argument, &dropped);
  return dropped == 0 ? sjis : std::string(argument);
}

std::string WithDictionaryExtension(std::string name) {
  if (name.find('.') == std::string::npos) name += ".DIC";
  return name;
}

bool IsRegularFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A DOS path (directory and name) that the state can hold.
bool CheckDosPath(std::string_view shown, std::string_view dosPath, std::string& error) {
  size_t dirSize = LastSeparatorEnd(dosPath);
  if (dirSize > kDirLimit) {
    error = std::string(shown) + ": the directory is too deep; as a DOS path (" +
            Utf8FromSjis(dosPath.substr(0, dirSize)) + ") it passes 64 bytes";
    return false;
  }
  if (dosPath.size() - dirSize > kFileNameLimit) {
    error = std::string(shown) + ": the dictionary name is longer than 13 bytes";
    return false;
  }
  return true;
}

// A dictionary on the host: the file itself, or (for a name without a dot)
// the file with ".DIC" or ".dic" added.
bool HostDictionary(const std::string& argument, std::string& dosPath, std::string& error) {
  std::string file = argument;
  size_t slash = argument.rfind('/');
  std::string base = slash == std::string::npos ? argument : argument.substr(slash + 1);
  if (!IsRegularFile(file) && base.find('.') == std::string::npos) {
    for (const char* extension : {".DIC", ".dic"}) {
      if (IsRegularFile(argument + extension)) {
        file = argument + extension;
        break;
      }
    }
  }
  struct stat st;
  if (stat(file.c_str(), &st) != 0) {
    error = argument + ": no such dictionary file";
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    error = argument + ": not a regular file";
    return false;
  }
  // Its directory as given (a link stays where it is), on a drive of its
  // own when its DOS path does not fit in 64 bytes.
  size_t cut = file.rfind('/');
  std::string given = cut == std::string::npos ? std::string(".") : file.substr(0, cut == 0 ? 1 : cut);
  std::string dir;
  if (char* real = realpath(given.c_str(), nullptr)) {
    dir = real;
    std::free(real);
  }
  std::string dosDir;
  std::string dosName;
  if (dir.empty() || !DosDirectoryOfHost(dir, dosDir) ||
      !DosNameOfHostEntry(dosDir, cut == std::string::npos ? file : file.substr(cut + 1), dosName)) {
    error = argument + ": the file layer cannot name it as a DOS path";
    return false;
  }
  dosPath = dosDir + dosName;
  return CheckDosPath(argument, dosPath, error);
}

}  // namespace

bool PrepareArguments(const std::vector<std::string>& hostArguments, std::vector<std::string>& arguments,
                      std::string& error) {
  arguments.clear();
  for (const std::string& host : hostArguments) {
    std::string sjis = ArgumentInSjis(host);
    if (UpperSJIS(sjis.substr(0, 3)) == "/S=") {
      arguments.push_back(sjis);
      continue;
    }
    bool hostPath = host.find('/') != std::string::npos;
    size_t dirSize = LastSeparatorEnd(sjis);
    std::string named = sjis.substr(0, dirSize) + WithDictionaryExtension(sjis.substr(dirSize));
    if (!hostPath && named.size() - dirSize <= kFileNameLimit) {
      // A bare name, or a DOS path: taken as it is.
      if (dirSize > 0 && !CheckDosPath(host, named, error)) return false;
      arguments.push_back(dirSize > 0 ? named : sjis);
      continue;
    }
    if (!hostPath && dirSize > 0) {
      return CheckDosPath(host, named, error);
    }
    // A host path, or a host name too long for DOS: found through the file
    // layer, under its DOS name.
    std::string dosPath;
    if (!HostDictionary(host, dosPath, error)) {
      if (!hostPath && error.ends_with("no such dictionary file")) {
        error = host + ": no such file, and as a DOS name it is longer than 13 bytes";
      }
      return false;
    }
    arguments.push_back(dosPath);
  }
  return true;
}

#include "platform/dos/environment.h"

#include <sys/stat.h>

#include <cstdlib>

#include "platform/dos/datadir.h"
#include "platform/dos/dosfs.h"
#include "text/text.h"

namespace {

// What the dictionary search reads of the block.
constexpr size_t kBlockLimit = 255;
// The longest directory the program keeps, with its closing "\".
constexpr size_t kDosDirectoryLimit = 64;

struct Environment {
  bool testMode = false;
  std::string testPath;
  bool built = false;
  uint64_t generation = 0;
  std::vector<uint8_t> block;
};

Environment& Env() {
  static Environment env;
  return env;
}

bool IsDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void BuildBlock(Environment& env) {
  std::string hostPath;
  if (env.testMode) {
    hostPath = env.testPath;
  } else if (const char* p = std::getenv("PATH")) {
    hostPath = p;
  }
  std::string dataDos;
  const std::string& data = DataDirectory();
  if (!data.empty() && !DosPathOfHost(data, dataDos)) dataDos.clear();

  std::vector<std::string> dirs;
  for (size_t start = 0; start <= hostPath.size();) {
    size_t colon = hostPath.find(':', start);
    if (colon == std::string::npos) colon = hostPath.size();
    std::string dir = hostPath.substr(start, colon - start);
    start = colon + 1;
    // An empty entry means the current directory on the host, the root on
    // MS-DOS: it is left out.
    std::string dos;
    if (dir.empty() || !IsDirectory(dir) || !DosPathOfHost(dir, dos)) continue;
    // Only a drive's root ("A:\\") has its closing separator already.
    if (dos.size() + (dos.size() <= 3 ? 0 : 1) > kDosDirectoryLimit) continue;
    bool seen = dos == dataDos;
    for (const std::string& d : dirs) seen = seen || d == dos;
    if (!seen) dirs.push_back(std::move(dos));
  }
  if (!dataDos.empty()) dirs.push_back(dataDos);

  auto value = [&] {
    std::string v;
    for (size_t i = 0; i < dirs.size(); ++i) {
      if (i > 0) v += ';';
      v += dirs[i];
    }
    return v;
  };
  std::string path = value();
  // "PATH=", the value, its zero byte and the closing zero byte.
  size_t keep = dataDos.empty() ? 0 : 1;
  while (dirs.size() > keep && 5 + path.size() + 2 > kBlockLimit) {
    dirs.erase(dirs.end() - (dataDos.empty() ? 1 : 2));
    path = value();
  }
  env.block.clear();
  if (!path.empty()) {
    std::string s = "PATH=" + path;
    env.block.assign(s.begin(), s.end());
  }
  env.block.push_back(0);
  env.block.push_back(0);
}

}  // namespace

const std::vector<uint8_t>& DosEnvironmentBlock() {
  Environment& env = Env();
  if (!env.built || env.generation != DosFileSystemGeneration()) {
    BuildBlock(env);
    env.built = true;
    env.generation = DosFileSystemGeneration();
  }
  return env.block;
}

void SetEnvironmentForTest(const std::string& hostPath, const std::string& dataDirectory) {
  Environment& env = Env();
  env.testMode = true;
  env.testPath = hostPath;
  env.built = false;
  SetDataDirectoryForTest(dataDirectory);
  // Drive D: depends on the data directory.
  InitDosFileSystem();
}

void ResetEnvironment() {
  Environment& env = Env();
  env.testMode = false;
  env.testPath.clear();
  env.built = false;
  ResetDataDirectory();
  InitDosFileSystem();
}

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

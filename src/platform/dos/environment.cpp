#include "environment.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string_view>

#include "dosfs.h"

#ifndef KUDEL_DATADIR
#define KUDEL_DATADIR ""
#endif

namespace {

// What the dictionary search reads of the block.
constexpr size_t kBlockLimit = 255;
// The longest directory the program keeps, with its closing "\".
constexpr size_t kDosDirectoryLimit = 64;

struct Environment {
  bool testMode = false;
  std::string testPath;
  std::string testData;
  bool dataKnown = false;
  std::string data;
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

bool IsFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool HoldsData(const std::string& dir) {
  return !dir.empty() && (IsFile(dir + "/NAGOYA.DIC") || IsFile(dir + "/KUDELJR.DOC"));
}

std::string ExecutableDirectory() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  std::string path(buf, static_cast<size_t>(n));
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash == 0 ? 1 : slash);
}

std::string FindDataDirectory() {
  const char* fromEnv = std::getenv("KUDEL_DATA_DIR");
  std::string exe = ExecutableDirectory();
  std::vector<std::string> candidates;
  if (fromEnv && *fromEnv) candidates.emplace_back(fromEnv);
  if (!exe.empty()) {
    candidates.push_back(exe + "/data");
    candidates.push_back(exe + "/../share/kudel");
  }
  candidates.emplace_back(KUDEL_DATADIR);
  for (const std::string& dir : candidates) {
    if (!HoldsData(dir)) continue;
    char* real = realpath(dir.c_str(), nullptr);
    if (!real) continue;
    std::string result = real;
    std::free(real);
    return result;
  }
  return {};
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

const std::string& DataDirectory() {
  Environment& env = Env();
  if (env.testMode) return env.testData;
  if (!env.dataKnown) {
    env.data = FindDataDirectory();
    env.dataKnown = true;
  }
  return env.data;
}

void SetEnvironmentForTest(const std::string& hostPath, const std::string& dataDirectory) {
  Environment& env = Env();
  env.testMode = true;
  env.testPath = hostPath;
  env.testData = dataDirectory;
  env.built = false;
  // Drive D: depends on the data directory.
  InitDosFileSystem();
}

void ResetEnvironment() {
  Environment& env = Env();
  env.testMode = false;
  env.testPath.clear();
  env.testData.clear();
  env.dataKnown = false;
  env.built = false;
  InitDosFileSystem();
}

/*
 * Finds the directory with the program's data files once and keeps the answer in one static
 * record. DataDirectory searches on its first call, and later calls return the stored result, even
 * an empty one, until ResetDataDirectory. A directory set for tests takes precedence and leaves
 * the stored result alone.
 */
#include "platform/dos/datadir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <vector>

#ifndef KUDEL_DATADIR
#define KUDEL_DATADIR ""
#endif

namespace {

struct DataDir {
  bool testMode = false;
  std::string testData;
  bool known = false;
  std::string found;
};

DataDir& Data() {
  static DataDir data;
  return data;
}

bool IsFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool HoldsData(const std::string& dir) {
  // Without the empty check, "" would become "/NAGOYA.DIC" and probe the host's root.
  return !dir.empty() && (IsFile(dir + "/NAGOYA.DIC") || IsFile(dir + "/KUDELJR.DOC"));
}

std::string ExecutableDirectory() {
  char buf[PATH_MAX];
  // readlink writes no closing zero, so the string is built from the returned length.
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  std::string path(buf, static_cast<size_t>(n));
  size_t slash = path.rfind('/');
  // "/opt/x/prog" gives "/opt/x"; "/prog" has its slash at 0 and gives "/", not an empty string.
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
    // Resolves the ".." of the share candidate and any links; the buffer is malloc'ed, hence the
    // free.
    char* real = realpath(dir.c_str(), nullptr);
    if (!real) continue;
    std::string result = real;
    std::free(real);
    return result;
  }
  return {};
}

}  // namespace

const std::string& DataDirectory() {
  DataDir& data = Data();
  if (data.testMode) return data.testData;
  if (!data.known) {
    data.found = FindDataDirectory();
    data.known = true;
  }
  return data.found;
}

void SetDataDirectoryForTest(const std::string& directory) {
  DataDir& data = Data();
  data.testMode = true;
  data.testData = directory;
}

void ResetDataDirectory() {
  DataDir& data = Data();
  data.testMode = false;
  data.testData.clear();
  data.known = false;
}

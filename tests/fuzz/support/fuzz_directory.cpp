/*
 * Keeps one temporary directory per process, whose path in g_dir is empty until mkdtemp succeeds;
 * entering it first sweeps leftovers, then registers the removal at exit.
 */
#include "fuzz_directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/dos/dosfs.h"

namespace {

std::string g_dir;

// An unset, empty or relative TMPDIR gives /tmp, so the paths stay valid across the chdir below.
std::string TempRoot() {
  const char* tmp = std::getenv("TMPDIR");
  return tmp && *tmp == '/' ? tmp : "/tmp";
}

void RemoveDirectoriesOfEndedRuns() {
  DIR* d = opendir(TempRoot().c_str());
  if (!d) return;
  while (struct dirent* e = readdir(d)) {
    // Only names made below: the target, the process number, "-" and six more.
    char target[32];
    int pid = 0;
    // sscanf does not count %n, and returns 2 even if the last "-" is absent; end then stays 0.
    // For "kudel-fuzz-viewer-123-" plus six characters, end is 22 and the length 28.
    int end = 0;
    if (std::sscanf(e->d_name, "kudel-fuzz-%31[a-z]-%d-%n", target, &pid, &end) != 2 || end == 0 || pid <= 0 ||
        std::strlen(e->d_name) != static_cast<size_t>(end) + 6) {
      continue;
    }
    // Signal 0 only probes: EPERM means the process lives. rmdir leaves a directory that still
    // holds files.
    if (kill(pid, 0) != 0 && errno == ESRCH) rmdir((TempRoot() + "/" + e->d_name).c_str());
  }
  closedir(d);
}

void RemoveAtExit() { LeaveFuzzDirectory(); }

}  // namespace

bool EnterFuzzDirectory(const char* target) {
  if (!g_dir.empty()) return true;
  RemoveDirectoriesOfEndedRuns();
  std::string dir = TempRoot() + "/kudel-fuzz-" + target + "-" + std::to_string(getpid()) + "-XXXXXX";
  if (!mkdtemp(dir.data())) return false;
  g_dir = dir;
  std::atexit(RemoveAtExit);
  // The DOS layer takes its current directory from the process's; the
  // process's own goes back at once.
  int back = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (back < 0) return false;
  bool entered = chdir(g_dir.c_str()) == 0;
  if (entered) InitDosFileSystem();
  bool returned = fchdir(back) == 0;
  close(back);
  return entered && returned;
}

std::string FuzzHostPath(std::string_view name) { return g_dir + "/" + std::string(name); }

void LeaveFuzzDirectory() {
  if (!g_dir.empty()) rmdir(g_dir.c_str());
}

/*
 * Points standard output at a hidden file created beside the target, then puts it back and either
 * renames the file over the target or unlinks it. BeginOutputFile and EndOutputFile work as a pair
 * on one OutputFile. The open file's name also sits in one buffer shared by the whole process,
 * which the signal handler and OpenTemporaryOutput read, so one output has to be ended before the
 * next begins. The other functions derive an output name and decide whether a progress bar may be
 * shown.
 */
#include "outfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// An empty string means that no file is open. A fixed array lets the signal handler read the name
// without touching the heap.
char g_temporary[4096] = {};

// A signal that ends the run removes the hidden file first, then ends it
// as the signal would have.
void RemoveAndEnd(int sig) {
  if (g_temporary[0]) unlink(g_temporary);
  signal(sig, SIG_DFL);
  // With the default action restored, the same signal now ends the process, at the latest when
  // this handler returns and the signal is unblocked.
  raise(sig);
}

void RemoveOnSignals() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    struct sigaction old;
    // A signal the caller ignores stays ignored.
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    signal(sig, RemoveAndEnd);
  }
}

std::string DirectoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string LastPart(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

bool BeginOutputFile(OutputFile& out, const std::string& path, mode_t mode, std::string& error) {
  RemoveOnSignals();
  out = OutputFile();
  out.path = path;
  // For docs/a.txt this gives docs/.a.txt.kudel-XXXXXX. Staying in the target's directory keeps
  // the later rename within one file system.
  std::string pattern = DirectoryOf(path) + "/." + LastPart(path) + ".kudel-XXXXXX";
  if (pattern.size() >= sizeof g_temporary) {
    error = std::strerror(ENAMETOOLONG);
    return false;
  }
  // The name is made in the place the signal handler reads, so that it is
  // there before the file is.
  std::memcpy(g_temporary, pattern.c_str(), pattern.size() + 1);
  int fd = mkstemp(g_temporary);
  if (fd < 0) {
    error = std::strerror(errno);
    g_temporary[0] = '\0';
    return false;
  }
  std::string name = g_temporary;
  // The umask can be read only by setting it, so it is put back at once.
  mode_t mask = umask(0);
  umask(mask);
  out.temporary = name;
  // mkstemp creates the file for its owner alone, and fchmod ignores the umask, so the mask is
  // applied here: 0666 under umask 022 gives 0644.
  if (fchmod(fd, mode & ~mask & 07777) != 0) {
    error = std::strerror(errno);
    close(fd);
    EndOutputFile(out, false, error);
    return false;
  }
  // Text still buffered belongs to the earlier standard output and must leave before the
  // descriptor changes.
  std::fflush(stdout);
  out.savedStdout = dup(STDOUT_FILENO);
  if (out.savedStdout < 0 || dup2(fd, STDOUT_FILENO) < 0) {
    error = std::strerror(errno);
    close(fd);
    EndOutputFile(out, false, error);
    return false;
  }
  close(fd);
  return true;
}

bool EndOutputFile(OutputFile& out, bool keep, std::string& error) {
  if (out.temporary.empty()) return !keep;
  bool ok = true;
  // EINVAL means that the descriptor does not support syncing, which is no write error.
  if (keep && fsync(STDOUT_FILENO) != 0 && errno != EINVAL) {
    error = std::strerror(errno);
    ok = false;
  }
  if (out.savedStdout >= 0) {
    // Closing the file's last descriptor reports a delayed write error.
    int fileFd = dup(STDOUT_FILENO);
    dup2(out.savedStdout, STDOUT_FILENO);
    close(out.savedStdout);
    out.savedStdout = -1;
    if (fileFd >= 0 && close(fileFd) != 0 && keep && ok) {
      error = std::strerror(errno);
      ok = false;
    }
  }
  if (keep && ok && rename(out.temporary.c_str(), out.path.c_str()) != 0) {
    error = std::strerror(errno);
    ok = false;
  }
  if (!keep || !ok) unlink(out.temporary.c_str());
  out.temporary.clear();
  // Cleared after the rename or unlink, so that a signal before this point still finds the name.
  g_temporary[0] = '\0';
  return keep && ok;
}

const char* OpenTemporaryOutput() { return g_temporary[0] ? g_temporary : nullptr; }

std::string NameWithSuffix(const std::string& name, const std::string& suffix) {
  size_t slash = name.rfind('/');
  size_t start = slash == std::string::npos ? 0 : slash + 1;
  // In a.b/c the last dot lies before the last part, so the suffix is added behind the whole name.
  size_t dot = name.rfind('.');
  // A leading dot (".profile") is no extension.
  if (dot == std::string::npos || dot <= start) return name + suffix;
  return name.substr(0, dot) + suffix;
}

bool ProgressBarWanted() {
  if (!isatty(STDERR_FILENO)) return false;
  struct stat st;
  if (fstat(STDOUT_FILENO, &st) != 0) return false;
  if (isatty(STDOUT_FILENO)) return false;
  return !S_ISFIFO(st.st_mode) && !S_ISSOCK(st.st_mode);
}

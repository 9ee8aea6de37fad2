#include "platform/dos/scratch.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

// ".KUDELJR-<pid>-<8 hex digits>.$$$": hidden, so that the file selector
// never offers it, and never a name that a user's document would have.
constexpr std::string_view kPrefix = ".KUDELJR-";
constexpr std::string_view kSuffix = ".$$$";
constexpr int kCreateTries = 16;

std::string JoinName(const std::string& dir, const std::string& name) {
  return dir.empty() || dir.back() == '/' ? dir + name : dir + "/" + name;
}

// The process id in a scratch name, or 0.
long OwnerOf(const std::string& name) {
  size_t start = kPrefix.size();
  size_t end = name.find('-', start);
  if (end == std::string::npos || end == start) return 0;
  long pid = 0;
  for (size_t i = start; i < end; ++i) {
    if (name[i] < '0' || name[i] > '9' || pid > 99999999) return 0;
    pid = pid * 10 + (name[i] - '0');
  }
  return pid;
}

bool ProcessLives(long pid) { return pid > 0 && (kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM); }

}  // namespace

bool IsScratchHostName(const std::string& name) {
  return name.size() > kPrefix.size() + kSuffix.size() && name.compare(0, kPrefix.size(), kPrefix) == 0 &&
         name.compare(name.size() - kSuffix.size(), kSuffix.size(), kSuffix) == 0;
}

void RemoveStaleScratchFiles(const std::string& dir) {
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return;
  std::vector<std::string> names;
  while (struct dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (IsScratchHostName(name)) names.push_back(std::move(name));
  }
  closedir(d);
  for (const std::string& name : names) {
    std::string path = JoinName(dir, name);
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) continue;
    struct stat st;
    struct stat now;
    // A run holds the lock from just after it created its file until the
    // file is gone or renamed into place. A file that can be locked belongs
    // to a run that ended, unless its run has only just created it (then
    // that run still lives).
    bool stale = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
                 !ProcessLives(OwnerOf(name)) && lstat(path.c_str(), &now) == 0 && now.st_dev == st.st_dev &&
                 now.st_ino == st.st_ino;
    if (stale) unlink(path.c_str());
    close(fd);
  }
}

int CreateScratchHostFile(const std::string& dir, ScratchHostFile& file) {
  file = ScratchHostFile();
  RemoveStaleScratchFiles(dir);
  static std::mt19937 random(std::random_device{}());
  static const char kHex[] = "0123456789ABCDEF";
  int error = EEXIST;
  for (int attempt = 0; attempt < kCreateTries && error == EEXIST; ++attempt) {
    std::string name(kPrefix);
    name += std::to_string(getpid());
    name += '-';
    auto bits = static_cast<uint32_t>(random());
    for (int i = 0; i < 8; ++i) name += kHex[(bits >> (28 - 4 * i)) & 15];
    name += kSuffix;
    std::string path = JoinName(dir, name);
    // Private from the start: the bits it ends with are given just before
    // it takes its place.
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd < 0) {
      error = errno;
      continue;
    }
    // Blocking: a run that removes leftovers may hold it for a moment.
    if (flock(fd, LOCK_EX) != 0) {
      error = errno;
      close(fd);
      unlink(path.c_str());
      return error;
    }
    file.path = std::move(path);
    file.fd = fd;
    return 0;
  }
  return error;
}

void DiscardScratchHostFile(ScratchHostFile& file) {
  if (!file.path.empty()) unlink(file.path.c_str());
  ReleaseScratchHostFile(file);
}

void ReleaseScratchHostFile(ScratchHostFile& file) {
  if (file.fd >= 0) close(file.fd);
  file = ScratchHostFile();
}

mode_t ConvertedFileMode(mode_t documentMode, mode_t umaskBits, const mode_t* replacedMode) {
  mode_t others = documentMode & ~umaskBits & 0066;
  if (replacedMode) others &= *replacedMode;
  return S_IRUSR | S_IWUSR | others;
}

mode_t CurrentUmask() {
  // Read once: the program never changes it, and reading it means setting it.
  static const mode_t bits = [] {
    mode_t old = umask(077);
    umask(old);
    return old;
  }();
  return bits;
}

int SetScratchHostMode(const ScratchHostFile& file, mode_t mode) {
  if (file.fd < 0) return EBADF;
  return fchmod(file.fd, mode) == 0 ? 0 : errno;
}

/*
 * Decides whether a path ends in a symbolic link that must not be followed, and opens files under
 * that rule. OpenUnlessForeignLink reports such a link as EACCES; OpenErrorText repeats the test,
 * because an ordinary permission failure gives the same number.
 */
#include "platform/dos/links.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

bool IsForeignLinkInSharedDir(const std::string& hostPath) {
  struct stat link;
  if (lstat(hostPath.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return false;
  if (link.st_uid == geteuid()) return false;
  size_t slash = hostPath.find_last_of('/');
  std::string dir = slash == std::string::npos ? std::string(".")
                    : slash == 0               ? std::string("/")
                                               : hostPath.substr(0, slash);
  struct stat parent;
  if (stat(dir.c_str(), &parent) != 0) return true;  // nothing to vouch for it
  constexpr mode_t kShared = S_ISVTX | S_IWOTH;
  // Both bits are needed: mode 1777 goes on to compare owners, 0777 does not.
  if ((parent.st_mode & kShared) != kShared) return false;
  return parent.st_uid != link.st_uid;
}

int OpenUnlessForeignLink(const std::string& hostPath, int flags) {
  if (IsForeignLinkInSharedDir(hostPath)) {
    errno = EACCES;
    return -1;
  }
  struct stat entry;
  bool link = lstat(hostPath.c_str(), &entry) == 0 && S_ISLNK(entry.st_mode);
  // Without O_NOFOLLOW, a link put there after the lstat would be followed.
  return open(hostPath.c_str(), flags | O_CLOEXEC | O_NOCTTY | (link ? 0 : O_NOFOLLOW));
}

std::string OpenErrorText(const std::string& hostPath, int error) {
  if (error == EACCES && IsForeignLinkInSharedDir(hostPath)) {
    return "another user's link in a shared directory: not followed";
  }
  return std::strerror(error);
}

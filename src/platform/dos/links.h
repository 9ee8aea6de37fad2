// Links that another user planted: in a directory that everyone may write
// and that carries the sticky bit (/tmp), a symbolic link owned by someone
// other than the user and the directory's owner is not followed, as the
// kernel's protected-symlink rule has it (fs.protected_symlinks), whether
// or not the host turns that rule on. A user (root among them) who opens
// /tmp/SHADOW.TXT planted as a link to /etc/shadow reads nothing through it.
#pragma once

#include <string>

// True when the last part of the host path is such a link.
bool IsForeignLinkInSharedDir(const std::string& hostPath);

// Opens a host file as the program opens its files: such a link is not
// followed (EACCES), and what was no link when looked at is opened only if
// it still is none. The descriptor, or -1 with errno.
int OpenUnlessForeignLink(const std::string& hostPath, int flags);
// What an error of OpenUnlessForeignLink means, for a message.
std::string OpenErrorText(const std::string& hostPath, int error);

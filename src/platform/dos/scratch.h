// The host files behind a conversion's output: each run writes into a file
// of its own, hidden and named after the process, and only a complete result
// takes the place of the earlier file, in one rename. A run keeps its file
// locked while it lives, so that the next run in the directory can tell the
// leftovers of runs that were killed and remove them.
#pragma once

#include <sys/types.h>

#include <string>

struct ScratchHostFile {
  std::string path;  // empty when there is none
  int fd = -1;       // read-write; holds the lock
};

// Creates a new file in the host directory, readable and writable by this
// user alone until SetScratchHostMode (after removing the leftovers of
// dead runs there); 0, or errno.
int CreateScratchHostFile(const std::string& dir, ScratchHostFile& file);
// Removes the file and gives up its lock.
void DiscardScratchHostFile(ScratchHostFile& file);
// Gives up the lock (after the file was renamed into place).
void ReleaseScratchHostFile(ScratchHostFile& file);
// Removes the files of runs that no longer live from the host directory.
void RemoveStaleScratchFiles(const std::string& dir);
// True when a host name is one of the names that CreateScratchHostFile gives.
bool IsScratchHostName(const std::string& name);

// The permission bits of a converted file: never more open than its
// document (documentMode, the bits of the file that was read), limited by
// the umask, and, when it replaces a regular file (replacedMode, from lstat:
// a link in its place counts as nothing to keep), no more open than that
// either. The user keeps read and write, so that the next conversion may
// replace it; no execute bits.
mode_t ConvertedFileMode(mode_t documentMode, mode_t umaskBits, const mode_t* replacedMode);
// The process's umask.
mode_t CurrentUmask();
// Gives the scratch file its final bits, before it is renamed into place;
// 0, or errno.
int SetScratchHostMode(const ScratchHostFile& file, mode_t mode);

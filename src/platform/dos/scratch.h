// The host files behind a conversion's output: each run writes into a file
// of its own, hidden and named after the process, and only a complete result
// takes the place of the earlier file, in one rename. A run keeps its file
// locked while it lives, so that the next run in the directory can tell the
// leftovers of runs that were killed and remove them.
#pragma once

#include <string>

struct ScratchHostFile {
  std::string path;  // empty when there is none
  int fd = -1;       // read-write; holds the lock
};

// Creates a new file in the host directory (after removing the leftovers of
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

// Placeholder until the DOS file layer lands: every operation fails as on a
// drive that is not ready.
#include "dosfs.h"

#include "runtime.h"

// Calls that take a path mostly fail with a drive error and calls that take a handle with a handle
// error, in keeping with an open that only ever hands out -1.
void InitDosFileSystem() {}
std::string DosCurrentDirectory() { return "A:\\"; }
int DosOpen(std::string_view, DosOpenMode, int& handle) {
  handle = -1;
  return kErrDriveNotReady;
}
int DosRead(int, void*, size_t, size_t& got) {
  got = 0;
  return kErrInvalidHandle;
}
int DosWrite(int, const void*, size_t) { return kErrInvalidHandle; }
int DosClose(int) { return kErrInvalidHandle; }
int DosFileSize(int, uint64_t& size) {
  size = 0;
  return kErrInvalidHandle;
}
int DosDelete(std::string_view) { return kErrDriveNotReady; }
int DosRename(std::string_view, std::string_view) { return kErrDriveNotReady; }
// The search is reset and ends at once, so a loop over matches runs zero times.
int DosFindFirst(std::string_view, uint8_t, DosSearch& search) {
  search = DosSearch();
  return kErrNoMoreFiles;
}
int DosFindNext(DosSearch&) { return kErrNoMoreFiles; }
// On false the output string keeps what the caller had in it.
bool HostPathOfDos(std::string_view, std::string&) { return false; }
bool DosPathOfHost(std::string_view, std::string&) { return false; }
void SetDosWriteLimit(int64_t) {}
void FailNextDosOpens(int, int) {}

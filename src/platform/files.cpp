// Placeholder until the run time's file layer lands.
#include "files.h"

#include "dosfs.h"
#include "runtime.h"

// Opening, creating and closing each put the caller's record back to its default state before
// returning an error, so nothing from earlier use survives in it.
int OpenTextForReading(TextFile& file, std::string_view) {
  file = TextFile();
  return kErrDriveNotReady;
}
int CreateTextFile(TextFile& file, std::string_view) {
  file = TextFile();
  return kErrDriveNotReady;
}
int CloseTextFile(TextFile& file) {
  file = TextFile();
  return kErrFileNotOpen;
}
// Only the sign of the handle decides: 0 counts as open, -1 as closed.
bool IsTextOpen(const TextFile& file) { return file.handle >= 0; }
bool TextAtEnd(TextFile&) { return true; }
void ReadTextLine(TextFile&, std::string& line) { line.clear(); }
int WriteTextBytes(TextFile&, std::string_view) { return kErrFileNotOpen; }
int WriteTextLine(TextFile&, std::string_view) { return kErrFileNotOpen; }
int OpenDataFileReadWrite(DataFile& file, std::string_view) {
  file = DataFile();
  return kErrDriveNotReady;
}
// The count is zeroed and the buffer left untouched.
int ReadDataBlock(DataFile&, void*, size_t, size_t& got) {
  got = 0;
  return kErrFileNotOpen;
}
int CloseDataFile(DataFile& file) {
  file = DataFile();
  return kErrFileNotOpen;
}
bool IsDataOpen(const DataFile& file) { return file.handle >= 0; }

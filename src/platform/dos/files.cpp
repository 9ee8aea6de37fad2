#include "files.h"

#include <algorithm>
#include <cstring>

#include "dosfs.h"
#include "runtime.h"

namespace {

constexpr char kCr = '\r';
constexpr char kLf = '\n';
constexpr char kCtrlZ = 0x1A;
constexpr size_t kLineLimit = 255;
// Reads start small, because the file selector opens many files only for
// their first line, and grow to large blocks for long documents.
constexpr size_t kFirstReadBlock = 4096;
constexpr size_t kReadBlock = size_t{256} << 10;
constexpr size_t kWriteBlock = size_t{256} << 10;

// Refills the buffer once everything in it is used; false at the physical
// end. A failing read ends the program, or the file when it is marked so.
bool FillText(TextFile& file) {
  if (file.atEnd) return false;
  size_t size = file.buffer.empty() ? kFirstReadBlock : std::min(file.buffer.size() * 2, kReadBlock);
  file.buffer.resize(size);
  size_t got = 0;
  if (DosRead(file.handle, file.buffer.data(), file.buffer.size(), got) != 0) {
    if (!file.endAtReadError) RuntimeError(kErrDiskRead, "reading a text file");
    file.readFailed = true;
    got = 0;
  }
  file.pos = 0;
  file.count = got;
  if (got == 0) file.atEnd = true;
  return got > 0;
}

bool CanRead(const TextFile& file) { return file.handle >= 0 && !file.writing; }

int FlushText(TextFile& file) {
  if (file.count == 0) return 0;
  int err = DosWrite(file.handle, file.buffer.data(), file.count);
  file.count = 0;
  return err;
}

}  // namespace

int OpenTextForReading(TextFile& file, std::string_view name) {
  file = TextFile();
  int handle = -1;
  if (int err = DosOpen(name, DosOpenMode::Read, handle)) return err;
  file.handle = handle;
  return 0;
}

int CreateTextFile(TextFile& file, std::string_view name) {
  file = TextFile();
  int handle = -1;
  if (int err = DosOpen(name, DosOpenMode::Create, handle)) return err;
  file.handle = handle;
  file.writing = true;
  file.buffer.resize(kWriteBlock);
  return 0;
}

void UseTextFileForWriting(TextFile& file, int handle) {
  file = TextFile();
  file.handle = handle;
  file.writing = true;
  file.buffer.resize(kWriteBlock);
}

int CloseTextFile(TextFile& file) {
  if (file.handle < 0) return kErrFileNotOpen;
  int err = file.writing ? FlushText(file) : 0;
  int closeErr = DosClose(file.handle);
  file = TextFile();
  return err ? err : closeErr;
}

bool IsTextOpen(const TextFile& file) { return file.handle >= 0; }

bool TextAtEnd(TextFile& file) {
  if (!CanRead(file)) return true;
  if (file.pos == file.count && !FillText(file)) return true;
  if (file.buffer[file.pos] == kCtrlZ) {
    file.atEnd = true;
    file.pos = file.count;
    return true;
  }
  return false;
}

void ReadTextLine(TextFile& file, std::string& line) {
  line.clear();
  if (!CanRead(file)) return;
  for (;;) {
    if (file.pos == file.count && !FillText(file)) return;
    const char* start = file.buffer.data() + file.pos;
    size_t left = file.count - file.pos;
    const void* cr = std::memchr(start, kCr, left);
    size_t span = cr ? static_cast<size_t>(static_cast<const char*>(cr) - start) : left;
    if (const void* z = std::memchr(start, kCtrlZ, span)) {
      span = static_cast<size_t>(static_cast<const char*>(z) - start);
      line.append(start, std::min(span, kLineLimit - line.size()));
      file.atEnd = true;
      file.pos = file.count;
      return;
    }
    line.append(start, std::min(span, kLineLimit - line.size()));
    file.pos += span;
    if (!cr) continue;
    ++file.pos;  // the CR
    if (file.pos == file.count && !FillText(file)) return;
    if (file.buffer[file.pos] == kLf) ++file.pos;
    return;
  }
}

int WriteTextBytes(TextFile& file, std::string_view bytes) {
  if (file.handle < 0) return kErrFileNotOpen;
  if (!file.writing) return kErrNotOpenForOutput;
  int err = 0;
  if (file.count + bytes.size() > file.buffer.size()) {
    err = FlushText(file);
    if (bytes.size() >= file.buffer.size()) {
      int direct = DosWrite(file.handle, bytes.data(), bytes.size());
      if (err || direct) file.writeFailed = true;
      return err ? err : direct;
    }
  }
  std::memcpy(file.buffer.data() + file.count, bytes.data(), bytes.size());
  file.count += bytes.size();
  if (err) file.writeFailed = true;
  return err;
}

int WriteTextLine(TextFile& file, std::string_view line) {
  int err = WriteTextBytes(file, line);
  int end = WriteTextBytes(file, "\r\n");
  return err ? err : end;
}

int OpenDataFileReadWrite(DataFile& file, std::string_view name) {
  file = DataFile();
  int handle = -1;
  if (int err = DosOpen(name, DosOpenMode::ReadWrite, handle)) return err;
  file.handle = handle;
  return 0;
}

int ReadDataBlock(DataFile& file, void* buffer, size_t count, size_t& got) {
  got = 0;
  if (file.handle < 0) return kErrFileNotOpen;
  return DosRead(file.handle, buffer, count, got) == 0 ? 0 : kErrDiskRead;
}

int CloseDataFile(DataFile& file) {
  if (file.handle < 0) return kErrFileNotOpen;
  int err = DosClose(file.handle);
  file = DataFile();
  return err;
}

bool IsDataOpen(const DataFile& file) { return file.handle >= 0; }

// The run time's text files and byte files over the DOS file services.
//
// Text files follow one convention for everything the program reads and
// writes: a line ends at CR, and an LF right after the CR belongs to the
// line end (an LF anywhere else is an ordinary byte); Ctrl-Z (1Ah) ends the
// file as its physical end does; a line is read into at most 255 bytes and
// the rest of it, up to its CR, is skipped; writing a line appends CR LF.
//
// Open and close return 0 or an MS-DOS error number and never end the
// program. A read that fails after a successful open ends the program with
// run-time error 100 (unless the file is marked endAtReadError); writes report their error to the caller, who decides.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct TextFile {
  int handle = -1;
  bool writing = false;
  std::vector<char> buffer;
  size_t pos = 0;    // next byte in buffer
  size_t count = 0;  // bytes in buffer
  bool atEnd = false;  // physical end or Ctrl-Z reached
  bool writeFailed = false;  // a write has failed since the file was opened
  // A read that fails ends the file and sets readFailed instead of ending
  // the program (for a look at a file's first lines).
  bool endAtReadError = false;
  bool readFailed = false;
};

int OpenTextForReading(TextFile& file, std::string_view name);
int CreateTextFile(TextFile& file, std::string_view name);
// A text file for writing on a handle that is open for writing (a
// conversion's scratch file, dosfs.h); closing the file closes the handle.
void UseTextFileForWriting(TextFile& file, int handle);
// Writes buffered bytes and closes; 0 or the error of the flush or close.
int CloseTextFile(TextFile& file);
bool IsTextOpen(const TextFile& file);
// Nothing left but a Ctrl-Z or the physical end.
bool TextAtEnd(TextFile& file);
// Reads the next line (at most 255 bytes kept); at the end, an empty line.
// A file that is not open for reading gives empty lines and is at its end.
void ReadTextLine(TextFile& file, std::string& line);
// Buffered writes; 0 or the error (101 disk full, ...). The bytes go to the
// disk in large blocks, so a write may report the failure of an earlier
// block (whose bytes are then lost), and CloseTextFile that of the last one.
// 103 when the file is not open, 105 when it is open for reading.
int WriteTextBytes(TextFile& file, std::string_view bytes);
int WriteTextLine(TextFile& file, std::string_view line);  // the line, then CR LF

struct DataFile {
  int handle = -1;
};
// An existing file with read-write access and records of one byte.
int OpenDataFileReadWrite(DataFile& file, std::string_view name);
// Reads up to count bytes; got is 0 at the end. Returns 0 or the error
// (100); the caller decides what a failure does.
int ReadDataBlock(DataFile& file, void* buffer, size_t count, size_t& got);
int CloseDataFile(DataFile& file);
bool IsDataOpen(const DataFile& file);

// The run time's text files and byte files over the DOS file services.
//
// Text files follow one convention for everything the program reads and
// writes: a line ends at CR LF, at CR or at a lone LF; Ctrl-Z (1Ah) ends the
// file as its physical end does; a line is read into at most 255 bytes and
// the rest of it, up to its line end, is skipped (or, for documents, read in
// parts); writing a line appends CR LF, or the line end given to the file.
//
// Encodings (textcode.h, textdetect.h): a file read as text is looked at
// whole (until its encoding is sure) when its first 64 KiB are read; a file
// in any encoding but Shift-JIS is read as its Shift-JIS form, a character
// without one as 〓 and a byte order mark at its start left out. A file
// written as text may be given another encoding: the program's Shift-JIS is
// written in it then, markers of a passage as the bytes they stand for. A
// byte file may be read as the Shift-JIS form of its encoding with a
// passage's markers.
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

#include "platform/dos/textcode.h"
#include "platform/dos/transcode.h"

struct TextFile {
  int handle = -1;
  bool writing = false;
  std::vector<char> buffer;       // Shift-JIS
  size_t pos = 0;                 // next byte in buffer
  size_t count = 0;               // bytes in buffer
  bool atEnd = false;             // physical end or Ctrl-Z reached
  bool writeFailed = false;       // a write has failed since the file was opened
  bool bytesBehindCtrlZ = false;  // a byte other than Ctrl-Z was in hand behind it
  // Reading: the file's form, known once its first bytes are read; the
  // bytes it may still read (LimitTextReading).
  bool formKnown = false;
  TextEncoding encoding = TextEncoding::ShiftJis;
  LineEnd lineEnd = LineEnd::CrLf;
  uint64_t readLeft = UINT64_MAX;
  std::vector<char> raw;  // UTF-8 (or the other encoding) as read
  Utf8Decoder decoder;
  std::string decoded;
  bool document = false;  // an encoding forced for documents holds (ReadAsDocument)
  Transcoder transcoder;  // EUC-JP, ISO-2022-JP, UTF-16 to UTF-8 and back
  std::string transcoded;
  // Writing in UTF-8.
  Utf8Encoder encoder;
  Utf8Passage* passage = nullptr;
  std::string encoded;
  // A read that fails ends the file and sets readFailed instead of ending
  // the program (for a look at a file's first lines).
  bool endAtReadError = false;
  bool readFailed = false;
  // Reading may be given up: once a megabyte or more has been read since it
  // was last asked, giveUp is asked before the next block (ESC typed during
  // a long load); true ends the file there and sets gaveUp.
  bool (*giveUp)() = nullptr;
  bool gaveUp = false;
  uint64_t readSinceAsked = 0;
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
// The file is a document: an encoding the user forced for documents holds
// for it instead of the rule. Called right after the open.
void ReadAsDocument(TextFile& file);
// Reads the next line (at most 255 bytes kept); at the end, an empty line.
// A file that is not open for reading gives empty lines and is at its end.
void ReadTextLine(TextFile& file, std::string& line);
// Reads the next part of a line into part: at most limit bytes (limit > 0).
// True when the line ends with them (its line end taken, or the file's
// end); false when more of the same line follows.
bool ReadTextLinePart(TextFile& file, std::string& part, size_t limit);
// The file reads no more than its first bytes bytes (the encoding is then
// decided on them alone). Called right after the open.
void LimitTextReading(TextFile& file, uint64_t bytes);
// The reading stopped at a Ctrl-Z, and bytes other than Ctrl-Z were in
// hand behind it.
bool TextHasBytesBehindCtrlZ(const TextFile& file);
// The encoding and line end of an open file read as text (its first bytes
// are read for them).
TextEncoding TextFileEncoding(TextFile& file);
LineEnd TextFileLineEnd(TextFile& file);
// The form of the named file (it is read until its encoding is sure); the
// error of the open or the read (nothing ends the program) when it cannot be
// read.
int ProbeTextForm(std::string_view name, TextEncoding& encoding, LineEnd& lineEnd);
// A file open for writing: what is written from now on is encoded (UTF-8:
// with the passage's markers restored, passage may be null), and lines end
// with lineEnd.
void SetTextOutputForm(TextFile& file, TextEncoding encoding, LineEnd lineEnd, Utf8Passage* passage);
// The line end that WriteTextLine appends.
std::string_view TextLineEnd(const TextFile& file);
// Buffered writes; 0 or the error (101 disk full, ...). The bytes go to the
// disk in large blocks, so a write may report the failure of an earlier
// block (whose bytes are then lost), and CloseTextFile that of the last one.
// 103 when the file is not open, 105 when it is open for reading.
int WriteTextBytes(TextFile& file, std::string_view bytes);
int WriteTextLine(TextFile& file, std::string_view line);  // the line, then its line end
// The same for bytes that are in the file's encoding already (a conversion
// that encodes its own output): written as they are.
int WriteTextEncoded(TextFile& file, std::string_view bytes);

struct DataFile {
  int handle = -1;
  // Read as the Shift-JIS form of UTF-8 (DecodeUtf8Data, ReadDataAs).
  bool utf8 = false;
  Transcoder transcoder;
  std::string transcoded;
  Utf8Passage* passage = nullptr;
  Utf8Decoder decoder;
  std::vector<char> raw;
  std::string ready;
  size_t readyAt = 0;
  bool ended = false;
};
// An existing file with read-write access and records of one byte.
int OpenDataFileReadWrite(DataFile& file, std::string_view name);
// Reads up to count bytes; got is 0 at the end. Returns 0 or the error
// (100); the caller decides what a failure does.
int ReadDataBlock(DataFile& file, void* buffer, size_t count, size_t& got);
int CloseDataFile(DataFile& file);
// From now on the open file is read as the Shift-JIS form of UTF-8, each
// character without one as the passage's marker (textcode.h), or as 〓
// without a passage.
void DecodeUtf8Data(DataFile& file, Utf8Passage* passage);
// The same for a file in any encoding (Shift-JIS: read as it is); with a
// passage, its bytes that are no character are kept too.
void ReadDataAs(DataFile& file, TextEncoding encoding, Utf8Passage* passage);
bool IsDataOpen(const DataFile& file);

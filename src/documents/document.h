// The loaded document: a chain of screen lines in the heap arena, and the
// viewer's pieces that work on it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/dos/files.h"

// One screen line of at most 80 bytes. The text is kept compactly: its
// length, then only the bytes used, in the same block of the arena.
struct LineRecord {
  LineRecord* Prev;  // the first record links to itself
  LineRecord* Next;  // the last record links to itself
  uint8_t Length;
  uint8_t Continues;  // 1: the record goes on with the text line of the record before it
  // Length bytes of text follow.
};

constexpr size_t kScreenLineLimit = 80;
constexpr int kPageRows = 22;
constexpr std::string_view kEndMarker = "[EOF]";

inline const char* RecordBytes(const LineRecord* record) {
  return reinterpret_cast<const char*>(record) + offsetof(LineRecord, Continues) + 1;
}
inline std::string_view RecordText(const LineRecord* record) { return {RecordBytes(record), record->Length}; }

// Bytes a record of the given text length takes in the arena.
constexpr size_t RecordSize(size_t length) { return (offsetof(LineRecord, Continues) + 1 + length + 7) & ~size_t{7}; }
constexpr size_t kLargestRecord = RecordSize(kScreenLineLimit);
// The loader stores a line only while the arena has room for 27 more records
// of the largest size: the line's screen lines and the page that ends the
// document.
constexpr size_t kLoadMargin = 27 * kLargestRecord;

// The viewer's document: its chain of screen lines.
struct ViewerState {
  LineRecord* FirstLine = nullptr;
  LineRecord* LastLine = nullptr;
  // The record of the end marker (the first of the 22 that end the chain).
  LineRecord* EndMarkerLine = nullptr;
  // The text lines stored in the chain (fewer than the file's when memory ran
  // short).
  int32_t StoredLineCount = 0;
  // No document has been loaded yet, so there is nothing to discard.
  bool FirstLoad = true;
};
extern ViewerState Viewer;
// No document, as before the first load (the arena is the caller's to
// give back: the records were cut from it).
void ResetViewerState();

// The fields by their own names, as the program reads and writes them.
inline LineRecord*& FirstLine = Viewer.FirstLine;
inline LineRecord*& LastLine = Viewer.LastLine;
inline LineRecord*& EndMarkerLine = Viewer.EndMarkerLine;
inline int32_t& StoredLineCount = Viewer.StoredLineCount;
inline bool& FirstLoad = Viewer.FirstLoad;

// Reads the open file into the chain (FirstLine to LastLine, then the page
// of the end marker and 21 empty lines); returns the text lines read, those
// skipped for lack of memory included.
int32_t LoadDocument(TextFile& file);
// Shows the page that starts at position on rows 2 to 23 and moves position
// on to the record after the page; true when the document ended on the page
// (position is then LastLine).
bool ShowPage(LineRecord*& position);
// The length of the first screen line of a text line: at most 80 bytes, and
// never cutting a two-byte character or leaving a lead byte on column 80.
size_t ScreenLineLength(std::string_view text);

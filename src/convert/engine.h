// The conversion engine: copies a Shift-JIS document and writes the
// replacement of the dictionary's first matching entry wherever a key
// occurs.
//
// At every byte that starts a character, the entry whose key matches the
// text's next bytes is looked for in the order of EntryList, so the longest
// key wins and of equal keys the later line. Control bytes of the text are
// never compared: inside a match they are skipped and written before the
// replacement. Where no key matches, the byte is copied and the search goes
// on at the next byte. The end of the input is a mismatch of every key that
// would go on past it, so a shorter key held before the end still matches,
// and where none does the bytes after the first are looked at again.
//
// The engine finds the first matching entry directly, with a trie over the
// keys built from EntryList, and reads and writes in blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/dos/files.h"

// Bytes of the document. read fills up to capacity bytes and sets got (0 at
// the end of the input); it returns false on a read error.
struct ConvertSource {
  bool (*read)(void* context, char* buffer, size_t capacity, size_t& got) = nullptr;
  void* context = nullptr;
};

// Where the converted bytes go. write takes every byte or does not return.
struct ConvertSink {
  void (*write)(void* context, const char* bytes, size_t count) = nullptr;
  void* context = nullptr;
};

struct ConvertHooks {
  // The number of line ends taken from the input so far (CRs, and LFs that
  // follow no CR; each counted when it is first taken): called when it has
  // changed, before the keyboard is next looked at for a key and at the
  // end, so that whoever looks then sees the count of every line end taken
  // before.
  void (*lineRead)(void* context, int32_t lineCount) = nullptr;
  void* context = nullptr;
  // Read the keyboard (PollKey) before every byte dealt with at the top
  // level, and stop at ESC.
  bool pollKeyboard = false;
  // The line end of the closing lines after ESC (the document's own).
  LineEnd stopLineEnd = LineEnd::CrLf;
};

enum class ConvertResult {
  Complete,   // the input is exhausted
  Stopped,    // ESC: the two closing lines are written
  ReadError,  // the input could not be read; what was converted is written
};

// Converts the whole source into the sink with the dictionary in EntryList
// (BuildIndex done). Every byte is in the sink when it returns. A large
// input is converted on several threads (parallel.h); the bytes are the
// same.
ConvertResult ConvertStream(const ConvertSource& source, const ConvertSink& sink, const ConvertHooks& hooks);
// The buffers of one conversion, kept for the next (without them each
// conversion takes and gives back its own).
struct ConvertScratch {
  std::vector<uint8_t> input;
  std::vector<char> output;
};
// The same on this thread alone, a byte at a time at the top level.
ConvertResult ConvertStreamSerial(const ConvertSource& source, const ConvertSink& sink, const ConvertHooks& hooks,
                                  ConvertScratch* scratch = nullptr);
// What a conversion stopped with ESC ends with: a blank, a line end, the
// line "#ERROR9:変換処理中止" and a line end (CR LF, or the LF of a document
// whose lines end in LF).
std::string_view StopLines(LineEnd lineEnd = LineEnd::CrLf);

// The trie that ConvertStream uses, built from EntryList when it is first
// needed after a load; ReleaseMatchIndex gives its memory back.
void BuildMatchIndex();
void ReleaseMatchIndex();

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
// The engine's parts: the match index of a dictionary (index.h), the
// prefilter that passes over the bytes where no key can begin
// (prefilter.h), the walk that finds the longest key at a byte (walk.h),
// and the scan that drives them over the input, counts its lines and looks
// at the keyboard through the hooks (scan.h). A large input is cut into
// pieces converted on several threads (parallel.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

#include "convert/dictionary.h"
#include "platform/dos/files.h"

struct MatchIndex;

// An allocator whose new elements are left as the memory came: a block of
// the engine is written before it is read, so clearing it would only touch
// its pages (64 page faults for each 256 KiB block of a small run).
template <typename T>
struct UnclearedAllocator {
  using value_type = T;
  UnclearedAllocator() = default;
  template <typename U>
  UnclearedAllocator(const UnclearedAllocator<U>&) {}
  T* allocate(size_t n) { return std::allocator<T>().allocate(n); }
  void deallocate(T* p, size_t n) { std::allocator<T>().deallocate(p, n); }
  template <typename U>
  void construct(U* p) {
    ::new (static_cast<void*>(p)) U;
  }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
  friend bool operator==(const UnclearedAllocator&, const UnclearedAllocator&) { return true; }
};

// A block of bytes whose growth does not clear what it adds.
template <typename T>
using UnclearedBlock = std::vector<T, UnclearedAllocator<T>>;

// Bytes of the document. read fills up to capacity bytes and sets got (0 at
// the end of the input); it returns false on a read error.
struct ConvertSource {
  bool (*read)(void* context, char* buffer, size_t capacity, size_t& got) = nullptr;
  void* context = nullptr;
  // Reads never wait (a file, not a pipe or a terminal): the first block
  // may be filled before the conversion starts, and a document that fits
  // in it converts with the index of only the keys it may hold.
  bool neverWaits = false;
};

// Where the converted bytes go. write takes every byte or does not return.
struct ConvertSink {
  void (*write)(void* context, const char* bytes, size_t count) = nullptr;
  void* context = nullptr;
};

// The keyboard of the program's own run, as the caller gives it.
struct ConvertKeyboard {
  // A waiting key's byte, or 0; never waits.
  uint8_t (*poll)() = nullptr;
  // Takes n polls at once where none of them would look at the keys (each
  // would only give 0); false, with nothing done, where one might.
  bool (*skipQuiet)(int n) = nullptr;
  // Whether the next poll looks at the keys (and with them the screen may
  // be drawn or read).
  bool (*nextLooks)() = nullptr;
  // Makes the next poll look at the keys.
  void (*lookSoon)() = nullptr;
};

struct ConvertHooks {
  // Called before a stretch of work in which the keyboard is not looked at
  // (a round of the parallel run): the caller brings the screen up to date
  // (the progress note) if it wants to. None: nothing is called.
  void (*beforeQuietWork)() = nullptr;
  // The number of line ends taken from the input so far (CRs, and LFs that
  // follow no CR; each counted when it is first taken): called when it has
  // changed, before the keyboard is next looked at for a key and at the
  // end, so that whoever looks then sees the count of every line end taken
  // before.
  void (*lineRead)(void* context, int32_t lineCount) = nullptr;
  void* context = nullptr;
  // Polled before every byte dealt with at the top level; ESC stops. None:
  // the keyboard is not looked at.
  const ConvertKeyboard* keyboard = nullptr;
  // The line end of the closing lines after ESC (the document's own).
  LineEnd stopLineEnd = LineEnd::CrLf;
  // Each replacement made: the key's first byte and the byte behind its
  // last one in the input (control bytes inside included), and its entry.
  void (*fired)(void* context, uint64_t at, uint64_t end, const DictionaryEntry* entry) = nullptr;
  void* firedContext = nullptr;
};

enum class ConvertResult {
  Complete,   // the input is exhausted
  Stopped,    // ESC: the two closing lines are written
  ReadError,  // the input could not be read; what was converted is written
};

// The buffers of one conversion, kept for the next (without them each
// conversion takes and gives back its own).
struct ConvertScratch {
  UnclearedBlock<uint8_t> input;
  UnclearedBlock<char> output;
  // The output block grows to hold the whole conversion, which the sink
  // gets in one write at the end, from the output block itself: a caller
  // that keeps the block (swapping its own in and out) has the bytes where
  // they were written, without a copy.
  bool growOutput = false;
  // The output block's size where it does not grow (0: the engine's own);
  // a small one stays in the closest cache for a sink that reads it at once.
  size_t outputBlock = 0;
};

// Converts the whole source into the sink with the index, on this thread, a
// byte at a time at the top level. Every byte is in the sink when it
// returns.
ConvertResult ConvertStreamSerial(const MatchIndex& index, const ConvertSource& source, const ConvertSink& sink,
                                  const ConvertHooks& hooks, ConvertScratch* scratch = nullptr);
// The same with the index of the dictionary in EntryList (DictionaryIndex).
ConvertResult ConvertStreamSerial(const ConvertSource& source, const ConvertSink& sink, const ConvertHooks& hooks,
                                  ConvertScratch* scratch = nullptr);
// A whole input that is in memory, converted where it lies (no copy into
// the engine's buffers).
ConvertResult ConvertBytes(const MatchIndex& index, const uint8_t* bytes, size_t size, const ConvertSink& sink,
                           ConvertScratch* scratch = nullptr, const ConvertHooks& hooks = ConvertHooks{});

// What a conversion stopped with ESC ends with: a blank, a line end, the
// line "#ERROR9:変換処理中止" and a line end (CR LF, or the LF of a document
// whose lines end in LF).
std::string_view StopLines(LineEnd lineEnd = LineEnd::CrLf);

// The index of the dictionary in EntryList, built when it is first asked
// for after a load (and on the thread that asks: call it before the threads
// that read it start); ReleaseDictionaryIndex gives its memory back.
const MatchIndex& DictionaryIndex();
void ReleaseDictionaryIndex();
// Whether DictionaryIndex is made for the dictionary now loaded.
bool DictionaryIndexBuilt();

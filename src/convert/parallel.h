// Conversion of a document on several threads.
//
// The document is cut into pieces at points where every conversion, whatever
// came before, stands at the top level with no character half dealt with
// and has read nothing beyond: the point p follows two adjacent bytes that
// are no control bytes, that stand next to each other in no key, and the
// second of which is no lead byte and begins no key. A match attempt that
// reaches the second byte has matched the first one and fails on it; none
// can begin at it; so nothing before p reads past it, and the top level
// comes to p itself. Each piece is then converted alone, and the pieces'
// outputs, put together in order, are the bytes of one conversion of the
// whole input. A UTF-8 document is cut where its Shift-JIS form may be cut,
// behind two whole characters, and each piece is decoded, converted and
// encoded again on its thread (utf8codec.h).
//
// The pieces (256 KiB, smaller at first so that output starts at once)
// go through a queue to the threads, each into buffers of its own that are
// kept from one conversion to the next, and their outputs are written in
// order as they are done. A small document is converted on the calling
// thread alone; so is the rest of one that goes on too long without a point
// to cut at. Under an address-space limit the conversion takes as many
// threads as there is room for, down to none.
//
// With the keyboard polled (the program's own run), the countdown moves on
// after each piece and the keyboard is looked at between pieces; ESC stops
// at the beginning of a piece, which is where a conversion one byte at a
// time could have stopped too. On one thread the keyboard is polled at
// every byte, as the engine does.
#pragma once

#include <sys/uio.h>

#include <cstddef>
#include <cstdint>

#include "convert/engine.h"
#include "convert/utf8codec.h"

// Converts the whole source into the sink with the dictionary in EntryList.
// Every byte is in the sink when it returns. A large input is converted on
// several threads; the bytes are the same as those of ConvertStreamSerial.
ConvertResult ConvertStream(const ConvertSource& source, const ConvertSink& sink, const ConvertHooks& hooks);

// Where the pieces may be cut, for the dictionary in EntryList; built with
// the engine's index and given back with it.
void BuildCutTable();
// True when the input may be cut in front of data[p] (2 <= p <= size).
bool MayCutAt(const uint8_t* data, size_t p);

// Writes several blocks at once, in order (writev); the context is the
// sink's.
using WriteParts = void (*)(void* context, const iovec* parts, int count);

// Converts the document's bytes as read from source into sink: Shift-JIS
// when utf8 is null, else UTF-8 in and out. The sink gets every byte, in the
// document's encoding; writeParts, when given, takes the place of the
// sink's write for several pieces at once.
ConvertResult ConvertDocument(const ConvertSource& source, const ConvertSink& sink, const ConvertHooks& hooks,
                              const Utf8Form* utf8, WriteParts writeParts = nullptr);

// A document that is a regular file: read by the threads themselves, each
// at its piece's place (pread), size bytes from offset on. taken, when
// given, hears how many of them have been taken (converted and written, or
// read by the calling thread).
struct DocumentFile {
  int fd = -1;
  uint64_t offset = 0;
  uint64_t size = 0;
  void (*taken)(void* context, uint64_t bytes) = nullptr;
  void* context = nullptr;
};
ConvertResult ConvertDocumentFile(const DocumentFile& file, const ConvertSink& sink, const ConvertHooks& hooks,
                                  const Utf8Form* utf8, WriteParts writeParts = nullptr);

// Tests: the number of threads (1: always one thread; 0: as many as the
// machine has, at most 8, or KUDEL_THREADS), the size of a piece (0: the
// default) and the size from which a document is cut at all.
void SetParallelConversion(unsigned threads, size_t pieceBytes, size_t minimumBytes);
void ResetParallelConversion();
// Tests: the address space the conversion takes as left (0: what the
// limit of the process leaves), and the threads the last conversion ran on
// (0: the calling thread alone).
void SetConversionAddressSpace(size_t bytes);
unsigned LastConversionThreads();

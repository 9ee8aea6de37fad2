// The scan: drives the prefilter and the walk over the whole input, copies
// what no key matches, writes the replacements, counts the line ends and
// looks at the keyboard through the hooks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "convert/engine.h"
#include "convert/index.h"

// The converted bytes on their way to the sink. A growing buffer holds the
// whole output, which goes to the sink once, at the end.
struct OutputBuffer {
  UnclearedBlock<char> data;
  size_t used = 0;
  const ConvertSink* sink = nullptr;
  bool grows = false;
};

// The document's bytes: bytes[0, end) holds the input from byte number base
// on, in storage, or (a whole input given at once, atEnd from the start)
// where the caller keeps it.
struct InputBuffer {
  UnclearedBlock<uint8_t> storage;
  const uint8_t* bytes = nullptr;
  size_t end = 0;
  uint64_t base = 0;
  bool atEnd = false;
  bool failed = false;
  const ConvertSource* source = nullptr;
  uint8_t before = 0;  // the byte before bytes[0]
};

constexpr size_t kInputBlock = size_t{1} << 18;
constexpr size_t kOutputBlock = size_t{1} << 18;

// Reads the input's first bytes into an empty buffer (none at its end).
void ReadFirstBytes(InputBuffer& in);

// Converts the input from its beginning to its end (or ESC, or a read
// error) into the output, which is flushed to its sink.
ConvertResult ScanInput(const MatchIndex& index, InputBuffer& in, OutputBuffer& out, const ConvertHooks& hooks);

// The UTF-8 form of a conversion: a UTF-8 document is converted as its
// Shift-JIS form and written back in UTF-8 (textcode.h has the rule), block
// by block, with tables made when the program is built and the bytes
// written straight into the caller's buffers.
//
// The bytes are the same as those of DecodeUtf8Piece and EncodeUtf8Piece:
// a character without a Shift-JIS form, and a byte that is not part of a
// well-formed sequence, becomes the marker byte (its original bytes kept in
// Utf8Marks until the marker is written back) or, without a marker, 〓.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The original bytes of the markers on their way, in order.
struct Utf8Marks {
  std::vector<uint8_t> bytes;
  std::vector<uint8_t> lengths;
  size_t nextByte = 0;  // of the first marker not yet written back
  size_t next = 0;
};
void ClearUtf8Marks(Utf8Marks& marks);

struct Utf8Form {
  bool marked = false;  // false: 〓 for what has no Shift-JIS form
  uint8_t marker = 0xFF;
};

// Decodes in[0, size) into out, which has room for 2 * size bytes; returns
// the bytes written. Without finish, a sequence that the bytes after size
// could complete is left: consumed says how far the input was taken.
size_t DecodeUtf8Block(const Utf8Form& form, const uint8_t* in, size_t size, bool finish, uint8_t* out,
                       Utf8Marks& marks, size_t& consumed);

// The encoder's state between blocks: a lead byte whose trail is to come.
struct SjisEncodeState {
  bool leadPending = false;
  uint8_t lead = 0;
};
// The room that EncodeSjisBlock needs for size bytes.
constexpr size_t EncodedRoom(size_t size) { return 4 * size + 4; }
// Encodes in[0, size) into out (room: EncodedRoom(size)); returns the bytes
// written. With finish, a lead byte left at the end becomes U+FFFD.
size_t EncodeSjisBlock(const Utf8Form& form, const uint8_t* in, size_t size, bool finish, SjisEncodeState& state,
                       Utf8Marks& marks, uint8_t* out);

// The code that decodes and encodes: the baseline, which every x86-64
// processor runs, or one of AVX-512 (VBMI2, with BMI2) for the common text,
// chosen for the processor before main runs. The environment variable
// KUDEL_SIMD=baseline keeps the baseline. Both give the same bytes.
enum class Utf8Coder : uint8_t { Baseline, Avx512 };
Utf8Coder ChosenUtf8Coder();
// Uses coder from now on (for tests and benchmarks, with no conversion
// running); false, and nothing changed, where the processor cannot run it.
bool ChooseUtf8Coder(Utf8Coder coder);
// Back to the choice made for the processor.
void ResetUtf8Coder();

// The tables that the AVX-512 code reads (utf8codec.cpp holds them).
struct Utf8Tables {
  const uint8_t* ucsBlock;  // 256 block numbers
  const uint16_t* ucsSjis;  // the blocks, 256 codes each
  const uint16_t* rowUcs;   // the lead bytes' rows and the single bytes' row, 256 code points each
  unsigned singleRow;
};
// The AVX-512 code (utf8codec_avx512.cpp): decodes or encodes from in[0]
// (which begins a character) as far as it can take the text, writes the
// bytes at out (room for 64 bytes more than the text needs) and moves out
// on; returns the bytes taken, where a character begins.
size_t DecodeUtf8Avx512(const Utf8Tables& tables, bool marked, const uint8_t* in, size_t size, uint8_t*& out);
size_t EncodeSjisAvx512(const Utf8Tables& tables, const uint8_t* in, size_t size, uint8_t*& out);

// Where the Shift-JIS form of a UTF-8 text may be cut (the bytes before
// in[p] and from it convert alone): p stands behind two whole characters
// that have Shift-JIS forms, and the last two bytes of those forms are
// first and second. False where that cannot be said.
bool Utf8PairBefore(const uint8_t* in, size_t p, uint8_t& first, uint8_t& second);

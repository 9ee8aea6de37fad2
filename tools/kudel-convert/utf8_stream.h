// UTF-8 documents for the Shift-JIS engine: the document is turned into
// Shift-JIS on its way in and the result back into UTF-8 on its way out.
//
// A character that has no Shift-JIS form (or whose Shift-JIS form would not
// come back as the same character), and every byte that is not part of a
// well-formed UTF-8 sequence, goes through the engine as one marker byte
// that no dictionary entry contains and that is never part of a two-byte
// character; on the way out each marker is replaced by the original bytes
// it stands for, in order. Such characters therefore come out unchanged and
// in place, and no key matches across them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "engine.h"

// A marker byte (FDh, FEh or FFh) that no key or replacement of the loaded
// dictionary contains; false when the dictionary uses all three.
bool ChooseUtf8Marker(uint8_t& marker);

struct Utf8Passage {
  uint8_t marker = 0xFF;
  std::deque<std::string> held;  // the original bytes of each marker on its way
};

// Turns UTF-8 into Shift-JIS. Bytes of an unfinished sequence at the end of
// a piece wait for the next piece; finish says that no more follows.
struct Utf8Decoder {
  std::string pending;
};
void DecodeUtf8Piece(Utf8Decoder& decoder, Utf8Passage& passage, std::string_view utf8, bool finish, std::string& sjis);

// Turns the engine's Shift-JIS back into UTF-8. A lead byte at the end of a
// piece waits for the next; a byte pair or byte that is no CP932 character
// becomes U+FFFD.
struct Utf8Encoder {
  bool leadPending = false;
  uint8_t lead = 0;
};
void EncodeUtf8Piece(Utf8Encoder& encoder, Utf8Passage& passage, std::string_view sjis, bool finish, std::string& utf8);

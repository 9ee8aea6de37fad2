// EUC-JP, ISO-2022-JP and UTF-16 text, read as UTF-8 and written back from
// it, through iconv: a layer around the UTF-8 reading and writing of text
// files (textcode.h), so that everything above it sees UTF-8.
//
// Reading: the file's characters become UTF-8 (EUC-JP in Microsoft's form,
// as CP932 has it; in ISO-2022-JP the JIS forms of ～ ∥ － ￠ ￡ ￢ become the
// CP932 ones; a character that EUC-JP has at two codes, as NEC's row 13 and
// IBM's forms behind 8Fh have, reads the same from both and is written back
// at the code of the form CP932 writes). A byte that is no character of the
// encoding passes as FFh (which no UTF-8 text holds) and itself: bytes that
// are not UTF-8 (or an ASCII control byte), carried through a conversion
// unchanged and written back as the one byte; a file that is only read shows
// it as 〓 (keepStray off). In UTF-16 a unit that is no character (a lone
// surrogate, an odd last byte) becomes U+FFFD.
//
// Writing: UTF-8 goes back into the encoding; FFh and the byte after it go
// out as that byte alone. A character that the encoding lacks (one that a
// dictionary brings in) is written in its JIS or CP932 form where it has one,
// else as 〓. UTF-16 gets its byte order mark back at the start.
#pragma once

#include <iconv.h>

#include <memory>
#include <string>
#include <string_view>

#include "platform/dos/textdetect.h"

// Marks the byte after it as one that is no character of the file's encoding.
constexpr char kStrayByteMark = '\xFF';

struct IconvCloser {
  void operator()(void* cd) const;
};

struct Transcoder {
  std::unique_ptr<void, IconvCloser> cd;
  std::unique_ptr<void, IconvCloser> fallback;  // writing: UTF-8 into the encoding, for 〓
  TextEncoding encoding = TextEncoding::ShiftJis;
  bool toUtf8 = true;
  bool keepStray = true;    // reading: stray bytes kept (for a conversion), else 〓
  bool started = false;     // the byte order mark is behind
  std::string pending;      // bytes of an unfinished character
  uint64_t unwritable = 0;  // characters written as 〓
};

// Sets up the transcoder between the encoding (one of EUC-JP, ISO-2022-JP,
// UTF-16) and UTF-8; false when iconv has no such conversion.
bool OpenTranscoder(Transcoder& transcoder, TextEncoding encoding, bool toUtf8);
bool IsTranscoding(const Transcoder& transcoder);
// Appends the transcoded form of the piece to out; the bytes of a character
// cut off at its end wait for the next piece, unless finish says no more
// follows (and an ISO-2022-JP text is brought back to ASCII).
void TranscodePiece(Transcoder& transcoder, std::string_view piece, bool finish, std::string& out);
// UTF-8 of a whole text in the encoding, stray bytes as 〓.
std::string Utf8OfText(TextEncoding encoding, std::string_view bytes);

// The encodings and line ends of the host's text files.
//
// The program works in Shift-JIS; the users of the host write UTF-8 with LF
// line ends, and keep older files in Shift-JIS, EUC-JP, ISO-2022-JP or
// UTF-16. Which encoding a file is in is decided by one rule (textdetect.h).
// Every encoding but Shift-JIS is read as UTF-8 (EUC-JP, ISO-2022-JP and
// UTF-16 turned into it by transcode.h) and then as the Shift-JIS form of
// that UTF-8.
//
// A UTF-8 file is read as its Shift-JIS form. A character that has no
// Shift-JIS form (or none that comes back as the same character), and a byte
// that is not part of a well-formed sequence, is either shown as 〓 (81ACh),
// in the files that are only read, or carried through a conversion as one
// marker byte (FDh, FEh or FFh: no Shift-JIS character holds them, and the
// conversion chooses one that no dictionary entry contains) whose original
// bytes come back in its place when the result is written in UTF-8.
//
// Line ends: a line ends at CR LF, at CR and at a lone LF. A file's own line
// end (DetectLineEnd) is that of its first line: LF when its first line end
// is a lone LF, CR LF when it is CR or CR LF; a file with no line end in its
// first 64 KiB has CR LF when it is Shift-JIS and LF otherwise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "platform/dos/textdetect.h"

enum class LineEnd : uint8_t { CrLf, Lf };

// How much of a file the line end is looked for in, and the first block
// read of a text file.
constexpr size_t kDetectBytes = size_t{64} << 10;

// prefix: the first bytes of the file (of the encoding given; at most
// kDetectBytes are looked at).
LineEnd DetectLineEnd(std::string_view prefix, TextEncoding encoding);
// 3 when bytes begin with the UTF-8 byte order mark, else 0.
size_t Utf8BomLength(std::string_view bytes);
// The Shift-JIS form of a whole text file, as a text file is read: in the
// encoding the rule finds, turned into Shift-JIS (its byte order mark left
// out, 〓 for what has no Shift-JIS form); Shift-JIS as it is.
std::string ShiftJisTextOf(std::string_view fileBytes);
// "\r\n" or "\n".
std::string_view LineEndBytes(LineEnd end);

// The Shift-JIS form of the character that stands in for one that has none.
constexpr std::string_view kNoShiftJisMark = "\x81\xAC";  // 〓

// What passes through a conversion in place of the characters without a
// Shift-JIS form: the marker byte, and the original bytes of each marker on
// its way, in order.
struct Utf8Passage {
  uint8_t marker = 0xFF;
  std::deque<std::string> held;
};

// Turns UTF-8 into Shift-JIS. Bytes of an unfinished sequence at the end of
// a piece wait for the next piece; finish says that no more follows. With a
// passage, a character without a Shift-JIS form becomes its marker; without
// one, it becomes 〓.
struct Utf8Decoder {
  std::string pending;
};
void DecodeUtf8Piece(Utf8Decoder& decoder, Utf8Passage* passage, std::string_view utf8, bool finish, std::string& sjis);

// Turns Shift-JIS back into UTF-8, each marker into the bytes it stands
// for. A lead byte at the end of a piece waits for the next; a byte pair or
// byte that is no CP932 character becomes U+FFFD.
struct Utf8Encoder {
  bool leadPending = false;
  uint8_t lead = 0;
};
void EncodeUtf8Piece(Utf8Encoder& encoder, Utf8Passage* passage, std::string_view sjis, bool finish, std::string& utf8);

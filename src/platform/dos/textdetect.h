// Which encoding a host text file is in: the one rule for every file the
// program and its tools read as text.
//
//   1. A byte order mark decides: EF BB BF is UTF-8, FF FE UTF-16 (little
//      endian), FE FF UTF-16 (big endian).
//   2. Otherwise every byte of the file up to its first Ctrl-Z (which ends a
//      text file) is looked at, and counted in each encoding: the characters
//      of two or more bytes that are well formed in it, and the stray bytes
//      (those that belong to no such character).
//      - Only 7-bit bytes, with a JIS escape (ESC $ @ or ESC $ B): ISO-2022-JP.
//      - UTF-8 when it holds at least one well-formed multi-byte character and
//        at least 8 of them for every stray byte (so a UTF-8 file with a stray
//        byte or a few is still UTF-8; Shift-JIS and EUC-JP text, read as
//        UTF-8, has more stray bytes than characters).
//      - EUC-JP when the same holds for it in EUC-JP, and it reads worse as
//        Shift-JIS: more stray bytes there, or more half-width katakana than
//        two-byte characters (which EUC-JP text becomes in Shift-JIS).
//      - Otherwise Shift-JIS; pure ASCII reads the same either way.
//   A character cut off by the end of the bytes seen, when the file goes on
//   behind them, counts neither way.
//
// The user may force an encoding for documents (KUDEL_ENCODING, --encoding):
// it holds instead of the rule for every document, not for the dictionary or
// the help document.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

enum class TextEncoding : uint8_t { ShiftJis, Utf8, EucJp, Iso2022Jp, Utf16Le, Utf16Be };

// The counts of the rule, gathered piece by piece.
struct TextEncodingCounts {
  uint8_t head[3] = {};  // the first bytes, for a byte order mark
  uint8_t headSize = 0;
  bool ended = false;  // a Ctrl-Z was seen: nothing behind it counts
  bool highBytes = false;
  uint8_t last[2] = {};  // the two bytes before the piece, for the JIS escapes
  uint64_t jisEscapes = 0;
  uint64_t seen = 0;
  // UTF-8: followed only while it is possible.
  bool utf8Followed = true;
  uint64_t utf8Good = 0, utf8Stray = 0;
  uint8_t utf8Lead = 0, utf8Got = 0, utf8Need = 0;
  // EUC-JP (and, beside it, Shift-JIS): followed only while EUC-JP is possible.
  bool eucFollowed = true;
  uint64_t eucGood = 0, eucStray = 0;
  uint8_t eucNeed = 0, eucGot = 0;
  bool eucKana = false;
  uint64_t sjisDouble = 0, sjisKana = 0, sjisStray = 0;
  bool sjisLead = false;
};

// bytesLeft: how many bytes the file holds behind the piece (UINT64_MAX when
// that is not known).
void CountTextEncoding(TextEncodingCounts& counts, std::string_view piece, uint64_t bytesLeft);
// Nothing that bytesLeft more bytes could hold changes the decision.
bool TextEncodingSettled(const TextEncodingCounts& counts, uint64_t bytesLeft);
// whole: the file ends with the bytes counted.
TextEncoding DecideTextEncoding(const TextEncodingCounts& counts, bool whole);
// The rule on bytes in memory (the whole file, or with whole false its first
// bytes).
TextEncoding DetectTextEncoding(std::string_view bytes, bool whole);
// The length of the byte order mark the encoding's text begins with in
// bytes (0 for none).
size_t ByteOrderMarkLength(std::string_view bytes, TextEncoding encoding);

// Every encoding but Shift-JIS is read through UTF-8 (textcode.h); the
// others than UTF-8 are turned into it and back by iconv (transcode.h).
inline bool ReadsThroughUtf8(TextEncoding e) { return e != TextEncoding::ShiftJis; }

// Names as users type them (any case, "-" and "_" optional): utf-8 (utf8),
// shift-jis (sjis, cp932), euc-jp (eucjp), iso-2022-jp (jis), utf-16le,
// utf-16be, utf-16 (little endian unless a byte order mark says otherwise).
bool TextEncodingFromName(std::string_view name, TextEncoding& encoding);
// The short name shown on the status line and in messages.
std::string_view TextEncodingName(TextEncoding encoding);
// The names TextEncodingFromName takes, for messages.
constexpr std::string_view kTextEncodingNames = "utf-8, shift-jis, euc-jp, iso-2022-jp, utf-16, utf-16le, utf-16be";

// A forced UTF-16 in the byte order its byte order mark says (the file's
// first bytes); any other encoding as it is.
TextEncoding WithByteOrderMark(TextEncoding forced, std::string_view first);

// The encoding forced for documents, if any.
void SetForcedDocumentEncoding(bool forced, TextEncoding encoding);
bool ForcedDocumentEncoding(TextEncoding& encoding);

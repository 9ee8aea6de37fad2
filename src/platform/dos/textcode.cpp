/*
 * Converts text between UTF-8 and Shift-JIS with two tables built on first use. DecodeUtf8Piece
 * and EncodeUtf8Piece append to the caller's string and can work piece by piece: the decoder or
 * encoder object carries a character cut by a piece's end, so each stream needs its own object and
 * a last call with finish set. When both share a Utf8Passage, one queues original bytes and the
 * other takes them out first in, first out, so the markers must keep their order in between.
 */
#include "platform/dos/textcode.h"

#include <vector>

#include "platform/dos/transcode.h"
#include "text/charset.h"
#include "text/utf8rule.h"

namespace {

struct Tables {
  std::vector<uint16_t> sjisOf;  // code point below 10000h -> Shift-JIS code, 0 for none
  std::vector<char32_t> ucsOf;   // Shift-JIS code -> code point, 0 for none
};

const Tables& GetTables() {
  static const Tables tables = [] {
    Tables t;
    t.sjisOf.assign(0x10000, 0);
    t.ucsOf.assign(0x10000, 0);
    for (unsigned code = 0; code < 0x10000; ++code) t.ucsOf[code] = UnicodeOfCp932(code);
    // ASCII is set to map to itself in both tables, whatever UnicodeOfCp932 gave, which matches
    // the converters copying bytes below 80h unchanged.
    for (char32_t cp = 0; cp < 0x80; ++cp) {
      t.sjisOf[cp] = static_cast<uint16_t>(cp);
      t.ucsOf[cp] = cp;
    }
    for (char32_t cp = 0x80; cp < 0x10000; ++cp) {
      int code = Cp932FromUnicode(cp);
      // Only characters that come back as themselves.
      if (code > 0 && t.ucsOf[static_cast<unsigned>(code)] == cp) t.sjisOf[cp] = static_cast<uint16_t>(code);
    }
    return t;
  }();
  return tables;
}

void AppendReplacementCharacter(std::string& utf8) { AppendUtf8(utf8, 0xFFFD); }

void EncodeSingle(const Tables& t, Utf8Passage* passage, uint8_t b, std::string& utf8) {
  // With nothing held, a marker byte is looked up like any other single byte.
  if (passage && b == passage->marker && !passage->held.empty()) {
    utf8 += passage->held.front();
    passage->held.pop_front();
    return;
  }
  char32_t cp = t.ucsOf[b];
  // 0 in the table means no character, except for the byte 0 itself.
  if (cp == 0 && b != 0) {
    AppendReplacementCharacter(utf8);
  } else {
    AppendUtf8(utf8, cp);
  }
}

}  // namespace

LineEnd DetectLineEnd(std::string_view prefix, TextEncoding encoding) {
  if (prefix.size() > kDetectBytes) prefix = prefix.substr(0, kDetectBytes);
  size_t at = prefix.find_first_of("\r\n\x1A");
  // A 1Ah before the first line end counts as no line end, so the encoding decides.
  if (at == std::string_view::npos || prefix[at] == '\x1A') {
    return encoding == TextEncoding::ShiftJis ? LineEnd::CrLf : LineEnd::Lf;
  }
  return prefix[at] == '\n' ? LineEnd::Lf : LineEnd::CrLf;
}

size_t Utf8BomLength(std::string_view bytes) { return bytes.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0; }

std::string ShiftJisTextOf(std::string_view fileBytes) {
  TextEncoding encoding = DetectTextEncoding(fileBytes, true);
  if (encoding == TextEncoding::ShiftJis) return std::string(fileBytes);
  std::string transcoded;
  if (encoding != TextEncoding::Utf8) {
    transcoded = Utf8OfText(encoding, fileBytes);
    // The view now points into transcoded, which is why that string is declared outside the block.
    fileBytes = transcoded;
  }
  fileBytes.remove_prefix(Utf8BomLength(fileBytes));
  Utf8Decoder decoder;
  std::string sjis;
  DecodeUtf8Piece(decoder, nullptr, fileBytes, true, sjis);
  return sjis;
}

std::string_view LineEndBytes(LineEnd end) { return end == LineEnd::Lf ? "\n" : "\r\n"; }

void DecodeUtf8Piece(Utf8Decoder& decoder, Utf8Passage* passage, std::string_view piece, bool finish,
                     std::string& sjis) {
  const Tables& t = GetTables();
  const uint16_t* sjisOf = t.sjisOf.data();
  std::string joined;
  std::string_view utf8 = piece;
  if (!decoder.pending.empty()) {
    joined = decoder.pending;
    joined += piece;
    utf8 = joined;
    decoder.pending.clear();
  }
  // The Shift-JIS form takes at most two bytes for each byte (〓 for one
  // that is not UTF-8): written straight into the room made for it.
  size_t base = sjis.size();
  // The lambdas below write through a raw pointer, so sjis must not be resized again until the
  // loop is done.
  sjis.resize(base + 2 * utf8.size());
  char* out = sjis.data() + base;
  auto put = [&](uint16_t code) {
    if (code > 0xFF) *out++ = static_cast<char>(code >> 8);
    *out++ = static_cast<char>(code & 0xFF);
  };
  auto passOn = [&](std::string_view original) {
    if (passage) {
      passage->held.emplace_back(original);
      *out++ = static_cast<char>(passage->marker);
    } else {
      *out++ = kNoShiftJisMark[0];
      *out++ = kNoShiftJisMark[1];
    }
  };
  const auto* u = reinterpret_cast<const uint8_t*>(utf8.data());
  size_t size = utf8.size();
  size_t i = 0;
  while (i < size) {
    uint8_t b = u[i];
    if (b < 0x80) {
      *out++ = static_cast<char>(b);
      ++i;
      continue;
    }
    // The common case, a well-formed sequence of three bytes.
    if (b >= 0xE0 && b <= 0xEF && i + 2 < size && Utf8SecondByteFits(b, u[i + 1]) && (u[i + 2] & 0xC0) == 0x80) {
      // E3 81 82 gives 3000h + 40h + 2 = 3042h. Three bytes reach FFFFh at most, so the index
      // stays inside the table.
      auto cp = static_cast<char32_t>(((b & 0x0F) << 12) | ((u[i + 1] & 0x3F) << 6) | (u[i + 2] & 0x3F));
      uint16_t code = sjisOf[cp];
      if (code != 0) {
        put(code);
      } else {
        passOn(utf8.substr(i, 3));
      }
      i += 3;
      continue;
    }
    size_t n = Utf8SequenceLength(b);
    if (n == 0) {
      passOn(utf8.substr(i, 1));
      ++i;
      continue;
    }
    if (i + n > size && !finish) {
      // Possibly a sequence that the next piece completes.
      bool couldContinue = true;
      for (size_t k = i + 1; k < size; ++k) {
        if ((u[k] & 0xC0) != 0x80) couldContinue = false;
      }
      if (couldContinue) {
        // E3 81 at the end of a piece waits here, while E3 41 cannot become a character and is
        // dealt with now. At most three bytes wait.
        decoder.pending = std::string(utf8.substr(i));
        break;
      }
    }
    size_t at = i;
    char32_t cp = DecodeUtf8(utf8, at);
    if (cp == 0xFFFFFFFF) {
      passOn(utf8.substr(i, 1));
      // Only one byte is given up, so a good character right after a broken sequence is still
      // found.
      ++i;
      continue;
    }
    // Code points from 10000h up lie outside the table and count as having no Shift-JIS form.
    // U+0000 was copied as ASCII above, so 0 can only mean none here.
    uint16_t code = cp < 0x10000 ? sjisOf[cp] : 0;
    if (code != 0) {
      put(code);
    } else {
      passOn(utf8.substr(i, at - i));
    }
    i = at;
  }
  // Cuts off the unused room: three bytes of UTF-8 reserved six, but a two-byte character filled
  // two.
  sjis.resize(static_cast<size_t>(out - sjis.data()));
}

void EncodeUtf8Piece(Utf8Encoder& encoder, Utf8Passage* passage, std::string_view sjis, bool finish,
                     std::string& utf8) {
  const Tables& t = GetTables();
  utf8.reserve(utf8.size() + sjis.size() + sjis.size() / 2);
  size_t i = 0;
  while (i < sjis.size()) {
    auto b = static_cast<uint8_t>(sjis[i]);
    // A pending lead must be checked first, since a trail byte can be below 80h: in 83h 5Ch the
    // second byte is no backslash.
    if (!encoder.leadPending && b < 0x80) {
      size_t run = i + 1;
      while (run < sjis.size() && static_cast<uint8_t>(sjis[run]) < 0x80) ++run;
      utf8.append(sjis.data() + i, run - i);
      i = run;
      continue;
    }
    ++i;
    if (encoder.leadPending) {
      encoder.leadPending = false;
      if (IsSjisTrail(b)) {
        char32_t cp = t.ucsOf[(encoder.lead << 8) | b];
        if (cp == 0) {
          AppendReplacementCharacter(utf8);
        } else {
          AppendUtf8(utf8, cp);
        }
        continue;
      }
      // The lead byte alone is replaced; b then goes on as the start of something new, so a line
      // end after a broken lead survives.
      AppendReplacementCharacter(utf8);
    }
    if (IsLeadByte(b)) {
      encoder.leadPending = true;
      encoder.lead = b;
      continue;
    }
    EncodeSingle(t, passage, b, utf8);
  }
  if (finish && encoder.leadPending) {
    encoder.leadPending = false;
    AppendReplacementCharacter(utf8);
  }
}

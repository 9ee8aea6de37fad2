/*
 * Converts UTF-8 to Shift-JIS and back, piece by piece, through two tables built on first use.
 * Decoding writes a marker byte for whatever it cannot convert and queues the original bytes in
 * the Utf8Passage; encoding takes them from the front of that queue as the markers arrive. Both
 * directions therefore need the same passage, and the marker has to be chosen from the loaded
 * dictionary before decoding starts. The decoder and encoder states carry a character cut at the
 * end of a piece over to the next call.
 */
#include "utf8_stream.h"

#include <vector>

#include "charset.h"
#include "dictionary.h"

namespace {

struct Tables {
  std::vector<int32_t> sjisOf;   // code point -> Shift-JIS code, -1 for none
  std::vector<char32_t> ucsOf;   // Shift-JIS code -> code point, 0 for none
};

const Tables& GetTables() {
  static const Tables tables = [] {
    Tables t;
    t.sjisOf.assign(0x10000, -1);
    t.ucsOf.assign(0x10000, 0);
    for (unsigned code = 0; code < 0x10000; ++code) t.ucsOf[code] = UnicodeOfCp932(code);
    // ASCII is set to map to itself both ways, whatever the CP932 functions say, because
    // DecodeUtf8Piece copies these bytes without a lookup.
    for (char32_t cp = 0; cp < 0x80; ++cp) {
      t.sjisOf[cp] = static_cast<int32_t>(cp);
      t.ucsOf[cp] = cp;
    }
    for (char32_t cp = 0x80; cp < 0x10000; ++cp) {
      int code = Cp932FromUnicode(cp);
      // Only characters that come back as themselves.
      if (code >= 0 && t.ucsOf[static_cast<unsigned>(code)] == cp) t.sjisOf[cp] = code;
    }
    return t;
  }();
  return tables;
}

// The length of the UTF-8 sequence that begins with b, 0 for a byte that
// cannot begin one.
size_t SequenceLength(uint8_t b) {
  if (b < 0x80) return 1;
  // C0 and C1 could begin only overlong forms, and F5 and above only code points past U+10FFFF, so
  // none of them counts as a start.
  if (b >= 0xC2 && b <= 0xDF) return 2;
  if (b >= 0xE0 && b <= 0xEF) return 3;
  if (b >= 0xF0 && b <= 0xF4) return 4;
  return 0;
}

void PassThrough(Utf8Passage& passage, std::string_view original, std::string& sjis) {
  passage.held.emplace_back(original);
  sjis += static_cast<char>(passage.marker);
}

void AppendReplacementCharacter(std::string& utf8) { AppendUtf8(utf8, 0xFFFD); }

void EncodeSingle(const Tables& t, Utf8Passage& passage, uint8_t b, std::string& utf8) {
  // A marker byte that arrives when nothing is held is looked up like any other single byte.
  if (b == passage.marker && !passage.held.empty()) {
    utf8 += passage.held.front();
    passage.held.pop_front();
    return;
  }
  char32_t cp = t.ucsOf[b];
  // Zero in the table means no character, except for the byte 0 itself, which is a real NUL.
  if (cp == 0 && b != 0) {
    AppendReplacementCharacter(utf8);
  } else {
    AppendUtf8(utf8, cp);
  }
}

}  // namespace

bool ChooseUtf8Marker(uint8_t& marker) {
  bool used[3] = {false, false, false};
  for (const DictionaryEntry* e = EntryList; e; e = e->Next) {
    for (std::string_view text : {EntryKey(e), EntryReplacement(e)}) {
      for (char c : text) {
        auto b = static_cast<uint8_t>(c);
        if (b >= 0xFD) used[b - 0xFD] = true;
      }
    }
  }
  // Tries FFh first, then FEh, then FDh.
  for (int i = 2; i >= 0; --i) {
    if (!used[i]) {
      marker = static_cast<uint8_t>(0xFD + i);
      return true;
    }
  }
  return false;
}

void DecodeUtf8Piece(Utf8Decoder& decoder, Utf8Passage& passage, std::string_view piece, bool finish,
                     std::string& sjis) {
  const Tables& t = GetTables();
  std::string joined;
  std::string_view utf8 = piece;
  // A kept E3 81 followed by a piece starting with 82 is read as E3 81 82. The view then points
  // into joined, which has to outlive the loop.
  if (!decoder.pending.empty()) {
    joined = decoder.pending;
    joined += piece;
    utf8 = joined;
    decoder.pending.clear();
  }
  size_t i = 0;
  while (i < utf8.size()) {
    auto b = static_cast<uint8_t>(utf8[i]);
    if (b < 0x80) {
      sjis += static_cast<char>(b);
      ++i;
      continue;
    }
    size_t n = SequenceLength(b);
    if (n == 0) {
      PassThrough(passage, utf8.substr(i, 1), sjis);
      ++i;
      continue;
    }
    if (i + n > utf8.size() && !finish) {
      // Possibly a sequence that the next piece completes.
      bool couldContinue = true;
      for (size_t k = i + 1; k < utf8.size(); ++k) {
        if ((static_cast<uint8_t>(utf8[k]) & 0xC0) != 0x80) couldContinue = false;
      }
      // E3 followed by 41 can never become a character, so it is not held back but goes on to be
      // decoded now.
      if (couldContinue) {
        decoder.pending = std::string(utf8.substr(i));
        return;
      }
    }
    size_t at = i;
    char32_t cp = DecodeUtf8(utf8, at);
    if (cp == 0xFFFFFFFF) {
      // Only the first byte is passed through; the bytes after it are examined afresh, so a valid
      // character behind a broken start is still converted.
      PassThrough(passage, utf8.substr(i, 1), sjis);
      ++i;
      continue;
    }
    // The table ends at U+FFFF, so characters above it are held whole under one marker.
    int32_t code = cp < 0x10000 ? t.sjisOf[cp] : -1;
    if (code < 0) {
      PassThrough(passage, utf8.substr(i, at - i), sjis);
    } else {
      // Two-byte codes go out lead byte first: 82A0h becomes 82h, A0h.
      if (code > 0xFF) sjis += static_cast<char>(code >> 8);
      sjis += static_cast<char>(code & 0xFF);
    }
    i = at;
  }
}

void EncodeUtf8Piece(Utf8Encoder& encoder, Utf8Passage& passage, std::string_view sjis, bool finish,
                     std::string& utf8) {
  const Tables& t = GetTables();
  for (char ch : sjis) {
    auto b = static_cast<uint8_t>(ch);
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
      // The waiting lead byte had no valid trail. It alone is replaced, and b is then handled
      // below as a fresh byte, which may itself be a lead or a marker.
      AppendReplacementCharacter(utf8);
    }
    if (IsSjisLead(b)) {
      encoder.leadPending = true;
      encoder.lead = b;
      continue;
    }
    EncodeSingle(t, passage, b, utf8);
  }
  // At the end of the text no trail byte can follow, so a lead still waiting is replaced as well.
  if (finish && encoder.leadPending) {
    encoder.leadPending = false;
    AppendReplacementCharacter(utf8);
  }
}

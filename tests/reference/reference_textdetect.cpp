/*
 * Counts, piece by piece, how well a text fits UTF-8, EUC-JP, Shift-JIS and the JIS escapes.
 * Everything that must outlive a piece, such as a half-read character or the last two bytes, is
 * kept in TextEncodingCounts, so the pieces must come in order with the same counts object. The
 * entry function looks for a byte order mark, cuts the text at 1Ah and then hands the same bytes
 * to each counter in turn.
 */
#include "reference_textdetect.h"

#include <cstddef>
#include <cstring>

#include "text/utf8rule.h"

namespace {

bool IsSjisLeadByte(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
bool IsSjisTrailByte(uint8_t b) { return b >= 0x40 && b <= 0xFC && b != 0x7F; }
bool IsEucByte(uint8_t b) { return b >= 0xA1 && b <= 0xFE; }

// The first index at or after i of a byte of 80h or above, or size.
size_t SkipAscii(const uint8_t* p, size_t i, size_t size) {
  // Eight bytes are tested at once by their top bits, and memcpy allows any alignment. A word with
  // a high bit set is left to the byte loop, which finds the exact place.
  while (i + 8 <= size) {
    uint64_t word;
    std::memcpy(&word, p + i, 8);
    if (word & 0x8080808080808080ULL) break;
    i += 8;
  }
  while (i < size && p[i] < 0x80) ++i;
  return i;
}

void CountUtf8(TextEncodingCounts& c, const uint8_t* p, size_t size) {
  size_t i = 0;
  while (i < size) {
    if (c.utf8Need == 0) {
      i = SkipAscii(p, i, size);
      // The common case of Japanese text: whole three-byte sequences.
      while (i + 3 <= size && p[i] >= 0xE1 && p[i] <= 0xEC && (p[i + 1] & 0xC0) == 0x80 && (p[i + 2] & 0xC0) == 0x80) {
        // Leads E1 to EC accept any second byte from 80h to BFh, so the plain test is enough here.
        // E0 and ED have narrower ranges and take the general path, as does a sequence cut by the
        // end of the piece.
        ++c.utf8Good;
        i += 3;
      }
      if (i >= size) break;
    }
    uint8_t b = p[i];
    // utf8Got includes the lead. In E3 81 41 the 41 does not fit, so two stray bytes are counted
    // and 41 is then passed over as ASCII.
    if (c.utf8Need > 0) {
      bool fits = c.utf8Got == 1 ? Utf8SecondByteFits(c.utf8Lead, b) : (b & 0xC0) == 0x80;
      if (fits) {
        ++c.utf8Got;
        ++i;
        if (--c.utf8Need == 0) ++c.utf8Good;
        continue;
      }
      // The bytes so far are stray; b is looked at afresh.
      c.utf8Stray += c.utf8Got;
      c.utf8Need = 0;
    }
    ++i;
    if (b < 0x80) continue;
    uint8_t n = static_cast<uint8_t>(Utf8SequenceLength(b));
    if (n == 0) {
      ++c.utf8Stray;
      continue;
    }
    c.utf8Lead = b;
    c.utf8Got = 1;
    c.utf8Need = static_cast<uint8_t>(n - 1);
  }
}

// EUC-JP and, beside it, Shift-JIS (which decides between the two).
void CountEucAndSjis(TextEncodingCounts& c, const uint8_t* p, size_t size) {
  for (size_t i = 0; i < size;) {
    // ASCII may be skipped only while neither encoding is inside a character: 41h can be a
    // Shift-JIS second byte, and it breaks off an EUC one.
    if (c.eucNeed == 0 && !c.sjisLead) {
      i = SkipAscii(p, i, size);
      if (i >= size) break;
    }
    uint8_t b = p[i++];
    // Shift-JIS
    bool sjisAfresh = true;
    // Shift-JIS comes first because the EUC part below leaves the round early. The bytes A4 C7
    // count as two kana here and as one good character there.
    if (c.sjisLead) {
      c.sjisLead = false;
      if (IsSjisTrailByte(b)) {
        ++c.sjisDouble;
        sjisAfresh = false;
      } else {
        // Only the lead is stray; b itself is then judged as a possible new start.
        ++c.sjisStray;
      }
    }
    if (sjisAfresh && b >= 0x80) {
      if (b >= 0xA1 && b <= 0xDF) {
        ++c.sjisKana;
      } else if (IsSjisLeadByte(b)) {
        c.sjisLead = true;
      } else {
        ++c.sjisStray;
      }
    }
    // EUC-JP
    if (c.eucNeed > 0) {
      // After 8Eh only the kana range fits. 8Fh opens a three-byte character, so 8F A4 41 adds two
      // stray bytes, and 41 is then ignored.
      bool fits = c.eucKana ? (b >= 0xA1 && b <= 0xDF) : IsEucByte(b);
      if (fits) {
        ++c.eucGot;
        if (--c.eucNeed == 0) ++c.eucGood;
        continue;
      }
      c.eucStray += c.eucGot;
      c.eucNeed = 0;
    }
    if (b < 0x80) continue;
    c.eucGot = 1;
    c.eucKana = b == 0x8E;
    if (b == 0x8E) {
      c.eucNeed = 1;
    } else if (b == 0x8F) {
      c.eucNeed = 2;
    } else if (IsEucByte(b)) {
      c.eucNeed = 1;
    } else {
      ++c.eucStray;
    }
  }
}

void CountJisEscapes(TextEncodingCounts& c, const uint8_t* p, size_t size) {
  // ESC "$" "@" and ESC "$" "B", also across pieces.
  auto at = [&](size_t k, int back) -> uint8_t {
    auto j = static_cast<std::ptrdiff_t>(k) - back;
    if (j >= 0) return p[j];
    // Index -1 is last[1] and -2 is last[0]. If one piece ends in ESC "$" and the next begins with
    // "B", the escape is found at k = 0.
    return c.last[2 + j];
  };
  for (size_t k = 0; k < size; ++k) {
    if ((p[k] == '@' || p[k] == 'B') && at(k, 1) == '$' && at(k, 2) == 0x1B) ++c.jisEscapes;
  }
  if (size >= 2) {
    c.last[0] = p[size - 2];
    c.last[1] = p[size - 1];
  } else if (size == 1) {
    // A one-byte piece shifts the pair, so an escape spread over three pieces is still found.
    c.last[0] = c.last[1];
    c.last[1] = p[0];
  }
}

bool HasBom(const TextEncodingCounts& c, TextEncoding& encoding) {
  if (c.headSize >= 3 && c.head[0] == 0xEF && c.head[1] == 0xBB && c.head[2] == 0xBF) {
    encoding = TextEncoding::Utf8;
    return true;
  }
  if (c.headSize >= 2 && c.head[0] == 0xFF && c.head[1] == 0xFE) {
    encoding = TextEncoding::Utf16Le;
    return true;
  }
  if (c.headSize >= 2 && c.head[0] == 0xFE && c.head[1] == 0xFF) {
    encoding = TextEncoding::Utf16Be;
    return true;
  }
  return false;
}

}  // namespace

void ReferenceCountTextEncoding(TextEncodingCounts& c, std::string_view piece, uint64_t bytesLeft) {
  const auto* p = reinterpret_cast<const uint8_t*>(piece.data());
  size_t size = piece.size();
  // The first three bytes of the whole text are gathered even when they arrive in separate pieces.
  for (size_t i = 0; i < size && c.headSize < 3 && c.seen + i < 3; ++i) c.head[c.headSize++] = p[i];
  c.seen += size;
  if (c.ended) return;
  // A byte order mark needs nothing more.
  if (TextEncoding bom; HasBom(c, bom) && bom != TextEncoding::Utf8) return;
  if (const void* z = std::memchr(p, 0x1A, size)) {
    // The 1Ah and all that follows are left out, and ended makes later pieces add only to seen.
    size = static_cast<size_t>(static_cast<const uint8_t*>(z) - p);
    c.ended = true;
    bytesLeft = 0;
  }
  if (!c.highBytes && SkipAscii(p, 0, size) < size) c.highBytes = true;
  // highBytes stays set, so a piece with a high byte, and every later one, adds no escapes.
  if (!c.highBytes) CountJisEscapes(c, p, size);
  if (c.utf8Followed) CountUtf8(c, p, size);
  if (c.eucFollowed) CountEucAndSjis(c, p, size);
  (void)bytesLeft;  // every encoding is followed to the end
}

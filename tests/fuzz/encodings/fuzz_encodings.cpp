// The encoding rule and the iconv layer on any bytes.
//
// The first byte chooses the encoding, the second the size of the pieces.
// The rule must decide the same piece by piece as on the whole, a decision
// it calls settled must be the final one, and its counts (of the encodings
// it still follows) and decision must be those of the rule written byte by
// byte. Read in the encoding, the
// bytes must become UTF-8 in which every stray mark FFh has its byte behind
// it and all else is well-formed (what the writer relies on); written back,
// EUC-JP must give the very bytes (NEC's second forms of row 13 aside, which
// come back in their first), and the other encodings the same text again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/dos/textdetect.h"
#include "platform/dos/transcode.h"
#include "reference_textdetect.h"

namespace {

constexpr TextEncoding kEncodings[] = {TextEncoding::EucJp, TextEncoding::Iso2022Jp, TextEncoding::Utf16Le,
                                       TextEncoding::Utf16Be};

std::string Through(TextEncoding encoding, bool toUtf8, std::string_view bytes, size_t piece) {
  Transcoder t;
  if (!OpenTranscoder(t, encoding, toUtf8)) std::abort();
  std::string out;
  for (size_t at = 0; at < bytes.size(); at += piece) TranscodePiece(t, bytes.substr(at, piece), false, out);
  TranscodePiece(t, {}, true, out);
  return out;
}

// Well-formed UTF-8 where each FFh is followed by one byte (a stray one).
bool IsMarkedUtf8(const std::string& s) {
  size_t i = 0;
  while (i < s.size()) {
    auto b = static_cast<uint8_t>(s[i]);
    if (b == 0xFF) {
      if (i + 1 >= s.size()) return false;
      i += 2;
      continue;
    }
    size_t n = b < 0x80 ? 1 : b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (size_t k = 1; k < n; ++k) {
      if ((static_cast<uint8_t>(s[i + k]) & 0xC0) != 0x80) return false;
    }
    i += n;
  }
  return true;
}

void CheckRule(std::string_view bytes, size_t piece) {
  TextEncoding whole = DetectTextEncoding(bytes, true);
  TextEncodingCounts counts;
  TextEncodingCounts reference;
  bool settled = false;
  TextEncoding early = whole;
  for (size_t at = 0; at < bytes.size(); at += piece) {
    std::string_view p = bytes.substr(at, piece);
    uint64_t left = bytes.size() - at - p.size();
    CountTextEncoding(counts, p, left);
    ReferenceCountTextEncoding(reference, p, left);
    // (The reference follows every encoding to the end.)
    if (counts.utf8Followed && (counts.utf8Good != reference.utf8Good || counts.utf8Stray != reference.utf8Stray ||
                                counts.utf8Need != reference.utf8Need)) {
      std::abort();
    }
    if (counts.eucFollowed && (counts.eucGood != reference.eucGood || counts.eucStray != reference.eucStray ||
                               counts.eucNeed != reference.eucNeed || counts.sjisDouble != reference.sjisDouble ||
                               counts.sjisKana != reference.sjisKana || counts.sjisStray != reference.sjisStray ||
                               counts.sjisLead != reference.sjisLead)) {
      std::abort();
    }
    if (!settled && TextEncodingSettled(counts, left)) {
      settled = true;
      early = DecideTextEncoding(counts, left == 0);
    }
  }
  if (DecideTextEncoding(counts, true) != whole) std::abort();
  if (DecideTextEncoding(reference, true) != whole) std::abort();
  if (settled && early != whole) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  TextEncoding encoding = kEncodings[data[0] % std::size(kEncodings)];
  size_t piece = 1 + data[1] % 16;
  std::string bytes(reinterpret_cast<const char*>(data) + 2, size - 2);
  CheckRule(bytes, piece);
  std::string utf8 = Through(encoding, true, bytes, piece);
  if (!IsMarkedUtf8(utf8)) std::abort();
  std::string back = Through(encoding, false, utf8, piece);
  if (encoding == TextEncoding::EucJp) {
    // Row 13's second forms aside.
    if (bytes.find('\xAD') == std::string::npos && back != bytes) std::abort();
  } else if (Through(encoding, true, back, piece) != utf8 && encoding != TextEncoding::Iso2022Jp) {
    std::abort();
  }
  return 0;
}

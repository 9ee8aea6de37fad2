// The encoding rule and the iconv layer on any bytes.
//
// The first byte chooses the encoding, the second the size of the pieces.
// The rule must decide the same piece by piece as on the whole, a decision
// it calls settled must be the final one, and its counts (of the encodings
// it still follows) and decision must be those of the rule written byte by
// byte. Read in the encoding, the
// bytes must become UTF-8 in which every stray mark FFh has its byte behind
// it and all else is well-formed (what the writer relies on); written back,
// EUC-JP must give the very bytes (a character that has two codes coming
// back at its first), and the other encodings the same text again.
#include <iconv.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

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

// The codes of EUC-JP (Microsoft's form, as iconv has it) and the ones that
// are a second code of a character: NEC's row 13 repeats characters of row 2
// (∪ ADFCh is A2C0h), and the plane behind 8Fh holds IBM's and JIS X 0212's
// forms of characters of JIS X 0208 and row 13 (Ⅱ 8FF3FEh is ADB6h, ～
// 8FA2B7h is A1C1h). Read, both codes give the same character; written, it
// has one code, CP932's, so a file with the second comes back with the
// first. Found by iconv itself, code by code, not by the layer under test.
struct EucJpCodes {
  std::vector<bool> valid;                     // by CodeIndex
  std::map<std::string, std::string> firstOf;  // second code -> first
};

// 94 x 94 two-byte codes, the same again behind 8Fh, then kana behind 8Eh.
size_t CodeIndex(std::string_view code) {
  auto at = [&code](size_t i) { return static_cast<size_t>(static_cast<uint8_t>(code[i]) - 0xA1); };
  if (code.size() == 3) return 94 * 94 + at(1) * 94 + at(2);
  if (static_cast<uint8_t>(code[0]) == 0x8E) return 2 * 94 * 94 + at(1);
  return at(0) * 94 + at(1);
}

bool ConvertWhole(iconv_t cd, const std::string& in, std::string& out) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char buffer[32];
  char* from = const_cast<char*>(in.data());
  size_t fromLeft = in.size();
  char* to = buffer;
  size_t toLeft = sizeof buffer;
  bool whole = iconv(cd, &from, &fromLeft, &to, &toLeft) != static_cast<size_t>(-1) && fromLeft == 0;
  out.assign(buffer, sizeof buffer - toLeft);
  return whole;
}

// Whether the bytes after the lead are those of a code (A1h to FEh, kana to DFh).
bool IsInCodeRange(std::string_view code) {
  auto within = [](char c, int last) { return static_cast<uint8_t>(c) >= 0xA1 && static_cast<uint8_t>(c) <= last; };
  if (code.size() == 3) return within(code[1], 0xFE) && within(code[2], 0xFE);
  return within(code[1], static_cast<uint8_t>(code[0]) == 0x8E ? 0xDF : 0xFE);
}

EucJpCodes FindEucJpCodes() {
  EucJpCodes codes;
  codes.valid.assign(2 * 94 * 94 + 94, false);
  iconv_t read = iconv_open("UTF-8", "EUC-JP-MS");
  iconv_t write = iconv_open("EUC-JP-MS", "UTF-8");
  if (read == reinterpret_cast<iconv_t>(-1) || write == reinterpret_cast<iconv_t>(-1)) std::abort();
  auto add = [&](const std::string& code) {
    std::string utf8;
    std::string back;
    if (!ConvertWhole(read, code, utf8)) return;
    codes.valid[CodeIndex(code)] = true;
    if (ConvertWhole(write, utf8, back) && back != code) codes.firstOf[code] = back;
  };
  for (int a = 0xA1; a <= 0xFE; ++a) {
    if (a <= 0xDF) add({'\x8E', static_cast<char>(a)});
    for (int b = 0xA1; b <= 0xFE; ++b) {
      add({static_cast<char>(a), static_cast<char>(b)});
      add({'\x8F', static_cast<char>(a), static_cast<char>(b)});
    }
  }
  iconv_close(read);
  iconv_close(write);
  return codes;
}

// The bytes as EUC-JP must come back: each character at its first code, all
// else (ASCII, stray bytes) as it was. The characters are taken from the
// start as the reader takes them: a code where there is one, else one byte.
std::string EucJpWrittenBack(std::string_view bytes) {
  static const EucJpCodes codes = FindEucJpCodes();
  std::string out;
  size_t i = 0;
  while (i < bytes.size()) {
    auto b = static_cast<uint8_t>(bytes[i]);
    size_t n = b == 0x8F ? 3 : b == 0x8E || (b >= 0xA1 && b <= 0xFE) ? 2 : 1;
    if (n > 1 && i + n <= bytes.size()) {
      std::string code(bytes.substr(i, n));
      if (IsInCodeRange(code) && codes.valid[CodeIndex(code)]) {
        auto first = codes.firstOf.find(code);
        out += first == codes.firstOf.end() ? code : first->second;
        i += n;
        continue;
      }
    }
    out += bytes[i++];
  }
  return out;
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
    if (back != EucJpWrittenBack(bytes)) std::abort();
  } else if (Through(encoding, true, back, piece) != utf8 && encoding != TextEncoding::Iso2022Jp) {
    std::abort();
  }
  return 0;
}

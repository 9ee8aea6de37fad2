// Times the encoding rule on 64 MiB of Japanese text in UTF-8, Shift-JIS and
// EUC-JP (each looked at whole; Shift-JIS is sure long before its end), and
// the iconv layer that turns EUC-JP and UTF-16 into UTF-8 and back, in
// pieces of 256 KiB as the file layer reads them.
#include <chrono>
#include <cstdio>
#include <string>

#include "platform/dos/textdetect.h"
#include "platform/dos/transcode.h"

namespace {

// Used in pairs; a single reading has no meaning.
double Seconds() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

constexpr size_t kSize = size_t{64} << 20;
constexpr size_t kPiece = size_t{256} << 10;

// Whole lines only, so the text never ends inside a character; it may pass kSize by less than one
// line. The line must not be empty, or the loop would not end.
std::string Repeat(const std::string& line) {
  std::string s;
  s.reserve(kSize + line.size());
  while (s.size() < kSize) s += line;
  return s;
}

void TimeRule(const char* what, const std::string& text) {
  double start = Seconds();
  TextEncodingCounts counts;
  size_t at = 0;
  // Stops as soon as the counts settle the matter, so at ends as the number of bytes really looked
  // at. The speed printed is still that of the whole text, which is why an early decision shows as
  // a very high figure.
  while (at < text.size() && !TextEncodingSettled(counts, text.size() - at)) {
    std::string_view piece = std::string_view(text).substr(at, kPiece);
    // Advanced before the count, so that the last argument is what remains after this piece.
    at += piece.size();
    CountTextEncoding(counts, piece, text.size() - at);
  }
  TextEncoding e = DecideTextEncoding(counts, true);
  double s = Seconds() - start;
  std::printf("rule, %-10s %6.1f MiB looked at of %4zu MiB: %7.1f ms (%6.0f MiB/s of the file) -> %s\n", what,
              static_cast<double>(at) / (1 << 20), text.size() >> 20, s * 1000,
              static_cast<double>(text.size()) / (1 << 20) / s, std::string(TextEncodingName(e)).c_str());
}

std::string TimeTranscode(const char* what, TextEncoding encoding, bool toUtf8, const std::string& text) {
  Transcoder t;
  if (!OpenTranscoder(t, encoding, toUtf8)) {
    std::printf("%s: no iconv conversion\n", what);
    return {};
  }
  std::string out;
  // Room for twice the input keeps reallocation out of the timing: two bytes of EUC-JP or UTF-16
  // become three in UTF-8 for this text, a factor of 1.5.
  out.reserve(text.size() * 2);
  double start = Seconds();
  for (size_t at = 0; at < text.size(); at += kPiece) {
    TranscodePiece(t, std::string_view(text).substr(at, kPiece), false, out);
  }
  // Pieces are cut by size and may split a character, so the loop passes false for each one, and
  // this empty piece with true marks the end of the input.
  TranscodePiece(t, {}, true, out);
  double s = Seconds() - start;
  std::printf("iconv, %-22s %4zu MiB: %7.1f ms (%6.0f MiB/s)\n", what, text.size() >> 20, s * 1000,
              static_cast<double>(text.size()) / (1 << 20) / s);
  return out;
}

}  // namespace

int main() {
  const std::string utf8 =
      Repeat("車で来ないでください。今日はとても良い天気ですね。疲れたので、少し休んでください。\n");
  std::string shiftJis =
      Repeat("\x8e\xd4\x82\xc5\x97\x88\x82\xc8\x82\xa2\x82\xc5\x82\xad\x82\xbe\x82\xb3\x82\xa2\x81\x42\n");
  TimeRule("UTF-8", utf8);
  TimeRule("Shift-JIS", shiftJis);
  // Each result is the input of a later call, so the order matters. Without an iconv conversion
  // the result is empty, and the comparison at the end says NO.
  std::string euc = TimeTranscode("UTF-8 into EUC-JP", TextEncoding::EucJp, false, utf8);
  TimeRule("EUC-JP", euc);
  std::string back = TimeTranscode("EUC-JP into UTF-8", TextEncoding::EucJp, true, euc);
  std::string utf16 = TimeTranscode("UTF-8 into UTF-16", TextEncoding::Utf16Le, false, utf8);
  TimeTranscode("UTF-16 into UTF-8", TextEncoding::Utf16Le, true, utf16);
  std::printf("EUC-JP comes back the same: %s\n", back == utf8 ? "yes" : "NO");
  // Only the EUC-JP round trip decides the exit status; UTF-16 is timed but not compared.
  return back == utf8 ? 0 : 1;
}

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "platform/dos/transcode.h"

using namespace std::string_literals;

namespace {

std::string Through(TextEncoding encoding, bool toUtf8, const std::string& bytes, size_t pieceSize = 0,
                    bool keepStray = true) {
  Transcoder t;
  EXPECT_TRUE(OpenTranscoder(t, encoding, toUtf8));
  t.keepStray = keepStray;
  std::string out;
  if (pieceSize == 0) pieceSize = bytes.size() + 1;
  for (size_t at = 0; at < bytes.size(); at += pieceSize) {
    TranscodePiece(t, std::string_view(bytes).substr(at, pieceSize), false, out);
  }
  TranscodePiece(t, {}, true, out);
  return out;
}

std::string Hex(const std::string& s) {
  std::string h;
  for (unsigned char c : s) {
    static const char* d = "0123456789ABCDEF";
    h += d[c >> 4];
    h += d[c & 15];
    h += ' ';
  }
  return h;
}

struct RoundTrip {
  const char* name;
  TextEncoding encoding;
  std::string file;  // in the encoding
  std::string utf8;  // what it reads as (stray bytes marked)
};
void PrintTo(const RoundTrip& c, std::ostream* os) { *os << c.name; }

class TranscodeRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

// Each file reads as its UTF-8 and is written back byte for byte, also when
// it comes in pieces of any size.
TEST_P(TranscodeRoundTrip, ReadsAsUtf8AndWritesBackTheSameBytes) {
  const RoundTrip& c = GetParam();
  for (size_t piece : {0, 1, 2, 3, 5}) {
    std::string utf8 = Through(c.encoding, true, c.file, piece);
    EXPECT_EQ(Hex(utf8), Hex(c.utf8)) << "pieces of " << piece;
    EXPECT_EQ(Hex(Through(c.encoding, false, utf8, piece)), Hex(c.file)) << "pieces of " << piece;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Encodings, TranscodeRoundTrip,
    ::testing::Values(RoundTrip{"EucJp", TextEncoding::EucJp, "\xCD\xE8\xA4\xC6\xA1\xC1\r\n", "来て～\r\n"},
                      // A stray byte (FFh, A0h) passes as the mark FFh and itself.
                      RoundTrip{"EucJpStrayBytes", TextEncoding::EucJp, "a\xA4\xA2\xFF\xA4\xA4\xA0z\n",
                                "aあ\xFF\xFFい\xFF\xA0z\n"},
                      // A lead byte with no second byte before a line end.
                      RoundTrip{"EucJpCutCharacter", TextEncoding::EucJp, "\xA4\n\xA4", "\xFF\xA4\n\xFF\xA4"},
                      RoundTrip{"Iso2022Jp", TextEncoding::Iso2022Jp, "\x1B$BMh$F\x1B(B!\n", "来て!\n"},
                      // JIS's wave dash reads as CP932's ～ and is written back as JIS's.
                      RoundTrip{"Iso2022JpWaveDash", TextEncoding::Iso2022Jp, "\x1B$B!A\x1B(B\n", "～\n"},
                      RoundTrip{"Utf16LeWithBom", TextEncoding::Utf16Le, "\xFF\xFE\x65\x67\x66\x30\n\x00"s, "来て\n"},
                      RoundTrip{"Utf16BeWithBom", TextEncoding::Utf16Be, "\xFE\xFF\x67\x65\x30\x66\x00\n"s, "来て\n"},
                      RoundTrip{"Utf16Emoji", TextEncoding::Utf16Le, "\xFF\xFE\x3D\xD8\x00\xDE"s, "😀"}),
    [](const ::testing::TestParamInfo<RoundTrip>& p) { return std::string(p.param.name); });

// Any bytes at all come back as they were from EUC-JP, stray ones too,
// whatever the pieces.
TEST(Transcode, AnyBytesComeBackFromEucJp) {
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245 + 12345;
    return (seed >> 16) & 0x7FFF;
  };
  for (int round = 0; round < 500; ++round) {
    std::string bytes;
    size_t size = 1 + next() % 40;
    for (size_t i = 0; i < size; ++i) {
      unsigned r = next();
      // Mostly bytes of EUC-JP characters, some of anything.
      bytes += static_cast<char>(r % 4 == 0 ? r % 256 : r % 4 == 1 ? '\n' : 0xA1 + r % 94);
    }
    // Row 13 (lead ADh) holds NEC's second forms of characters of row 2
    // (∪ ADFCh is A2C0h): they come back in their first form, the same
    // characters (as CP932 has them).
    for (char& c : bytes) {
      if (static_cast<uint8_t>(c) == 0xAD) c = static_cast<char>(0xAE);
    }
    size_t piece = 1 + next() % 7;
    std::string utf8 = Through(TextEncoding::EucJp, true, bytes, piece);
    ASSERT_EQ(Hex(Through(TextEncoding::EucJp, false, utf8, piece)), Hex(bytes)) << "round " << round;
  }
}

// A character that EUC-JP has at two codes reads the same from both and is
// written at the one CP932 uses: NEC's row 13 repeats characters of row 2,
// and the plane behind 8Fh holds IBM's and JIS X 0212's forms of characters
// of row 13 and of JIS X 0208.
TEST(Transcode, SecondCodesOfACharacterComeBackAtTheFirst) {
  const struct {
    std::string second;
    std::string utf8;
    std::string first;
  } cases[] = {
      {"\xAD\xFC", "∪", "\xA2\xC0"},       // NEC's row 13, row 2
      {"\x8F\xF3\xFE", "Ⅱ", "\xAD\xB6"},   // IBM's, NEC's row 13
      {"\x8F\xF4\xAD", "℡", "\xAD\xE4"},   // IBM's, NEC's row 13
      {"\x8F\xA2\xB7", "～", "\xA1\xC1"},  // JIS X 0212's, row 1
  };
  for (const auto& c : cases) {
    for (size_t piece : {0, 1, 2}) {
      std::string utf8 = Through(TextEncoding::EucJp, true, c.second, piece);
      EXPECT_EQ(utf8, c.utf8) << Hex(c.second) << "pieces of " << piece;
      EXPECT_EQ(Hex(Through(TextEncoding::EucJp, false, utf8, piece)), Hex(c.first)) << "pieces of " << piece;
    }
  }
}

TEST(Transcode, AFileThatIsOnlyReadShowsAStrayByteAsGeta) {
  EXPECT_EQ(Through(TextEncoding::EucJp, true, "\xA4\xA2\xFF!", 0, false), "あ〓!");
}

TEST(Transcode, AUtf16UnitThatIsNoCharacterReadsAsTheReplacementCharacter) {
  EXPECT_EQ(Through(TextEncoding::Utf16Le, true, "\xFF\xFE\x00\xD8\x41\x00"s),
            "\xEF\xBF\xBD"
            "A");
  EXPECT_EQ(Through(TextEncoding::Utf16Le, true, "\xFF\xFE\x41\x00\x42"s), "A\xEF\xBF\xBD");
}

TEST(Transcode, ABomOfTheOtherByteOrderDecides) {
  EXPECT_EQ(Through(TextEncoding::Utf16Le, true, "\xFE\xFF\x67\x65"s), "来");
}

// What a dictionary brings in that the document's encoding lacks: its JIS
// form, else 〓, counted.
TEST(Transcode, CharactersTheEncodingLacks) {
  Transcoder t;
  ASSERT_TRUE(OpenTranscoder(t, TextEncoding::Iso2022Jp, false));
  std::string out;
  TranscodePiece(t, "～①a", true, out);
  EXPECT_EQ(Hex(out), Hex("\x1B$B!A\"."
                          "\x1B(Ba"));  // ～ as JIS's wave dash, ① as 〓
  EXPECT_EQ(t.unwritable, 1u);
}

TEST(Transcode, Utf8OfAWholeText) { EXPECT_EQ(Utf8OfText(TextEncoding::EucJp, "\xCD\xE8\xFF"), "来〓"); }

}  // namespace

// The conversion's UTF-8 form, made from tables of the build, gives the
// bytes of the program's text codec (textcode.h): for every character,
// every malformed byte and however the text is cut into blocks.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "convert/utf8codec.h"
#include "headless.h"
#include "platform/dos/textcode.h"
#include "text/charset.h"

namespace {

const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// The whole text decoded block by block (each block as long as given, the
// unfinished sequence at its end taken with the next), and the original
// bytes of its markers in order.
std::string DecodeInBlocks(const Utf8Form& form, const std::string& utf8, size_t block,
                           std::vector<std::string>* held) {
  Utf8Marks marks;
  std::string out;
  std::string pending;
  for (size_t i = 0; i <= utf8.size(); i += block) {
    bool finish = i + block >= utf8.size();
    std::string in = pending + utf8.substr(i, block);
    std::vector<uint8_t> room(2 * in.size() + 1);
    size_t consumed = 0;
    size_t n = DecodeUtf8Block(form, Bytes(in), in.size(), finish, room.data(), marks, consumed);
    out.append(reinterpret_cast<const char*>(room.data()), n);
    pending = in.substr(consumed);
    if (finish) break;
  }
  EXPECT_TRUE(pending.empty());
  if (held) {
    held->clear();
    size_t at = 0;
    for (uint8_t length : marks.lengths) {
      held->emplace_back(reinterpret_cast<const char*>(marks.bytes.data()) + at, length);
      at += length;
    }
  }
  return out;
}

std::string EncodeInBlocks(const Utf8Form& form, const std::string& sjis, size_t block, Utf8Marks& marks) {
  SjisEncodeState state;
  std::string out;
  for (size_t i = 0; i <= sjis.size(); i += block) {
    bool finish = i + block >= sjis.size();
    std::string in = sjis.substr(i, block);
    std::vector<uint8_t> room(EncodedRoom(in.size()));
    size_t n = EncodeSjisBlock(form, Bytes(in), in.size(), finish, state, marks, room.data());
    out.append(reinterpret_cast<const char*>(room.data()), n);
    if (finish) break;
  }
  return out;
}

std::string OldDecode(Utf8Passage* passage, const std::string& utf8) {
  Utf8Decoder decoder;
  std::string sjis;
  DecodeUtf8Piece(decoder, passage, utf8, true, sjis);
  return sjis;
}

std::string OldEncode(Utf8Passage* passage, const std::string& sjis) {
  Utf8Encoder encoder;
  std::string utf8;
  EncodeUtf8Piece(encoder, passage, sjis, true, utf8);
  return utf8;
}

// The tests of the codec run on every coder that the processor has (the
// vector code takes text of 66 bytes and more, 64 bytes at a look).
class Utf8CodecOn : public testing::TestWithParam<Utf8Coder> {
 protected:
  void SetUp() override {
    if (!ChooseUtf8Coder(GetParam())) GTEST_SKIP() << "the processor has no AVX-512 VBMI2";
  }
  void TearDown() override { ResetUtf8Coder(); }
};

std::string NameOf(const testing::TestParamInfo<Utf8Coder>& info) {
  return info.param == Utf8Coder::Baseline ? "Baseline" : "Avx512";
}

INSTANTIATE_TEST_SUITE_P(Coders, Utf8CodecOn, testing::Values(Utf8Coder::Baseline, Utf8Coder::Avx512), NameOf);

// Every code point below 10000h (the surrogates as the malformed bytes
// they are), alone and between ASCII, with a marker and with 〓.
TEST_P(Utf8CodecOn, DecodesEveryCharacterAsTheTextCodecDoes) {
  for (bool marked : {true, false}) {
    Utf8Form form{marked, 0xFE};
    for (char32_t cp = 1; cp < 0x10000; ++cp) {
      std::string text = "a";
      if (cp >= 0xD800 && cp <= 0xDFFF) {
        text += static_cast<char>(0xE0 | (cp >> 12));
        text += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (cp & 0x3F));
      } else {
        AppendUtf8(text, cp);
      }
      text += "b";
      Utf8Passage passage;
      passage.marker = 0xFE;
      std::string expected = OldDecode(marked ? &passage : nullptr, text);
      std::vector<std::string> held;
      ASSERT_EQ(DecodeInBlocks(form, text, text.size(), &held), expected) << std::hex << static_cast<uint32_t>(cp);
      ASSERT_EQ(held, std::vector<std::string>(passage.held.begin(), passage.held.end()))
          << std::hex << static_cast<uint32_t>(cp);
    }
  }
}

// Every byte and every pair of a lead byte and another byte.
TEST_P(Utf8CodecOn, EncodesEveryShiftJisCodeAsTheTextCodecDoes) {
  Utf8Form form{false, 0xFF};
  for (unsigned code = 0; code < 0x10000; ++code) {
    std::string sjis;
    if (code < 0x100) {
      sjis += static_cast<char>(code);
    } else {
      if (!IsLeadByte(static_cast<uint8_t>(code >> 8))) continue;
      sjis += static_cast<char>(code >> 8);
      sjis += static_cast<char>(code & 0xFF);
    }
    sjis += "z";
    Utf8Marks marks;
    ASSERT_EQ(EncodeInBlocks(form, sjis, sjis.size(), marks), OldEncode(nullptr, sjis)) << std::hex << code;
  }
}

// Decodes the text in blocks as the text codec does (its markers' bytes
// held the same), then encodes it back, with Shift-JIS of the engine's kind
// around it (lone lead bytes, a lead byte before a control byte, at the end
// of a block), as the text codec does.
template <typename Random>
void CheckBothWays(const std::string& text, bool marked, size_t block, bool loneLead, Random& random) {
  Utf8Form form{marked, 0xFF};
  Utf8Passage passage;
  std::string expected = OldDecode(marked ? &passage : nullptr, text);
  std::vector<std::string> held;
  std::string sjis = DecodeInBlocks(form, text, block, &held);
  ASSERT_EQ(sjis, expected);
  ASSERT_EQ(held, std::vector<std::string>(passage.held.begin(), passage.held.end()));
  std::string engineOutput = sjis + (loneLead ? "\x82" : "\x82\r\x83");
  Utf8Passage passageBack = passage;
  std::string back = OldEncode(marked ? &passageBack : nullptr, engineOutput);
  Utf8Marks marks;
  for (const std::string& h : held) {
    marks.bytes.insert(marks.bytes.end(), h.begin(), h.end());
    marks.lengths.push_back(static_cast<uint8_t>(h.size()));
  }
  size_t backBlock = block > 16 ? block : 1 + random() % 7;
  ASSERT_EQ(EncodeInBlocks(form, engineOutput, backBlock, marks), back);
}

// Random text of well-formed characters of every length, characters
// without a Shift-JIS form, malformed and cut-off sequences and control
// bytes, through both directions in blocks of every size.
TEST_P(Utf8CodecOn, RandomTextInAnyBlocksGivesTheTextCodecsBytes) {
  const std::vector<std::string> pieces = {"a",
                                           " ",
                                           "\r\n",
                                           "\n",
                                           "\r",
                                           std::string(1, '\0'),
                                           "\x1a",
                                           "名",
                                           "古",
                                           "屋",
                                           "ｶ",
                                           "～",
                                           "\\",
                                           "é",
                                           "€",
                                           "😀",
                                           "\xF0\x9F",
                                           "\xE3\x81",
                                           "\xE3",
                                           "\xC3",
                                           "\x80",
                                           "\xBF",
                                           "\xFF",
                                           "\xFE",
                                           "\xFD",
                                           "\xC0\x80",
                                           "\xE0\x80\x80",
                                           "\xED\xA0\x80",
                                           "\xF4\x90\x80\x80",
                                           "\xEF\xBB\xBF",
                                           "\xE2\x82\xAC",
                                           "①",
                                           "髙"};
  std::mt19937 random(2718);
  for (int round = 0; round < 1200; ++round) {
    SCOPED_TRACE(round);
    std::string text;
    for (size_t n = random() % 60; n > 0; --n) text += pieces[random() % pieces.size()];
    // Small blocks, blocks of a few looks of 16 bytes, the whole text.
    size_t block = round % 3 == 0 ? 1 + random() % 9 : round % 3 == 1 ? 16 + random() % 48 : text.size() + 1;
    CheckBothWays(text, round % 3 != 0, block, round % 2 == 1, random);
  }
}

// Long text of the common characters (ASCII between Japanese words, line
// ends), with now and then a character of another kind, in large blocks:
// the text is mostly taken 16 bytes at a look, and a look with anything
// else in it is taken again character by character.
TEST_P(Utf8CodecOn, CommonTextWithRareOthersGivesTheTextCodecsBytes) {
  const std::vector<std::string> common = {"a",  "b",  " ",  "\n", "\r\n", "名", "古", "屋", "の",
                                           "ア", "、", "。", "ｶ",  "～",   "①",  "髙", "12"};
  const std::vector<std::string> rare = {"é",
                                         "€",
                                         "😀",
                                         "\xE3\x81",
                                         "\xC3",
                                         "\x80",
                                         "\xFF",
                                         "\xFE",
                                         "\xED\xA0\x80",
                                         "\xE0\x80\x80",
                                         "\xEF\xBB\xBF",
                                         "\u4E02",
                                         std::string(1, '\0'),
                                         "\x1a"};
  std::mt19937 random(1618);
  for (int round = 0; round < 600; ++round) {
    SCOPED_TRACE(round);
    std::string text;
    auto oneIn = 4 + random() % 200;
    for (size_t n = random() % 400; n > 0; --n) {
      text += random() % oneIn == 0 ? rare[random() % rare.size()] : common[random() % common.size()];
    }
    size_t block = round % 2 ? text.size() + 1 : 17 + random() % 300;
    CheckBothWays(text, round % 3 != 0, block, round % 4 == 1, random);
  }
}

// Every code point and every Shift-JIS pair among long text, so that each
// is met in a look of 16 bytes too.
TEST_P(Utf8CodecOn, EveryCharacterAmongLongTextGivesTheTextCodecsBytes) {
  std::mt19937 random(31);
  for (bool marked : {true, false}) {
    std::string text;
    for (char32_t cp = 1; cp < 0x10000; ++cp) {
      if (cp >= 0xD800 && cp <= 0xDFFF) continue;
      AppendUtf8(text, cp);
      text += cp % 3 ? "名" : "a";
    }
    CheckBothWays(text, marked, text.size() + 1, false, random);
  }
  std::string sjis;
  for (unsigned code = 0x100; code < 0x10000; ++code) {
    if (!IsLeadByte(static_cast<uint8_t>(code >> 8))) continue;
    sjis += static_cast<char>(code >> 8);
    sjis += static_cast<char>(code & 0xFF);
    sjis += code % 5 ? "\x96\xbc" : "z";
  }
  for (unsigned b = 0; b < 0x100; ++b) sjis += static_cast<char>(b);
  Utf8Marks marks;
  Utf8Form form{false, 0xFF};
  ASSERT_EQ(EncodeInBlocks(form, sjis, sjis.size(), marks), OldEncode(nullptr, sjis));
}

// Each odd one at every place of a look (and across the end of one): in
// UTF-8 among kana, kanji and ASCII both ways; in Shift-JIS among pairs
// whose trail bytes may be lead bytes, lone lead bytes, a lead byte before
// a byte that is no trail byte, markers and bytes that are no character.
TEST_P(Utf8CodecOn, EachOddOneAtEveryPlaceOfALookGivesTheTextCodecsBytes) {
  const std::string common = "名古屋の ア、ｶ12髙～①。\n";
  std::string text;
  while (text.size() < 200) text += common;
  const std::vector<std::string> odd = {"é",
                                        "😀",
                                        "\xE3\x81",
                                        "\xC3",
                                        "\x80",
                                        "\xFF",
                                        "\xED\xA0\x80",
                                        "\xE0\x80\x80",
                                        "\xEF\xBB\xBF",
                                        "\u4E02",
                                        "\xE3\x81\xE3\x81\x82",
                                        "\xBF\xBF"};
  std::mt19937 random(99);
  for (const std::string& o : odd) {
    for (size_t at = 0; at + 1 < text.size(); ++at) {
      if ((static_cast<uint8_t>(text[at]) & 0xC0) == 0x80) continue;
      SCOPED_TRACE(testing::Message() << "odd one " << o.size() << " bytes at " << at);
      CheckBothWays(text.substr(0, at) + o + text.substr(at), at % 2 == 0, text.size() + 8, at % 3 == 0, random);
    }
  }
  // Trail bytes in the lead bytes' range (名 96h BCh, 古 8Ch C3h, 屋 89h AEh),
  // in 40h-7Eh (ア 83h 41h), a single byte (ｶ B6h).
  const std::string sjis = SJ("名古屋のア、") + "\xB6" + "ab\r\n";
  std::string base;
  while (base.size() < 200) base += sjis;
  const std::vector<std::string> oddSjis = {"\x82", "\x82\r", "\x82\x7F", "\x82\x20", "\xFF",        "\xFE",
                                            "\xFD", "\x80",   "\xA0",     "\x82\xFD", "\x81\x81\x81"};
  for (bool marked : {false, true}) {
    Utf8Form form{marked, 0xFF};
    for (const std::string& o : oddSjis) {
      for (size_t at = 0; at <= base.size(); ++at) {
        std::string in = base.substr(0, at) + o + base.substr(at);
        SCOPED_TRACE(testing::Message() << "odd one " << o.size() << " bytes at " << at);
        Utf8Passage passage;
        passage.marker = 0xFF;
        passage.held = {"😀", "\xC3"};
        Utf8Marks marks;
        for (const std::string& h : passage.held) {
          marks.bytes.insert(marks.bytes.end(), h.begin(), h.end());
          marks.lengths.push_back(static_cast<uint8_t>(h.size()));
        }
        std::string expected = OldEncode(marked ? &passage : nullptr, in);
        size_t block = at % 2 ? in.size() : 1 + at % 97;
        ASSERT_EQ(EncodeInBlocks(form, in, block, marks), expected);
      }
    }
  }
}

TEST(Utf8Codec, CutsOnlyBehindTwoWholeCharactersWithShiftJisForms) {
  struct Case {
    std::string text;  // the cut is looked for behind it
    bool found;
    std::string pair;  // the last two bytes of the Shift-JIS form
  };
  const std::vector<Case> cases = {
      {"ab", true, "ab"},
      {"x名", true, SJ("名")},
      {"名a", true, std::string(1, SJ("名")[1]) + "a"},
      {"a\xE5\x90", false, ""},  // a sequence cut off
      {"a😀", false, ""},         // no Shift-JIS form: a marker
      {"aé", false, ""},
      {"\x80"
       "a",
       false, ""},       // a malformed byte before
      {"a", false, ""},  // one character only
      {"", false, ""},
  };
  for (const Case& c : cases) {
    uint8_t first = 0;
    uint8_t second = 0;
    bool found = Utf8PairBefore(Bytes(c.text), c.text.size(), first, second);
    EXPECT_EQ(found, c.found) << c.text;
    if (found && c.found) {
      EXPECT_EQ(std::string({static_cast<char>(first), static_cast<char>(second)}), c.pair) << c.text;
    }
  }
}

}  // namespace

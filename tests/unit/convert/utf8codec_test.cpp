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

// Every code point below 10000h (the surrogates as the malformed bytes
// they are), alone and between ASCII, with a marker and with 〓.
TEST(Utf8Codec, DecodesEveryCharacterAsTheTextCodecDoes) {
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
TEST(Utf8Codec, EncodesEveryShiftJisCodeAsTheTextCodecDoes) {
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

// Random text of well-formed characters of every length, characters
// without a Shift-JIS form, malformed and cut-off sequences and control
// bytes, through both directions in blocks of every size.
TEST(Utf8Codec, RandomTextInAnyBlocksGivesTheTextCodecsBytes) {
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
  for (int round = 0; round < 400; ++round) {
    SCOPED_TRACE(round);
    std::string text;
    for (size_t n = random() % 60; n > 0; --n) text += pieces[random() % pieces.size()];
    bool marked = round % 3 != 0;
    Utf8Form form{marked, 0xFF};
    Utf8Passage passage;
    std::string expected = OldDecode(marked ? &passage : nullptr, text);
    size_t block = 1 + random() % 9;
    std::vector<std::string> held;
    std::string sjis = DecodeInBlocks(form, text, block, &held);
    ASSERT_EQ(sjis, expected);
    ASSERT_EQ(held, std::vector<std::string>(passage.held.begin(), passage.held.end()));
    // Back again, with Shift-JIS of the engine's kind around it: lone lead
    // bytes, a lead byte before a control byte, at the end of a block.
    std::string engineOutput = sjis + (round % 2 ? "\x82" : "\x82\r\x83");
    Utf8Passage passageBack = passage;
    std::string back = OldEncode(marked ? &passageBack : nullptr, engineOutput);
    Utf8Marks marks;
    for (const std::string& h : held) {
      marks.bytes.insert(marks.bytes.end(), h.begin(), h.end());
      marks.lengths.push_back(static_cast<uint8_t>(h.size()));
    }
    ASSERT_EQ(EncodeInBlocks(form, engineOutput, 1 + random() % 7, marks), back);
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

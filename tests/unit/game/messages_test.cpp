/*
 * Checks the table of game messages as bytes of Shift-JIS, since both the lengths and the rows of
 * the message box are counted in bytes. Entries are numbered from 1. One test pins every length,
 * one compares chosen texts whole, and one walks each text character by character against the
 * box's row width.
 */
#include <gtest/gtest.h>

#include <string>

#include "game/game_screen.h"
#include "headless.h"
#include "text/charset.h"

namespace {

TEST(GameMessagesTest, EveryTextHasItsLengthInBytes) {
  // Entry n is at index n - 1. Entry 2 has 35 two-byte characters, hence 70. Entries 19 and 24 are
  // empty on purpose and still keep their numbers.
  const size_t lengths[kGameMessageCount] = {
      52, 70, 74, 52, 88, 70, 52,              // the styles 1-7
      36, 34, 16, 20, 38, 36, 48, 16, 42, 10,  // comments 1-10
      34, 0,  5,  34, 38, 28, 0,  39, 28, 28,  // comments 11-20
      38, 28, 22, 28, 46, 28, 28, 50, 28, 28,  // comments 21-30
      8,  8,  8,  8,                           // the shouts
  };
  for (int entry = 1; entry <= kGameMessageCount; ++entry) {
    EXPECT_EQ(GameMessage(entry).size(), lengths[entry - 1]) << "entry " << entry << ": " << U8(GameMessage(entry));
  }
}

TEST(GameMessagesTest, TextsKeepTheirBlanksAndSymbols) {
  struct Case {
    int entry;
    std::string sjis;
  } cases[] = {
      {2, SJ("お！！逆噴射野郎ではないか？！！　　　　点が減るから慎重に行きゃーせ！")},
      {13, SJ("ＶＩＶＡ！") + std::string(10, ' ') + "LOABLE SOLAMENTE"},
      {16, std::string(20, ' ') + SJ("真剣にやっとるんきゃ？")},
      {17, std::string(10, ' ')},
      {19, ""},
      {20, "....."},
      {24, ""},
      {25, SJ("まぁあかん。        まだやりゃーすか???")},
      {30, "OFRECED ORACIONES!    "},
      {38, "SINGLE! "},
      {39, "DOUBLE! "},
      {40, "TRIPLE! "},
      {41, "TETRIS!!"},
  };
  for (const Case& c : cases) EXPECT_EQ(std::string(GameMessage(c.entry)), c.sjis) << "entry " << c.entry;
  EXPECT_EQ(std::string(kSumoCry), SJ("どすこーい!!"));
}

// The message box shows 20 bytes a row: no text may have a two-byte
// character across the end of a row.
TEST(GameMessagesTest, NoCharacterIsCutAtTheEndOfARowOfTheMessageBox) {
  for (int entry = 1; entry <= kGameMessageCount; ++entry) {
    std::string_view text = GameMessage(entry);
    for (size_t i = 0; i < text.size();) {
      bool lead = IsLeadByte(static_cast<unsigned char>(text[i]));
      if (lead) {
        // A lead byte at offset 19 of a row would have its second byte at the start of the next.
        EXPECT_NE(i % 20, 19u) << "entry " << entry << " at byte " << i;
        ASSERT_LT(i + 1, text.size()) << "entry " << entry << " ends in a lead byte";
      }
      i += lead ? 2 : 1;
    }
    // Five rows of 20 bytes.
    EXPECT_LE(text.size(), 100u);
  }
}

}  // namespace

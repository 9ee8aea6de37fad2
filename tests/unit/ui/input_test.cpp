/*
 * Plays typed keys to the one-line input field and to the menu bar on a headless screen, then
 * compares the result, the text, the screen cells and the cursor. Each test places the cursor or
 * draws the bar first, queues all its keys with Type, and only then makes the call that reads
 * them, so the queue has to hold the key that ends the call. The parameterized tests run one body
 * over a table of keys and expected outcomes.
 */
#include <gtest/gtest.h>

#include <ostream>

#include "headless.h"
#include "ui/frame.h"
#include "ui/input.h"
#include "ui/state.h"

namespace {

class InputLineTest : public ::testing::Test {
 protected:
  HeadlessTest headless;
  // The field begins at column 10 of row 5. MoveCursor takes the column first, while
  // ScreenTextSjis takes the row first, so the same place is written (5, 10) there.
  void SetUp() override { MoveCursor(10, 5); }
};

TEST_F(InputLineTest, AFullFieldWaitsForReturnAndRefusesMore) {
  // Fifteen letters for a field of 13: N and O are refused, and the field still waits for the
  // Return.
  Type("ABCDEFGHIJKLMNO\r");
  std::string text;
  EXPECT_TRUE(InputLine(13, text));
  EXPECT_EQ(text, "ABCDEFGHIJKLM");
  EXPECT_EQ(PollKey(), 0);  // the Return was the field's own
  // The fourteenth cell is read as well, to show that the refused letters were not drawn past the
  // field.
  EXPECT_EQ(ScreenTextSjis(5, 10, 14), "ABCDEFGHIJKLM ");
}

TEST_F(InputLineTest, AFullFieldTakesBackspaceThenMore) {
  // D is refused at the limit of 3, so the backspace takes C and leaves room for Z: ABC, AB, ABZ.
  Type(
      "ABC"
      "D"
      "\x08"
      "Z\r");
  std::string text;
  EXPECT_TRUE(InputLine(3, text));
  EXPECT_EQ(text, "ABZ");
  EXPECT_EQ(ScreenTextSjis(5, 10, 4), "ABZ ");
}

TEST_F(InputLineTest, ReturnOnAnEmptyLineIsFalse) {
  Type("\r");
  // Starts with a letter in it to show that the call empties the string.
  std::string text = "x";
  EXPECT_FALSE(InputLine(13, text));
  EXPECT_EQ(text, "");
}

TEST_F(InputLineTest, BackspaceOnAnEmptyLineWritesNothing) {
  // The literal is split after the backspaces because a, b and c are hex digits and would be read
  // as part of the escape.
  Type(
      "\x08\x08"
      "ab\x08"
      "c\r");
  std::string text;
  EXPECT_TRUE(InputLine(13, text));
  EXPECT_EQ(text, "ac");
  // Reads from column 9, one cell left of the field, where a backspace on the empty line would
  // have left its trace.
  EXPECT_EQ(ScreenTextSjis(5, 9, 4), " ac ");
  EXPECT_EQ(CursorColumn(), 12);
}

TEST_F(InputLineTest, EscapeCancelsButKeepsTheBytes) {
  Type("ab\x1b");
  std::string text;
  // The result is false as for an empty line, so only the text tells the two apart.
  EXPECT_FALSE(InputLine(13, text));
  EXPECT_EQ(text, "ab");
}

TEST_F(InputLineTest, OtherControlBytesAreIgnored) {
  // The bytes 09 and 06 neither end the field nor take up room in it.
  Type(
      "a\x09\x06"
      "b\r");
  std::string text;
  EXPECT_TRUE(InputLine(13, text));
  EXPECT_EQ(text, "ab");
  EXPECT_EQ(ScreenTextSjis(5, 10, 3), "ab ");
}

// What the field shows is what it holds: two-byte characters are taken and
// given back whole.
struct FieldCase {
  // Becomes the last part of the test's name, so it may hold only letters, digits and underscores.
  const char* name;
  // Counted in bytes, so a two-byte character uses up two.
  int16_t limit;
  std::string keys;
  std::string text;    // what InputLine gives
  std::string screen;  // the field's cells afterwards (Shift-JIS, blanks included)
};

// The case's name where GoogleTest shows a parameter (ctest's list, a
// failure), not a dump of its bytes.
void PrintTo(const FieldCase& c, std::ostream* os) { *os << c.name; }

class InputFieldTest : public ::testing::TestWithParam<FieldCase> {
 protected:
  HeadlessTest headless;
};

// A character goes in whole or not at all. With a limit of 3, "xy" leaves one byte: 82 A0 is
// refused, but a z typed after it still fits and gives "xyz".
TEST_P(InputFieldTest, HoldsWholeCharacters) {
  const FieldCase& c = GetParam();
  MoveCursor(10, 5);
  Type(c.keys);
  std::string text;
  InputLine(c.limit, text);
  EXPECT_EQ(text, c.text);
  EXPECT_EQ(ScreenTextSjis(5, 10, static_cast<int>(c.screen.size())), c.screen);
  // A two-byte character covers two cells, so the number of bytes is also the number of columns
  // the cursor has moved.
  EXPECT_EQ(CursorColumn(), 10 + static_cast<int>(text.size()));
}

// 辞 is 8E AB, 書 8F 91, あ 82 A0.
INSTANTIATE_TEST_SUITE_P(
    Keys, InputFieldTest,
    ::testing::Values(FieldCase{"BackspaceTakesATwoByteCharacter", 13, "\x8e\xab\x8f\x91\x08X.DIC\r",
                                "\x8e\xab"
                                "X.DIC",
                                "\x8e\xab"
                                "X.DIC   "},
                      FieldCase{"TheLimitCountsBytes", 3,
                                "\x82\xa0"
                                "x"
                                "y\r",
                                "\x82\xa0x", "\x82\xa0x "},
                      FieldCase{"NoLeadByteAloneInTheLastByte", 3, "xy\x82\xa0\r", "xy", "xy  "},
                      FieldCase{"ASingleByteStillFitsAfterARefusedCharacter", 3, "xy\x82\xa0z\r", "xyz", "xyz "},
                      FieldCase{"ALoneLeadByteIsDropped", 13, "a\x82\rb", "a", "a  "},
                      FieldCase{"HalfWidthKatakanaIsOneByte", 2, "\xb1\xb2\xb3\r", "\xb1\xb2", "\xb1\xb2 "},
                      FieldCase{"BackspaceOverMixedText", 13, "a\x82\xa0\x08\x08\x82\xa0\r", "\x82\xa0", "\x82\xa0  "}),
    [](const ::testing::TestParamInfo<FieldCase>& p) { return std::string(p.param.name); });

struct MenuCase {
  const char* name;
  int16_t start;
  std::string keys;
  // Return, Down and Up give the item itself, while a key that picks item k directly gives -k: F3
  // gives -2.
  int16_t result;
  // Kept apart from the result because they can differ: Escape gives 7 and leaves the highlight on
  // item 5.
  int highlighted;  // item shown reversed afterwards
};

void PrintTo(const MenuCase& c, std::ostream* os) { *os << c.name; }

class SelectMenuItemTest : public ::testing::TestWithParam<MenuCase> {
 protected:
  HeadlessTest headless;
};

// Samples one cell of the item in row 25. The items are nine columns apart, so item 8 is read at
// column 73.
bool IsReversed(int item) { return CellAt(9 * item + 1, 25).reverse; }

TEST_P(SelectMenuItemTest, ResultAndHighlight) {
  const MenuCase& c = GetParam();
  InitScreenTexts();
  // Set before the bar is drawn and passed to SelectMenuItem as well, so that the drawn bar and
  // the selection start from the same item.
  MenuItem = c.start;
  DrawMenuBar();
  Type(c.keys);
  EXPECT_EQ(SelectMenuItem(c.start), c.result);
  // All nine items are looked at, so a highlight left behind on the old item fails too.
  for (int i = 0; i <= 8; ++i) EXPECT_EQ(IsReversed(i), i == c.highlighted) << "item " << i;
  EXPECT_EQ(Screen().cursorShape, 0);
}

// Moves wrap within 0 to 8, and the last case goes 2, 3, 4, 3 before Return.
INSTANTIATE_TEST_SUITE_P(
    Keys, SelectMenuItemTest,
    ::testing::Values(MenuCase{"LeftWrapsToEnd", 0, "\x08\r", 8, 8}, MenuCase{"RightWrapsToStart", 8, "\x0c\r", 0, 0},
                      MenuCase{"TabWrapsToStart", 8, "\x09\r", 0, 0}, MenuCase{"EscapeIsTheBossKey", 5, "\x1b", 7, 5},
                      MenuCase{"ReturnConfirms", 5, "\r", 5, 5}, MenuCase{"DownConfirms", 5, "\x0a", 5, 5},
                      MenuCase{"UpConfirms", 5, "\x0b", 5, 5}, MenuCase{"QuestionMarkIsHelp", 2, "?", -6, 6},
                      MenuCase{"F3File", 4, "\x06", -2, 2}, MenuCase{"F4Convert", 2, "\x18", -3, 3},
                      MenuCase{"F5Dictionary", 2, "\x0e", -4, 4}, MenuCase{"F7Drive", 2, "\x04", -5, 5},
                      MenuCase{"F8Help", 2, "\x07", -6, 6}, MenuCase{"F9Game", 2, "\x10", -7, 7},
                      MenuCase{"CtrlQThenReturnEnds", 2, "\x11\r", 8, 8},
                      MenuCase{"PagingKeysDoNothing", 3, "\x03\x12 \x14\x1e\r", 3, 3},
                      MenuCase{"MovesThenConfirms", 2, "\x0c\x0c\x08\r", 3, 3}),
    [](const ::testing::TestParamInfo<MenuCase>& p) { return std::string(p.param.name); });

}  // namespace

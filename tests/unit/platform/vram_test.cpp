/*
 * Checks how bytes written to an 80 by 25 text screen land in its cells: wrapping, scrolling,
 * control bytes, attributes and the pairing of two-byte Shift-JIS characters. Tests set the cursor
 * and attributes, write bytes, then read the result back as cells, as raw Shift-JIS or as UTF-8
 * text. Cursor, colour, reverse and output mode are state shared by these free functions and stay
 * in force from one call to the next, so the order of calls within a test matters.
 */
#include <gtest/gtest.h>

#include <string>

#include "headless.h"
#include "platform/screen/vram.h"

using namespace std::string_literals;

namespace {

class VramTest : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture object for each test, so this member is constructed before the
  // body runs and destroyed after it.
  HeadlessTest headless;
};

// Every two-byte character on screen has both of its halves.
void ExpectConsistent() {
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int col = 1; col <= kScreenColumns; ++col) {
      const Cell& c = CellAt(col, row);
      if (c.kind == CellKind::Lead) {
        // The ASSERT ends the walk before CellAt is asked for a column past the last one. It
        // returns from this helper only; the calling test goes on.
        ASSERT_LT(col, kScreenColumns) << "lead byte in the last column, row " << row;
        EXPECT_EQ(CellAt(col + 1, row).kind, CellKind::Trail) << col << "," << row;
      }
      if (c.kind == CellKind::Trail) {
        ASSERT_GT(col, 1);
        EXPECT_EQ(CellAt(col - 1, row).kind, CellKind::Lead) << col << "," << row;
      }
    }
  }
}

TEST_F(VramTest, WritingPastColumn80GoesOnInTheNextRow) {
  MoveCursor(78, 3);
  // Columns 78 to 80 take "abc"; "d" opens row 4 and leaves the cursor in column 2.
  WriteText("abcd");
  EXPECT_EQ(ScreenTextSjis(3, 78, 3), "abc");
  EXPECT_EQ(ScreenTextSjis(4, 1, 1), "d");
  EXPECT_EQ(CursorColumn(), 2);
  EXPECT_EQ(CursorRow(), 4);
}

TEST_F(VramTest, EightyBytesLeaveTheCursorOnTheNextRow) {
  MoveCursor(1, 23);
  // Filling column 80 is enough to wrap: the cursor moves on without waiting for an 81st byte.
  WriteText(std::string(80, 'x'));
  EXPECT_EQ(CursorColumn(), 1);
  EXPECT_EQ(CursorRow(), 24);
}

TEST_F(VramTest, WritingPastTheLastRowScrollsUp) {
  MoveCursor(1, 1);
  WriteText("top");
  MoveCursor(1, 2);
  WriteText("second");
  MoveCursor(75, 25);
  // Six bytes fill columns 75 to 80 of row 25. The scroll lifts them to row 24, and "789" starts
  // the new last row.
  WriteText("123456789");
  EXPECT_EQ(RowTrimmed(1), "second");
  EXPECT_EQ(RowText(24, 75, 6), "123456");  // the old row 25
  EXPECT_EQ(RowTrimmed(25), "789");
  EXPECT_EQ(CursorRow(), 25);
}

TEST_F(VramTest, LeadByteInColumn80MovesToTheNextRowFirst) {
  MoveCursor(80, 5);
  // A pair is not split over two rows: column 80 stays blank and both halves go to columns 1 and 2
  // of row 6.
  WriteText("あ"_sj);
  EXPECT_EQ(CellAt(80, 5).code, ' ');
  EXPECT_EQ(RowText(6, 1, 2), "あ");
  EXPECT_EQ(CursorColumn(), 3);
  ExpectConsistent();
}

TEST_F(VramTest, BellBackspaceReturnAndLineFeedAct) {
  MoveCursor(10, 5);
  // Backspace steps from column 12 to 11, so "c" replaces "b". The literal is split because
  // "\x08c" would be read as one hex escape.
  WriteText(
      "ab\x08"
      "c\x07");
  EXPECT_EQ(ScreenTextSjis(5, 10, 2), "ac");
  EXPECT_EQ(Screen().bells, 1u);
  WriteText(
      "\r"
      "X\n"
      "Y");
  EXPECT_EQ(ScreenTextSjis(5, 1, 1), "X");
  EXPECT_EQ(ScreenTextSjis(6, 2, 1), "Y");  // LF goes down without going to column 1
}

TEST_F(VramTest, OtherControlBytesAreGlyphsOfOneColumn) {
  MoveCursor(1, 8);
  // The s suffix keeps the NUL byte; as a plain C string the text would end there, two bytes short
  // of the eight expected.
  WriteText("\x09\x1b[31m\x00\x1f"s);
  EXPECT_EQ(ScreenTextSjis(8, 1, 8), "\x09\x1b[31m\x00\x1f"s);
  EXPECT_EQ(CursorColumn(), 9);
  EXPECT_EQ(RowText(8, 1, 1), "\u2409");  // the picture of TAB
}

TEST_F(VramTest, WritingOverHalfACharacterBlanksTheOtherHalf) {
  MoveCursor(1, 2);
  WriteText("あいう"_sj);
  MoveCursor(2, 2);  // the second half of あ
  WriteText("x");
  MoveCursor(3, 2);  // the first half of い
  WriteText("y");
  // "x" in column 2 blanks column 1, and "y" in column 3 blanks column 4.
  EXPECT_EQ(ScreenTextSjis(2, 1, 6), " xy " + std::string("う"_sj));
  ExpectConsistent();
  // A two-byte character written over the halves of two others.
  MoveCursor(1, 3);
  WriteText("かき"_sj);
  MoveCursor(2, 3);
  // Columns 2 and 3 hold the end of one character and the start of the next, so columns 1 and 4
  // are blanked.
  WriteText("ア"_sj);
  EXPECT_EQ(RowText(3, 1, 4), " ア ");
  ExpectConsistent();
  // Clearing from the middle of a character.
  MoveCursor(1, 4);
  WriteText("漢字"_sj);
  MoveCursor(4, 4);
  ClearToEndOfRow();
  EXPECT_EQ(RowText(4, 1, 4), "漢  ");
  ExpectConsistent();
}

TEST_F(VramTest, ALeadByteWaitsForItsSecondByteAcrossWrites) {
  MoveCursor(5, 6);
  WriteText("\x82");
  WriteText("\xa0");
  EXPECT_EQ(RowText(6, 5, 2), "あ");
  EXPECT_EQ(CursorColumn(), 7);
  // Without a second byte it becomes a glyph of its own.
  WriteText("\x82");
  // Moving away must settle the waiting byte at its old place, column 7, not at the new cursor
  // position.
  MoveCursor(1, 1);
  EXPECT_EQ(CellAt(7, 6).kind, CellKind::Single);
  EXPECT_EQ(CellAt(7, 6).code, 0x82);
  EXPECT_EQ(CellAt(8, 6).code, ' ');
  ExpectConsistent();
}

TEST_F(VramTest, ALeadByteFollowedByAControlByteIsAloneToo) {
  MoveCursor(1, 7);
  // CR is not taken as the second byte and still acts, so "b" lands in column 1 of row 8.
  WriteText("a\x82\r\nb"s);
  EXPECT_EQ(CellAt(2, 7).kind, CellKind::Single);
  EXPECT_EQ(ScreenTextSjis(8, 1, 1), "b");
  ExpectConsistent();
}

TEST_F(VramTest, ColoursAndReverseGoIntoTheCells) {
  SetTextColor(3);
  SetReverse(32);
  MoveCursor(1, 1);
  WriteText("ab");
  ClearToEndOfRow();
  EXPECT_EQ(CellAt(1, 1).color, 3);
  EXPECT_TRUE(CellAt(1, 1).reverse);
  EXPECT_TRUE(CellAt(80, 1).reverse);  // cleared cells take the current attributes
  SetReverse(0);
  SetTextColor(6);
  EXPECT_TRUE(CellAt(1, 1).reverse);
  // Clearing left the cursor in column 3, so "c" replaces a reversed blank with the new
  // attributes.
  WriteText("c");
  EXPECT_FALSE(CellAt(3, 1).reverse);
  EXPECT_EQ(CellAt(3, 1).color, 6);
}

TEST_F(VramTest, CursorPositionsOutsideTheScreenAreIgnored) {
  MoveCursor(10, 10);
  // One step outside on each side. The whole move is dropped, including the coordinate that was
  // valid.
  for (auto [col, row] : {std::pair{0, 5}, {81, 5}, {5, 0}, {5, 26}}) {
    MoveCursor(col, row);
    EXPECT_EQ(CursorColumn(), 10);
    EXPECT_EQ(CursorRow(), 10);
  }
}

TEST_F(VramTest, TwoByteOutputOffShowsBlockGraphics) {
  SetTwoByteOutput(false);
  MoveCursor(1, 5);
  WriteText("\x86\x87\x82\xa0");
  // Switched back before the cells are read: the graphic flag was fixed when the bytes were
  // written.
  SetTwoByteOutput(true);
  for (int col = 1; col <= 4; ++col) {
    EXPECT_EQ(CellAt(col, 5).kind, CellKind::Single);
    EXPECT_TRUE(CellAt(col, 5).graphic);
  }
  EXPECT_EQ(RowText(5, 1, 2), "\u2587\u2588");  // seven eighths, full block
}

TEST_F(VramTest, ModeResetAndDosConsoleSequences) {
  EXPECT_TRUE(Screen().functionKeyLine);
  WriteText("junk");
  ResetTextMode();
  EXPECT_FALSE(Screen().functionKeyLine);  // hidden by the mode reset
  EXPECT_EQ(RowTrimmed(1), "");
  SetTextColor(4);
  SetReverse(32);
  WriteText("zz");
  // Unlike WriteText, which stores ESC as a glyph, this call acts on the sequences: attributes
  // back to normal, screen cleared with the cursor at the top left, function key line shown.
  WriteDosStandardOutput("\x1b[m\x1b[2J\x1b[>1l");
  EXPECT_EQ(RowTrimmed(1), "");
  EXPECT_EQ(Screen().color, 7);
  EXPECT_FALSE(Screen().reverse);
  EXPECT_TRUE(Screen().functionKeyLine);
  EXPECT_EQ(CursorColumn(), 1);
  EXPECT_EQ(CursorRow(), 1);
}

}  // namespace

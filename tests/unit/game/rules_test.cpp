/*
 * Drives the rules of the falling-piece game directly, without the game loop: shapes, fit, random
 * draws, locking, full rows and the special moves. The board is global state that the rules read
 * and change, and some of them also draw, so the tests look at both BoardCell and the headless
 * screen. The usual path is to lock a piece, have FindRuns collect the full rows near it, and pass
 * that list to RemoveRuns. Coordinates are given as column, then row, with row 1 at the top and
 * row 20 on the floor.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "game/game_rules.h"
#include "headless.h"
#include "platform/base/random.h"

namespace {

class GameRulesTest : public ::testing::Test {
 protected:
  // The board outlives a test, so cells left by the one before would otherwise block or fill rows
  // here.
  void SetUp() override { ClearBoard(); }
  HeadlessTest headless;
};

// A piece as a picture of four rows (dy -1 to 2) of four columns (dx -1 to
// 2): "P" the pivot, "#" the other cells.
std::string PictureOf(int kind, int rotation) {
  // Starts out empty, so a cell that is no longer "." when its turn comes has been hit twice.
  std::string rows[4] = {"....", "....", "....", "...."};
  // Any pivot would do; 5, 5 is subtracted again below and leaves only the offsets.
  PieceCells cells = CellsOfPiece(kind, rotation, 5, 5);
  for (int i = 0; i < 4; ++i) {
    int dx = cells.column[i] - 5;
    int dy = cells.row[i] - 5;
    // Must come before the indexing: an offset outside the range would write beyond the four
    // strings.
    if (dx < -1 || dx > 2 || dy < -1 || dy > 2) return "outside the picture";
    char& c = rows[dy + 1][static_cast<size_t>(dx + 1)];
    if (c != '.') return "two cells in one place";
    // The first of the four cells is the pivot.
    c = i == 0 ? 'P' : '#';
  }
  return rows[0] + " " + rows[1] + " " + rows[2] + " " + rows[3];
}

TEST_F(GameRulesTest, EveryRotationOfEveryKindHasItsShape) {
  const char* shapes[7][4] = {
      // The square, the pivot its lower right cell, the same in every state.
      {"##.. #P.. .... ....", "##.. #P.. .... ....", "##.. #P.. .... ....", "##.. #P.. .... ...."},
      // The bar: upright from a row above to two below, flat from a column
      // left to two right.
      {".#.. .P.. .#.. .#..", ".... #P## .... ....", ".#.. .P.. .#.. .#..", ".... #P## .... ...."},
      // The hook: its corner down-left, up-left, up-right, down-right.
      {".#.. .P.. ##.. ....", "#... #P#. .... ....", ".##. .P.. .#.. ....", ".... #P#. ..#. ...."},
      // The mirrored hook: down-right, down-left, up-left, up-right.
      {".#.. .P.. .##. ....", ".... #P#. #... ....", "##.. .P.. .#.. ....", "..#. #P#. .... ...."},
      // The zigzag, upright and flat.
      {".#.. #P.. #... ....", "##.. .P#. .... ....", ".#.. #P.. #... ....", "##.. .P#. .... ...."},
      // The mirrored zigzag.
      {".#.. .P#. ..#. ....", ".##. #P.. .... ....", ".#.. .P#. ..#. ....", ".##. #P.. .... ...."},
      // The tee, its stem up, right, down, left.
      {".#.. #P#. .... ....", ".#.. .P#. .#.. ....", ".... #P#. .#.. ....", ".#.. #P.. .#.. ...."},
  };
  for (int kind = 1; kind <= 7; ++kind) {
    for (int rotation = 1; rotation <= 4; ++rotation) {
      // Kinds and rotations count from 1, the table from 0.
      EXPECT_EQ(PictureOf(kind, rotation), shapes[kind - 1][rotation - 1])
          << "kind " << kind << " rotation " << rotation;
    }
  }
}

TEST_F(GameRulesTest, EveryPieceStartsInRowTwoAndFitsAnEmptyWell) {
  for (int kind = 1; kind <= 7; ++kind) {
    const SpawnPosition& s = SpawnTable[kind - 1];
    EXPECT_EQ(s.row, 2);
    // Kinds 1, 3 and 5 start in column 6; 2, 4, 6 and 7 in column 5.
    EXPECT_EQ(s.column, (kind % 2 == 1 && kind != 7) ? 6 : 5) << kind;
    for (int rotation = 1; rotation <= 4; ++rotation) {
      // Row 2 is the highest start that works for all: an upright bar there already reaches up to
      // row 1.
      EXPECT_TRUE(PieceFits(kind, rotation, s.column, s.row)) << kind << "/" << rotation;
    }
  }
  EXPECT_EQ(NextRotation(1), 2);
  EXPECT_EQ(NextRotation(4), 1);
}

TEST_F(GameRulesTest, FitAtTheWallsTheFloorAndRowOne) {
  // The only filled cell, used by the last three cases. A square with its pivot at (6, 11) covers
  // (5, 10) to (6, 11) and hits it, while an upright bar with its pivot at (5, 12) begins in row
  // 11 and does not.
  BoardCell(5, 10) = 3;
  struct Case {
    int kind, rotation, column, row;
    bool fits;
    const char* what;
  } cases[] = {
      {2, 2, 2, 10, true, "flat bar touching the left wall"},
      {2, 2, 1, 10, false, "flat bar through the left wall"},
      {2, 2, 8, 10, true, "flat bar touching the right wall"},
      {2, 2, 9, 10, false, "flat bar through the right wall"},
      {2, 1, 1, 10, true, "upright bar in column 1"},
      {2, 2, 1, 12, false, "the bar turned flat in column 1 leaves the well"},
      {2, 1, 10, 18, true, "upright bar standing on the floor"},
      {2, 1, 10, 19, false, "upright bar through the floor"},
      {7, 3, 3, 19, true, "tee stem down on the floor"},
      {7, 3, 3, 20, false, "tee stem down below the floor"},
      {2, 2, 5, 1, false, "pivot in row 1"},
      {1, 1, 2, 2, true, "square with its top cells in row 1"},
      {7, 1, 2, 2, true, "tee stem up into row 1"},
      {2, 1, 3, 2, true, "upright bar from row 1"},
      {2, 1, 3, 21, false, "pivot below the well"},
      {1, 1, 6, 11, false, "square over a filled cell"},
      {1, 1, 7, 11, true, "square beside a filled cell"},
      {2, 1, 5, 12, true, "bar right under a filled cell"},
  };
  // The flat bar covers column - 1 to column + 2, so it fits from pivot column 2 to 8. The upright
  // bar reaches row + 2, so 18 is its lowest pivot row. A pivot in row 1 is refused even for the
  // flat bar, all of whose cells would be inside the well.
  for (const Case& c : cases) {
    EXPECT_EQ(PieceFits(c.kind, c.rotation, c.column, c.row), c.fits) << c.what;
  }
}

TEST_F(GameRulesTest, RandomPiecesComeInTheirProportions) {
  // A fixed seed makes the counts the same on every run, so the margins cannot fail by chance.
  SetFixedRandomSeed(2024);
  constexpr int kDraws = 140000;
  // One slot more than the highest value, so that a value is its own index. Slot 0 is used only by
  // styles, for plain pieces.
  int kinds[8] = {}, rotations[5] = {}, styles[8] = {};
  for (int i = 0; i < kDraws; ++i) {
    PieceChoice p = DrawRandomPiece();
    // These checks stop the test before a value out of range is used as an index below.
    ASSERT_GE(p.kind, 1);
    ASSERT_LE(p.kind, 7);
    ASSERT_GE(p.rotation, 1);
    ASSERT_LE(p.rotation, 4);
    ASSERT_LE(p.style, 7);
    ++kinds[p.kind];
    ++rotations[p.rotation];
    ++styles[p.style];
  }
  // Expected counts with a margin of about four standard deviations.
  for (int k = 1; k <= 6; ++k) EXPECT_NEAR(kinds[k], kDraws / 8, 500) << "kind " << k;
  // Kind 7 takes two of eight equal shares: 35000 draws against 17500 for each other kind.
  EXPECT_NEAR(kinds[7], kDraws / 4, 650) << "kind 7 comes twice as often";
  for (int r = 1; r <= 4; ++r) EXPECT_NEAR(rotations[r], kDraws / 4, 650) << "rotation " << r;
  EXPECT_NEAR(styles[0], kDraws / 2, 750) << "half the pieces are plain";
  // The other half is shared evenly by seven styles, 10000 each.
  for (int s = 1; s <= 7; ++s) EXPECT_NEAR(styles[s], kDraws / 14, 400) << "style " << s;
}

TEST_F(GameRulesTest, TheSameSeedGivesTheSamePieces) {
  std::vector<std::pair<int, int>> first, second;
  for (auto* out : {&first, &second}) {
    SetFixedRandomSeed(77);
    // Randomize comes after the seed is fixed and must leave it in force, or the two rounds would
    // part here.
    Randomize();
    for (int i = 0; i < 20; ++i) {
      PieceChoice p = DrawRandomPiece();
      // Kind and rotation are packed into one number, kind 4 in rotation 2 as 42.
      out->push_back({p.kind * 10 + p.rotation, p.style});
    }
  }
  EXPECT_EQ(first, second);
}

TEST_F(GameRulesTest, LockingFillsTheBoardAndDrawsInTheKindsColour) {
  // Neither the piece's colour nor 7, so the colour checks below cannot pass by leaving things as
  // they were.
  SetTextColor(2);
  LockPiece(4, 1, 5, 19);  // upright: (5,18) (5,19) (5,20) (6,20)
  std::set<std::pair<int, int>> filled;
  for (int c = 1; c <= 10; ++c) {
    for (int r = 1; r <= 20; ++r) {
      // The whole board is scanned, so that a cell filled by mistake elsewhere shows up too.
      if (BoardCell(c, r) != 0) {
        EXPECT_EQ(BoardCell(c, r), 4);
        filled.insert({c, r});
      }
    }
  }
  EXPECT_EQ(filled, (std::set<std::pair<int, int>>{{5, 18}, {5, 19}, {5, 20}, {6, 20}}));
  // Board cell (c, r) is at screen column 2c + 29, row r + 3.
  EXPECT_EQ(RowText(23, 39, 4), "□□");
  // Board column 5 is at screen column 39 and row 20 at screen row 23. A cell is two screen
  // columns wide, so its right neighbour is at 41.
  EXPECT_EQ(CellAt(39, 23).color, 4);
  EXPECT_EQ(CellAt(41, 23).color, 4);
  EXPECT_EQ(RowText(21, 39, 2), "□");
  EXPECT_EQ(Screen().color, 7) << "drawing leaves colour 7";
  // A colour other than the 7 that drawing leaves behind, to tell erasing from drawing.
  SetTextColor(3);
  ErasePiece(4, 1, 5, 19);
  EXPECT_EQ(RowText(23, 39, 4), "　　");
  EXPECT_EQ(Screen().color, 3) << "erasing leaves the colour alone";
}

// Fills a row of the board with kind k but for the given columns.
void FillRow(int row, std::initializer_list<int> except = {}, int kind = 3) {
  for (int c = 1; c <= kWellColumns; ++c) {
    bool skip = false;
    for (int e : except) skip = skip || e == c;
    // The excepted columns are emptied, not left alone, so the row's earlier contents do not
    // matter.
    BoardCell(c, row) = skip ? 0 : static_cast<int8_t>(kind);
  }
}

// Turns the counted array into pairs that gtest can compare and print. Only the first count
// entries are read.
std::vector<std::pair<int, int>> RunsOf(const RunList& list) {
  std::vector<std::pair<int, int>> out;
  for (int i = 0; i < list.count; ++i) out.push_back({list.runs[i].lowestRow, list.runs[i].length});
  return out;
}

// The window is the row of the piece's lowest cell and the five above it: rows 15 to 20 for a
// piece on the floor. Runs are listed from the bottom up, each by its lowest row and its length.
TEST_F(GameRulesTest, RunsAreFoundInTheSixRowsAboveTheLowestCell) {
  struct Case {
    const char* what;
    std::vector<int> fullRows;
    int kind, rotation, column, row;  // the piece just locked
    std::vector<std::pair<int, int>> runs;
  } cases[] = {
      {"one row", {20}, 1, 1, 6, 20, {{20, 1}}},
      {"four rows", {17, 18, 19, 20}, 2, 1, 5, 18, {{20, 4}}},
      {"two separate rows", {18, 20}, 2, 1, 5, 18, {{20, 1}, {18, 1}}},
      {"three separate runs", {20, 18, 17, 15}, 1, 1, 6, 20, {{20, 1}, {18, 2}, {15, 1}}},
      {"the lowest cell counts, not the pivot", {19}, 2, 1, 5, 17, {{19, 1}}},
      {"the sixth row up is scanned", {15}, 1, 1, 6, 20, {{15, 1}}},
      {"the seventh row up is not", {14}, 1, 1, 6, 20, {}},
      {"rows below the piece are not", {20}, 1, 1, 6, 18, {}},
      {"a run is cut at the window's top", {10, 11, 12, 13, 14, 15}, 1, 1, 6, 16, {{15, 5}}},
      {"six full rows, one run", {15, 16, 17, 18, 19, 20}, 1, 1, 6, 20, {{20, 6}}},
      {"the scan stops at row 1", {1, 2, 3}, 1, 1, 6, 3, {{3, 3}}},
  };
  for (const Case& c : cases) {
    ClearBoard();
    for (int r : c.fullRows) FillRow(r);
    // The piece is not locked first; its arguments only say where the window lies. For the run cut
    // at the top the lowest cell is in row 16, so the window is 11 to 16, and of the full rows 10
    // to 15 five are counted.
    EXPECT_EQ(RunsOf(FindRuns(c.kind, c.rotation, c.column, c.row)), c.runs) << c.what;
  }
}

TEST_F(GameRulesTest, RemovedRunsLetTheRowsAboveComeDown) {
  // Two runs apart: the rows between and above them close up.
  FillRow(20);
  // Each remaining row gets its own gap and kind, so that it can be recognised where it ends up.
  FillRow(19, {1, 2}, 5);
  FillRow(18);
  FillRow(17, {3}, 6);
  BoardCell(4, 1) = 2;
  RunList runs = FindRuns(1, 1, 6, 20);
  ASSERT_EQ(runs.count, 2);
  // 0 is a plain piece, 6 its pivot column. Row 19 comes down by the one row removed below it, row
  // 17 by two, to 20 and 19.
  RemoveRuns(runs, 0, 6);
  for (int c = 1; c <= 10; ++c) {
    EXPECT_EQ(BoardCell(c, 20), c <= 2 ? 0 : 5) << c;
    EXPECT_EQ(BoardCell(c, 19), c == 3 ? 0 : 6) << c;
    EXPECT_EQ(BoardCell(c, 18), 0) << c;
    EXPECT_EQ(BoardCell(c, 3), c == 4 ? 2 : 0) << "row 1 came down two rows";
    EXPECT_EQ(BoardCell(c, 1), 0);
  }
  // The rows are redrawn from the board: filled cells in their colour.
  EXPECT_EQ(RowText(23, 31, 20), "　　□□□□□□□□");
  // Board column 3 is at 2 * 3 + 29 = 35, the first filled cell of the row; column 1 at 31 is
  // empty and has colour 7.
  EXPECT_EQ(CellAt(35, 23).color, 5);
  EXPECT_EQ(CellAt(31, 23).color, 7);
  // Screen row 6 is board row 3, where the single cell from row 1 has arrived.
  EXPECT_EQ(RowText(6, 31, 20), "　　　□　　　　　　");
  EXPECT_EQ(CellAt(37, 6).color, 2);
  EXPECT_EQ(Screen().color, 7);
}

TEST_F(GameRulesTest, RunsLongerThanFourAreRemovedWhole) {
  for (int r = 15; r <= 20; ++r) FillRow(r);
  FillRow(14, {10}, 4);
  // Six rows go at once, so row 14 lands in row 20. Its gap in column 10 identifies it.
  RemoveRuns(FindRuns(1, 1, 6, 20), 0, 6);
  for (int c = 1; c <= 10; ++c) {
    EXPECT_EQ(BoardCell(c, 20), c == 10 ? 0 : 4) << c;
    for (int r = 1; r < 20; ++r) EXPECT_EQ(BoardCell(c, r), 0) << c << "," << r;
  }
}

TEST_F(GameRulesTest, DregsLeaveTheUpperRowFullToBeFoundLater) {
  FillRow(20);
  FillRow(19);
  FillRow(18, {2, 3});
  // The pivot is in row 18, two above the lowest cell, so the window is 15 to 20. Row 18 has gaps
  // and ends the run at two rows.
  RunList runs = FindRuns(2, 1, 4, 18);  // an upright bar in column 4 down to row 20
  ASSERT_EQ(RunsOf(runs), (std::vector<std::pair<int, int>>{{20, 2}}));
  // Style 1 with the pivot in column 4: the lower row of the run is emptied except for that
  // column, and the rest of the board stays where it is.
  RemoveRuns(runs, 1, 4);
  for (int c = 1; c <= 10; ++c) {
    EXPECT_EQ(BoardCell(c, 20), c == 4 ? 3 : 0) << "only the pivot column keeps its cell";
    EXPECT_EQ(BoardCell(c, 19), 3) << "the upper row stays full";
    EXPECT_EQ(BoardCell(c, 18), (c == 2 || c == 3) ? 0 : 3) << "nothing moved";
  }
  EXPECT_EQ(RowText(23, 31, 20), "　　　□　　　　　　");
  // A plain piece that lands later with row 19 in its scan removes it.
  LockPiece(2, 2, 7, 20);
  // The flat bar adds columns 6 to 9 to row 20, which stays incomplete; row 19 is therefore the
  // only full row in the window.
  runs = FindRuns(2, 2, 7, 20);
  ASSERT_EQ(RunsOf(runs), (std::vector<std::pair<int, int>>{{19, 1}}));
  RemoveRuns(runs, 0, 7);
  // Row 18 has come down into row 19 and brought its gaps in columns 2 and 3 with it.
  EXPECT_EQ(BoardCell(2, 19), 0);
  EXPECT_EQ(BoardCell(4, 19), 3);
  EXPECT_EQ(BoardCell(1, 18), 0);
}

TEST_F(GameRulesTest, SumoPushEmptiesTheBoxColumnsDownToTheFloor) {
  for (int r = 12; r <= 20; ++r) FillRow(r, {}, 6);
  // No cell of the tee covers this place, so it tells emptying the whole box from emptying just
  // the piece's shape.
  BoardCell(4, 9) = 5;  // beside the tee's stem, inside its box
  BoardCell(7, 9) = 5;  // outside the box
  // A tee with its stem up, pivot (5, 10): box columns 4-6, rows 9-10.
  int row = SumoPush(7, 1, 5, 10);
  // The result is the pivot row once the piece stands on the floor. With the stem up the pivot is
  // in the lowest row, hence 20.
  EXPECT_EQ(row, 20);
  for (int r = 9; r <= 20; ++r) {
    for (int c = 4; c <= 6; ++c) EXPECT_EQ(BoardCell(c, r), 0) << c << "," << r;
    if (r >= 12) {
      EXPECT_EQ(BoardCell(3, r), 6) << r;
      EXPECT_EQ(BoardCell(7, r), 6) << r;
    }
  }
  EXPECT_EQ(BoardCell(7, 9), 5);
  // Six half-width blanks for three cells: board column 4 is at screen column 37.
  EXPECT_EQ(RowText(23, 37, 6), "      ") << "the emptied cells are blanked on screen";
  EXPECT_EQ(RowText(12, 37, 6), "      ");
}

// Already on the floor, the square gets its own row back, and the cells beside its two columns
// stay.
TEST_F(GameRulesTest, SumoPushFromTheFloorEmptiesNothing) {
  FillRow(20, {5, 6}, 6);
  FillRow(19, {5, 6}, 6);
  EXPECT_EQ(SumoPush(1, 1, 6, 20), 20);
  EXPECT_EQ(BoardCell(4, 20), 6);
  EXPECT_EQ(BoardCell(7, 19), 6);
  // An upright bar whose lowest cell is two rows above the floor.
  BoardCell(5, 20) = 6;
  // From pivot row 16 the bar reaches down to 18 and has two rows to go, which puts the pivot in
  // row 18. The box is one column wide, so the cell in column 5 goes and the one in column 4
  // stays.
  EXPECT_EQ(SumoPush(2, 1, 5, 16), 18);
  EXPECT_EQ(BoardCell(5, 20), 0);
  EXPECT_EQ(BoardCell(4, 20), 6);
}

// A seed after which the first Random(3) gives want.
uint64_t SeedForShift(unsigned want) {
  // There is no upper bound, so want must be 0, 1 or 2; with any other value the loop would not
  // end.
  for (uint64_t seed = 1;; ++seed) {
    SetFixedRandomSeed(seed);
    // The draw has used up the generator's first number, so the caller has to set the returned
    // seed again before the code under test draws.
    if (Random(3) == want) return seed;
  }
}

TEST_F(GameRulesTest, WobbleShiftsOrTurnsWhenThePieceFits) {
  struct Case {
    const char* what;
    int kind, rotation, column;
    unsigned shift;  // 0 left, 1 none, 2 right
    int wantRotation, wantColumn;
  } cases[] = {
      {"left", 7, 1, 5, 0, 1, 4},
      {"right", 7, 1, 5, 2, 1, 6},
      {"no shift turns", 7, 1, 5, 1, 2, 5},
      {"the fourth state turns to the first", 7, 4, 5, 1, 1, 5},
      {"held at column 1, so a turn that does not fit", 2, 1, 1, 0, 1, 1},
      {"held at column 10", 2, 3, 10, 2, 3, 10},
      {"blocked by the wall", 7, 1, 9, 2, 1, 9},
      {"blocked by a cell", 2, 1, 2, 2, 1, 2},
  };
  // The column is held between 1 and 10 before the choice is made: a shift that is held back
  // counts as no shift, and a turn is tried instead. A shift that does move the column but does
  // not fit leaves the piece unchanged and is not replaced by a turn.
  for (const Case& c : cases) {
    ClearBoard();
    // Only the last case meets this cell: an upright bar with its pivot in row 10 reaches down to
    // row 12, so column 3 is closed to it.
    BoardCell(3, 12) = 1;
    SetFixedRandomSeed(SeedForShift(c.shift));
    // WobbleMove changes rotation and column in place, so it gets copies and the table stays as it
    // is.
    int rotation = c.rotation;
    int column = c.column;
    WobbleMove(c.kind, rotation, column, 10);
    EXPECT_EQ(rotation, c.wantRotation) << c.what;
    EXPECT_EQ(column, c.wantColumn) << c.what;
  }
}

}  // namespace

/*
 * Exercises the game's drawing functions and then reads the text screen back cell by cell. RowText
 * gives a row's text and CellAt the code, colour and reverse flag of one cell. The tests share the
 * global board and Stats, which the fixture resets before a test body runs. Pauses and key waits
 * are judged by how far running counters advance around a call, and a hook run when the game polls
 * the keyboard plays the part of the player. Positions are text columns and rows counted from 1,
 * where a full-width character takes two columns.
 */
#include <gtest/gtest.h>

#include <string>

#include "game/game_rules.h"
#include "game/game_screen.h"
#include "game/game_state.h"
#include "headless.h"
#include "platform/base/random.h"
#include "platform/delay.h"

namespace {

// The headless member is constructed before SetUp runs and destroyed after TearDown, so both work
// while it is alive. The board and Stats are globals and would otherwise carry values from one
// test into the next.
class GameScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearBoard();
    Stats = GameStats{};
  }
  // Some tests install hooks that fail the test or refer to its locals. Taking the hook off here
  // keeps it from running in a later test, even when a body leaves it set.
  void TearDown() override { SetPollHook(nullptr); }
  HeadlessTest headless;
};

// Takes a string and not a char because the frame pieces are several bytes long in the source
// text, which std::string(n, c) cannot repeat.
std::string Repeat(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Both ends of the column range are checked. Mind the argument order: CellAt takes column then
// row, while RowText takes row, column and width.
void ExpectAttributes(int row, int from, int to, int color, bool reverse, const char* what) {
  for (int col = from; col <= to; ++col) {
    EXPECT_EQ(CellAt(col, row).color, color) << what << " at " << col << "," << row;
    EXPECT_EQ(CellAt(col, row).reverse, reverse) << what << " at " << col << "," << row;
  }
}

TEST_F(GameScreenTest, TheTitleBarIsReverseCyan) {
  DrawGameScreen();
  EXPECT_EQ(RowText(1, 1, 44), "   ☆ＰＩＬＫＯＴＡ Ｊｒ．☆  version 1.19  ");
  ExpectAttributes(1, 1, 80, 3, true, "title bar");
  // The bar is drawn in reverse cyan, so the drawing code has to put back plain white, or whatever
  // is written next would inherit the bar's look.
  EXPECT_EQ(Screen().color, 7);
  EXPECT_FALSE(Screen().reverse);
}

TEST_F(GameScreenTest, FramesJoinIntoBoxes) {
  DrawGameScreen();
  const std::string narrowTop = "┌" + Repeat("─", 5) + "┒";
  const std::string narrowBottom = "┕" + Repeat("━", 5) + "┛";
  const std::string narrowSide = "│" + std::string(10, ' ') + "┃";
  const std::string wideTop = "┌" + Repeat("─", 10) + "┒";
  const std::string wideBottom = "┕" + Repeat("━", 10) + "┛";
  const std::string wideSide = "│" + std::string(20, ' ') + "┃";
  // Width counts screen columns, not characters. A narrow box is 14 wide: two for each side piece
  // and 10 inside. A wide one is 24, with 20 inside, which is room for ten full-width board cells.
  struct Line {
    int column, row, width;
    std::string text;
  } lines[] = {
      // The well.
      {29, 3, 24, wideTop},
      {29, 24, 24, wideBottom},
      // The preview box and its label.
      {54, 5, 14, "BLOQUE PROXIMO"},
      {53, 6, 14, narrowTop},
      {53, 7, 14, narrowSide},
      {53, 11, 14, narrowSide},
      {53, 12, 14, narrowBottom},
      // Score.
      {53, 13, 13, " TODOS PUNTOS"},
      {53, 14, 14, narrowTop},
      {53, 15, 14, "│        0 ┃"},
      {53, 16, 14, narrowBottom},
      // Lines left and the run counters.
      {15, 5, 14, " LINEAS RESTAS"},
      {15, 6, 14, narrowTop},
      {15, 7, 14, "│      50  ┃"},
      {15, 8, 14, narrowBottom},
      {15, 9, 14, narrowTop},
      {15, 10, 14, "│ SOLO     ┃"},
      {15, 11, 14, "│       0  ┃"},
      {15, 12, 14, "│ DUO      ┃"},
      {15, 13, 14, "│       0  ┃"},
      {15, 14, 14, "│ TRIO     ┃"},
      {15, 15, 14, "│       0  ┃"},
      {15, 16, 14, "│ CUARTETO ┃"},
      {15, 17, 14, "│       0  ┃"},
      {15, 18, 14, narrowBottom},
      // The credit lines.
      {2, 14, 13, "PILKO Jr. est"},
      {2, 15, 7, "EDICION"},
      {2, 16, 11, "LIMITADO de"},
      {2, 17, 12, "Las Pilkota."},
      // The message box.
      {53, 17, 16, " SISTEMA MENAJES"},
      {53, 18, 24, wideTop},
      {53, 19, 24, wideSide},
      {53, 23, 24, wideSide},
      {53, 24, 24, wideBottom},
      // The lower-left box with the hints.
      {5, 19, 24, wideTop},
      {5, 20, 24, "│TIPO ESC PARA FIN.  ┃"},
      {5, 21, 24, wideSide},
      {5, 22, 24, "│   ESTILO           ┃"},
      {5, 23, 24, "│   TIEMPO           ┃"},
      {5, 24, 24, wideBottom},
  };
  for (const Line& l : lines) EXPECT_EQ(RowText(l.row, l.column, l.width), l.text) << l.column << "," << l.row;
  for (int row = 4; row <= 23; ++row) {
    EXPECT_EQ(RowText(row, 29, 24), "│" + std::string(20, ' ') + "┃") << "well row " << row;
  }
  // The frame pieces are the PC-98 ruled-line codes.
  EXPECT_EQ(CellAt(29, 3).code, 0x86);
  // A full-width character keeps one byte of its code in each of its two cells. Column 30 is thus
  // the right half of the corner that starts at 29, and column 52 the right half of the one at 51.
  EXPECT_EQ(CellAt(30, 3).code, 0xAE);
  EXPECT_EQ(CellAt(52, 24).code, 0xBD);
  // The hint box starts at column 5 and its side takes 5 and 6. "TIPO " fills 7 to 11, so ESC
  // falls on 12 to 14, and the cells on either side must stay unreversed.
  ExpectAttributes(20, 12, 14, 7, true, "ESC");
  EXPECT_FALSE(CellAt(11, 20).reverse);
  EXPECT_FALSE(CellAt(15, 20).reverse);
  ExpectAttributes(3, 29, 52, 7, false, "frame");
}

TEST_F(GameScreenTest, TheFiguresAreMirroredWithEyesAndRedMouths) {
  DrawGameScreen();
  const char* left[] = {
      " ﾛﾛﾛ          ",  // row 3
      "  ﾛﾛ  ﾛﾛﾛ     ",  //
      "  ﾛﾛﾛﾛﾛ       ",  //
      "  ﾛﾛﾛ         ",  //
      " ﾛﾛﾛﾛ         ",  //
      " ﾛﾛﾛﾛﾛ        ",  //
      " ﾛﾛﾛﾛﾛﾛﾛﾛﾛﾛﾛ  ",  //
      " ﾛﾛﾛﾛﾛﾛﾛ @ ﾛﾛ ",  // row 10, the eye at column 10
      "  ﾛﾛﾛﾛﾛﾛﾛﾛﾛﾛﾛ ",  // row 11, the mouth at columns 11-13
      "   ﾛﾛﾛﾛﾛﾛﾛﾛﾛﾛ ",  // row 12
  };
  for (int row = 3; row <= 12; ++row) {
    EXPECT_EQ(RowText(row, 1, 14), left[row - 3]) << "row " << row;
    for (int col = 1; col <= 13; ++col) {
      const Cell& l = CellAt(col, row);
      // Column c pairs with 81 - c on the 80-column screen: the left eye at 10 has its twin at 71,
      // and the mouth at 11-13 has its twin at 68-70.
      const Cell& r = CellAt(81 - col, row);
      EXPECT_EQ(l.code, r.code) << "mirror of " << col << "," << row;
      EXPECT_EQ(l.color, r.color) << "mirror of " << col << "," << row;
      EXPECT_EQ(l.reverse, r.reverse) << "mirror of " << col << "," << row;
    }
  }
  ExpectAttributes(11, 3, 10, 6, true, "yellow body");
  ExpectAttributes(11, 11, 13, 4, true, "red mouth");
  ExpectAttributes(10, 9, 11, 6, true, "blanks around the eye are coloured too");
}

TEST_F(GameScreenTest, NumbersStandRightAlignedInTheirFields) {
  DrawGameScreen();
  // The second number is lines cleared, while the screen shows lines left out of 50, so 52 comes
  // out as -2. Negative values must keep their sign inside the field.
  Stats = {-120, 52, 3, 12, 0, 7};
  ShowScore(Stats);
  ShowLineCounters(Stats);
  ShowStyleAndDelay(5, 41);
  EXPECT_EQ(RowText(15, 56, 8), "    -120");
  EXPECT_EQ(RowText(7, 17, 8), "      -2");
  EXPECT_EQ(RowText(11, 17, 8), "       3");
  EXPECT_EQ(RowText(13, 17, 8), "      12");
  EXPECT_EQ(RowText(15, 17, 8), "       0");
  EXPECT_EQ(RowText(17, 17, 8), "       7");
  EXPECT_EQ(RowText(22, 10, 14), "ESTILO       5");
  EXPECT_EQ(RowText(23, 10, 14), "TIEMPO      41");
  // A number wider than its field is written in full, not cut.
  EXPECT_EQ(RightAligned(123456, 4), "123456");
}

TEST_F(GameScreenTest, ThePreviewShowsTheShapeInWhite) {
  SetTextColor(7);
  DrawPreview(2, 2);  // the flat bar: columns 57-64 of row 9
  EXPECT_EQ(RowText(9, 55, 10), "  □□□□");
  ExpectAttributes(9, 57, 64, 7, false, "preview");
  ErasePreview(2, 2);
  // Erasing writes full-width blanks over the shape's own cells; the two narrow blanks before it
  // stay as they were.
  EXPECT_EQ(RowText(9, 55, 10), "  　　　　");
  DrawPreview(3, 1);  // the hook: column 59 rows 8-10, its corner at column 57 row 10
  EXPECT_EQ(RowText(8, 57, 4), "  □");
  // The wide blank here is left over from the erased bar, while row 8 still has two narrow ones.
  // Drawing therefore touches only the cells the shape fills.
  EXPECT_EQ(RowText(9, 57, 4), "　□");
  EXPECT_EQ(RowText(10, 57, 4), "□□");
}

// The five rows of the message box.
std::string MessageRows() {
  std::string s;
  for (int row = 19; row <= 23; ++row) s += RowText(row, 55, 20) + "|";
  return s;
}

// A seed after which Random(30) + 1 gives n.
uint64_t SeedForComment(unsigned n) {
  for (uint64_t seed = 1;; ++seed) {
    SetFixedRandomSeed(seed);
    if (Random(30) + 1 == n) return seed;
  }
}

TEST_F(GameScreenTest, MessagesFillTheBoxTwentyBytesARow) {
  const std::string blank(20, ' ');
  ShowStyleMessage(2);
  EXPECT_EQ(MessageRows(),
            "お！！逆噴射野郎では|ないか？！！　　　　|点が減るから慎重に行|きゃーせ！          |" + blank + "|");
  struct Case {
    unsigned comment;
    std::string rows;
  } cases[] = {
      {6, "ＶＩＶＡ！          |LOABLE SOLAMENTE    |" + blank + "|" + blank + "|" + blank + "|"},
      {9, blank + "|真剣にやっとるんきゃ|？                  |" + blank + "|" + blank + "|"},
      {10, blank + "|" + blank + "|" + blank + "|" + blank + "|" + blank + "|"},
      {12, blank + "|" + blank + "|" + blank + "|" + blank + "|" + blank + "|"},
      {17, blank + "|" + blank + "|" + blank + "|" + blank + "|" + blank + "|"},
      {30, "ほんとにへぼいなぁ、|おみゃー            |" + blank + "|" + blank + "|" + blank + "|"},
  };
  for (const Case& c : cases) {
    // Filling the box first (88 bytes are four full rows and 8 more) makes leftovers visible if a
    // comment fails to clear the old text.
    ShowStyleMessage(5);  // 88 bytes: all five rows
    SetFixedRandomSeed(SeedForComment(c.comment));
    ShowRandomComment();
    EXPECT_EQ(MessageRows(), c.rows) << "comment " << c.comment;
  }
  ClearGameMessages();
  EXPECT_EQ(MessageRows(), blank + "|" + blank + "|" + blank + "|" + blank + "|" + blank + "|");
}

TEST_F(GameScreenTest, ARunsShoutStandsOverItsBlankedRows) {
  struct Case {
    int length, lowestRow, points;
    int shoutRow;  // screen row
    // Rows in the board are three less than on the screen. A run of 3 with lowest row 15 covers
    // screen rows 16 to 18, and its shout stands on 17. In these cases the shout is length / 3
    // rows, rounded down, above the lowest one.
    std::string shout;
  } cases[] = {
      {1, 20, 10, 23, "SINGLE!   10 Points "},  {2, 20, 40, 23, "DOUBLE!   40 Points "},
      {3, 15, 90, 17, "TRIPLE!   90 Points "},  {4, 20, 160, 22, "TETRIS!! 160 Points "},
      {5, 20, 250, 22, "TETRIS!! 250 Points "}, {6, 20, 360, 21, "TETRIS!! 360 Points "},
  };
  for (const Case& c : cases) {
    // Refilled for each case, so blanked rows stand out and the previous shout is gone.
    for (int row = 4; row <= 23; ++row) {
      MoveCursor(31, row);
      WriteText(SJ("□□□□□□□□□□"));
    }
    uint64_t before = DelayMillisAsked();
    ShowRunShout(c.length, c.lowestRow, c.points);
    EXPECT_EQ(DelayMillisAsked() - before, kShoutPauseMs) << "the shout stays for a while";
    int lowestScreenRow = c.lowestRow + 3;
    for (int row = 4; row <= 23; ++row) {
      bool inRun = row <= lowestScreenRow && row > lowestScreenRow - c.length;
      std::string text = RowText(row, 31, 20);
      if (row == c.shoutRow) {
        EXPECT_EQ(text, c.shout) << c.length;
      } else if (inRun) {
        EXPECT_EQ(text, std::string(20, ' ')) << "run of " << c.length << ", row " << row;
      } else {
        EXPECT_EQ(text, "□□□□□□□□□□") << "run of " << c.length << ", row " << row;
      }
    }
  }
}

TEST_F(GameScreenTest, ThePauseCoversTheHintsUntilAKey) {
  DrawGameScreen();
  // Puts numbers on the hint rows, so the checks at the end can tell that the pause restores only
  // the labels.
  ShowStyleAndDelay(3, 500);
  int polls = 0;
  std::string during;
  SetPollHook([&] {
    // The first poll must already find the pause text drawn. The key is pushed during the fifth
    // poll and seen by that same poll, which leaves four waits in between.
    if (++polls == 1) {
      for (int row = 20; row <= 23; ++row) during += RowText(row, 7, 20) + "|";
    }
    if (polls == 5) PushKeyBytes("x");
  });
  uint64_t delays = DelayMillisAsked();
  uint64_t waits = KeyPressWaits();
  PauseGame();
  SetPollHook(nullptr);
  EXPECT_EQ(during, "ちょっと待ったー！  |  のんびり休んどる  |ばぁいきゃ！はよ何か|キー押してちょー！！|");
  EXPECT_EQ(polls, 5);
  EXPECT_EQ(KeyPressWaits() - waits, 4u) << "it waits for a key between its looks at the keyboard";
  EXPECT_EQ(DelayMillisAsked(), delays) << "and does not wake up on a timer to look";
  EXPECT_EQ(PollKey(), 0) << "the key is dropped";
  // The labels come back; the numbers only with the next pass.
  EXPECT_EQ(RowText(20, 7, 20), "TIPO ESC PARA FIN.  ");
  EXPECT_EQ(RowText(21, 7, 20), std::string(20, ' '));
  EXPECT_EQ(RowText(22, 7, 20), "   ESTILO           ");
  EXPECT_EQ(RowText(23, 7, 20), "   TIEMPO           ");
}

// Sets three cells and paints all 200 to match, so board and screen agree. The cell's value
// doubles as its colour, and empty cells are painted as wide blanks in colour 7. Relies on a board
// cleared by SetUp.
void FillSomeCells() {
  BoardCell(1, 20) = 3;
  BoardCell(10, 20) = 7;
  BoardCell(5, 1) = 2;
  for (int c = 1; c <= 10; ++c) {
    for (int r = 1; r <= 20; ++r) {
      MoveCursor(BoardScreenColumn(c), BoardScreenRow(r));
      SetTextColor(BoardCell(c, r) ? BoardCell(c, r) : 7);
      WriteText(BoardCell(c, r) ? SJ("□") : SJ("　"));
    }
  }
  SetTextColor(7);
}

TEST_F(GameScreenTest, TheSweepTurnsFilledCellsBlueWithoutWaitingForAKey) {
  FillSomeCells();
  SetPollHook([] { ADD_FAILURE() << "the sweep does not look at the keyboard"; });
  uint64_t before = DelayMillisAsked();
  GameOverSweep();
  // Only the three filled cells cost a pause; the 197 empty ones are passed without delay.
  EXPECT_EQ(DelayMillisAsked() - before, 3 * kSweepCellPauseMs);
  for (int c = 1; c <= 10; ++c) {
    for (int r = 1; r <= 20; ++r) {
      const Cell& cell = CellAt(BoardScreenColumn(c), BoardScreenRow(r));
      bool filled = BoardCell(c, r) != 0;
      EXPECT_EQ(cell.reverse, filled) << c << "," << r;
      EXPECT_EQ(cell.color, filled ? 1 : 7) << c << "," << r;
      EXPECT_EQ(RowText(BoardScreenRow(r), BoardScreenColumn(c), 2), filled ? "□" : "　");
    }
  }
  EXPECT_EQ(Screen().color, 7);
  EXPECT_FALSE(Screen().reverse);
}

TEST_F(GameScreenTest, CongratulationsAnimateUntilAKeyBetweenCycles) {
  struct Case {
    int keyAtPoll;
    int cycles;
  } cases[] = {{1, 0}, {3, 2}};
  for (const Case& c : cases) {
    DrawGameScreen();
    FillSomeCells();
    int polls = 0;
    std::string banner;
    SetPollHook([&] {
      if (++polls == 1) {
        for (int row = 12; row <= 16; ++row) banner += RowText(row, 31, 20) + "|";
      }
      if (polls == c.keyAtPoll) PushKeyBytes("q");
    });
    uint64_t before = DelayMillisAsked();
    Congratulate();
    SetPollHook(nullptr);
    // Takes off one star pause for each of the three filled cells, leaving just the time spent in
    // the animation.
    uint64_t animation = DelayMillisAsked() - before - 3 * kStarPauseMs;
    EXPECT_EQ(animation, c.cycles * 2u * kAnimationHalfPauseMs) << "a key ends it only between cycles";
    EXPECT_EQ(banner, "┌────────┒|│Congratulations!┃|│Clear all lines!┃|│  Hit any key.  ┃|┕━━━━━━━━┛|");
    ExpectAttributes(13, 31, 50, 7, true, "banner");
    // The stars stand where FillSomeCells put its cells: board (1, 20), (10, 20) and (5, 1) are
    // screen columns 31, 49 and 39 on rows 23, 23 and 4. The empty cell next to the first stays
    // blank.
    EXPECT_EQ(RowText(23, 31, 2), "★");
    EXPECT_EQ(RowText(23, 49, 2), "★");
    EXPECT_EQ(RowText(4, 39, 2), "★");
    EXPECT_EQ(RowText(23, 33, 2), "　");
    // A whole cycle brings the eyes and the red mouths back.
    EXPECT_EQ(RowText(10, 9, 3), " @ ");
    EXPECT_EQ(RowText(10, 70, 3), " @ ");
    ExpectAttributes(11, 11, 13, 4, true, "mouth");
    ExpectAttributes(11, 68, 70, 4, true, "mouth");
    EXPECT_EQ(PollKey(), 0) << "the key is dropped";
    EXPECT_EQ(Screen().color, 7);
    EXPECT_FALSE(Screen().reverse);
  }
}

}  // namespace

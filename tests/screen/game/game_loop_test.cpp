/*
 * Plays whole games against a headless screen and checks the pace, scoring, drawing, landings and
 * endings that result. Most tests pick a seed whose first piece suits them, then run PlayGame with
 * a poll hook that reads the global game state and pushes the keys for that moment. Piece, board,
 * statistics and delays are globals, so an expectation made inside the hook sees the state in
 * mid-pass, while one made after the game sees what the game left. The last tests type keys at
 * moments of the pace clock instead, to compare games that sleep through quiet passes with games
 * that wait for each one.
 */
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "game/game_loop.h"
#include "game/game_rules.h"
#include "game/game_screen.h"
#include "headless.h"
#include "platform/base/random.h"
#include "platform/delay.h"
#include "ui/state.h"

namespace {

// The first piece of a game started with this seed.
FallingPiece FirstPieceOf(uint64_t seed) {
  // Seeding, Randomize and one draw give the piece that the tests rely on PlayGame drawing first.
  // Column and row stay 0 because the draw yields no position.
  SetFixedRandomSeed(seed);
  Randomize();
  PieceChoice p = DrawRandomPiece();
  return {p.kind, p.rotation, p.style, 0, 0};
}

// A seed whose first piece has the wanted kind (0: any), rotation (0: any)
// and style; the game is then started with it.
void UseSeedFor(int kind, int rotation, int style) {
  // Seeds are tried upwards from 1, so the same request gives the same seed on each run. Style has
  // no wildcard: 0 asks for style 0. The loop has no upper bound, so the combination asked for
  // must be one that the generator can draw.
  for (uint64_t seed = 1;; ++seed) {
    FallingPiece p = FirstPieceOf(seed);
    if ((kind == 0 || p.kind == kind) && (rotation == 0 || p.rotation == rotation) && p.style == style) {
      // The trial draw has used up the generator's start, so the seed is set again for the game to
      // begin from the same point.
      SetFixedRandomSeed(seed);
      return;
    }
  }
}

class GameLoopTest : public ::testing::Test {
 protected:
  // With no extra delay a pass of an ordinary piece costs one pace unit, which lets tests equate
  // units with passes.
  void SetUp() override { GameDelay = 0; }
  void TearDown() override {
    SetPollHook(nullptr);
    ClearScheduledKeys();
    // PlayTyped and the last test switch sleeping off, so it is put back for the tests that
    // follow.
    SetQuietPassSleeping(true);
  }

  // Plays one game. onPass runs at the key poll of every pass with the
  // pass's number (from 1) and may push keys for it; onOtherPoll runs at
  // every other look at the keyboard (a hard drop, the pause, the
  // congratulations, the flushes).
  void Play(std::function<void(uint32_t)> onPass, std::function<void()> onOtherPoll = {}) {
    uint32_t seen = 0;
    uint64_t polls = 0;
    GamePassCount = 0;
    SetPollHook([&] {
      // A game that ignores its script would hang the test run. Past two million looks the failure
      // is recorded once, and ESC is then pushed at each further look until the game gives up.
      if (++polls > 2000000) {
        if (polls == 2000001) ADD_FAILURE() << "the game did not end";
        PushKeyBytes("\x1b");
        return;
      }
      // The first look after GamePassCount changes counts as the pass's key poll, and later looks
      // in the same pass go to onOtherPoll. The count is zeroed before the game, so looks made
      // before the first pass are also "other" ones.
      if (GamePassCount != seen) {
        seen = GamePassCount;
        onPass(seen);
      } else if (onOtherPoll) {
        onOtherPoll();
      }
    });
    PlayGame();
    // The hook refers to locals of this call, so it must be gone before they are.
    SetPollHook(nullptr);
  }

  // As a member it is constructed before SetUp and destroyed after TearDown, so both run with the
  // headless platform in place.
  HeadlessTest headless;
};

// The cells of the well that show "□" on screen.
std::set<std::pair<int, int>> CellsShown() {
  // Reads the screen, not the board, so a falling piece is included. The pairs are (column, row)
  // in well coordinates counted from 1, the same form as CellsOf gives, and the two sets can be
  // compared directly.
  std::set<std::pair<int, int>> cells;
  for (int c = 1; c <= 10; ++c) {
    for (int r = 1; r <= 20; ++r) {
      if (RowText(BoardScreenRow(r), BoardScreenColumn(c), 2) == "□") cells.insert({c, r});
    }
  }
  return cells;
}

std::set<std::pair<int, int>> CellsOf(const FallingPiece& p) {
  PieceCells cells = CellsOfPiece(p.kind, p.rotation, p.column, p.row);
  std::set<std::pair<int, int>> out;
  for (int i = 0; i < 4; ++i) out.insert({cells.column[i], cells.row[i]});
  return out;
}

// Looks at the board alone: a piece that is drawn but not yet locked leaves it empty.
bool BoardIsEmpty() {
  for (int c = 1; c <= 10; ++c) {
    for (int r = 1; r <= 20; ++r) {
      if (BoardCell(c, r) != 0) return false;
    }
  }
  return true;
}

// Writes the board without drawing it. Excepted columns are set to 0 even if they held something:
// FillRow(19, {1, 5}) leaves columns 1 and 5 open and puts 3 in the other eight.
void FillRow(int row, std::initializer_list<int> except) {
  for (int c = 1; c <= 10; ++c) {
    bool skip = false;
    for (int e : except) skip = skip || e == c;
    BoardCell(c, row) = skip ? 0 : 3;
  }
}

TEST_F(GameLoopTest, GravityFirstMovesInPassFallDelayPlusOne) {
  UseSeedFor(0, 0, 0);
  // The dummy entry at index 0 makes the index equal to the pass number. ESC at pass 2001
  // therefore leaves 2002 entries.
  std::vector<int> rowAtPass(1, 0);
  std::string delayShown;
  Play([&](uint32_t pass) {
    rowAtPass.push_back(CurrentPiece.row);
    if (pass == 1) delayShown = RowText(23, 10, 14);
    if (pass == 2001) PushKeyBytes("\x1b");
  });
  ASSERT_EQ(rowAtPass.size(), 2002u);
  EXPECT_EQ(delayShown, "TIEMPO    1000");
  EXPECT_EQ(rowAtPass[1], 2);
  EXPECT_EQ(rowAtPass[1000], 2);
  // The row is sampled at the key poll. With a delay of 1000 the first thousand polls see row 2
  // and poll 1001 sees row 3; the next step shows a thousand passes later, at 2001.
  EXPECT_EQ(rowAtPass[1001], 3);
  EXPECT_EQ(rowAtPass[2000], 3);
  EXPECT_EQ(rowAtPass[2001], 4);
}

TEST_F(GameLoopTest, APassLastsOnePaceUnitAndPausesAddTheirShare) {
  struct Case {
    int style;
    int16_t gameDelay;
    // The expected figure is 1, plus the delay divided by 76 and rounded down, plus 1 more for
    // style 7. So 75 adds nothing, 152 adds 2, and style 7 with 76 gives 1 + 1 + 1 = 3.
    uint64_t unitsPerPass;
  } cases[] = {
      {0, 0, 1},  {0, 70, 1},  {0, 75, 1},
      {0, 76, 2}, {0, 152, 3}, {0, -1, 1 + 65535 / 76},  // "/S=" that is not a number: 65535 as unsigned
      {7, 0, 2},  {7, 76, 3},
  };
  for (const Case& c : cases) {
    UseSeedFor(0, 0, c.style);
    GameDelay = c.gameDelay;
    // Eight passes lie between the two readings, and starting at pass 2 keeps the units spent on
    // starting the game out of the average.
    uint64_t atPass2 = 0, atPass10 = 0;
    Play([&](uint32_t pass) {
      if (pass == 2) atPass2 = PaceUnitsWaited();
      if (pass == 10) {
        atPass10 = PaceUnitsWaited();
        PushKeyBytes("\x1b");
      }
    });
    EXPECT_EQ((atPass10 - atPass2) / 8, c.unitsPerPass) << "style " << c.style << ", delay " << c.gameDelay;
  }
}

TEST_F(GameLoopTest, SoftAndHardDropsScoreByTheRow) {
  struct Case {
    const char* soft;
    const char* hard;
  } cases[] = {{"2", " "}, {"\x0a", "0"}};
  for (const Case& c : cases) {
    UseSeedFor(1, 0, 0);  // the square: its lowest cell is the pivot's row
    std::string scoreAfterSoft, scoreAfterHard;
    std::set<std::pair<int, int>> locked;
    Play([&](uint32_t pass) {
      // Three soft drops take the piece from row 2 to row 5 for one point each.
      if (pass <= 3) PushKeyBytes(c.soft);
      if (pass == 4) {
        EXPECT_EQ(CurrentPiece.row, 5);
        scoreAfterSoft = RowText(15, 56, 8);
        PushKeyBytes(c.hard);
      }
      if (pass == 5) {
        // The hard drop falls from row 5 to row 20, so 15 rows at two points add 30 to the 3
        // already earned.
        scoreAfterHard = RowText(15, 56, 8);
        for (int col = 1; col <= 10; ++col) {
          for (int r = 1; r <= 20; ++r) {
            if (BoardCell(col, r) != 0) locked.insert({col, r});
          }
        }
        PushKeyBytes("\x1b");
      }
    });
    EXPECT_EQ(scoreAfterSoft, "       3");
    EXPECT_EQ(scoreAfterHard, "      33") << "fifteen rows down at two points";
    EXPECT_EQ(locked, (std::set<std::pair<int, int>>{{5, 19}, {6, 19}, {5, 20}, {6, 20}}));
  }
}

TEST_F(GameLoopTest, ASoftDropNeverLocksButAHardDropOnTheFloorLocksAtOnce) {
  UseSeedFor(1, 0, 0);
  int rowAt30 = 0;
  bool emptyAt30 = false;
  int16_t scoreAt30 = 0;
  FallingPiece after{};
  Play([&](uint32_t pass) {
    // Twenty-nine soft drops are sent but 18 are enough to get from row 2 to row 20. The other
    // eleven meet the floor and must neither lock the piece nor score.
    if (pass < 30) PushKeyBytes("2");
    if (pass == 30) {
      rowAt30 = CurrentPiece.row;
      emptyAt30 = BoardIsEmpty();
      scoreAt30 = Stats.score;
      PushKeyBytes(" ");
    }
    if (pass == 31) {
      after = CurrentPiece;
      PushKeyBytes("\x1b");
    }
  });
  EXPECT_EQ(rowAt30, 20);
  EXPECT_TRUE(emptyAt30) << "the piece rests on the floor unlocked";
  EXPECT_EQ(scoreAt30, 18);
  EXPECT_EQ(Stats.score, 18) << "a drop of no rows scores nothing";
  // A locked cell holds the kind of its piece, and the square is kind 1.
  EXPECT_EQ(BoardCell(6, 20), 1);
  EXPECT_EQ(after.row, 2) << "the next piece has started";
}

TEST_F(GameLoopTest, AKeyStopsAHardDropAndIsDropped) {
  struct Case {
    const char* what;
    const char* stopper;
  } cases[] = {{"a move", "6"}, {"a turn", "5"}, {"ESC", "\x1b"}};
  for (const Case& c : cases) {
    UseSeedFor(7, 1, 0);
    FallingPiece start{}, at2{};
    bool reached2 = false;
    Play([&](uint32_t pass) {
      if (pass == 1) {
        start = CurrentPiece;
        // Both keys are waiting before the drop begins. The drop takes the space, falls one row
        // for two points, then finds the second key and stops there.
        PushKeyBytes(std::string(" ") + c.stopper);
      }
      if (pass == 2) {
        reached2 = true;
        at2 = CurrentPiece;
        PushKeyBytes("\x1b");
      }
    });
    // ESC used as the stopper is swallowed like the other keys, so a second pass must still come.
    EXPECT_TRUE(reached2) << c.what << " does not end the game";
    EXPECT_EQ(at2.row, start.row + 1) << c.what;
    EXPECT_EQ(at2.column, start.column) << c.what;
    EXPECT_EQ(at2.rotation, start.rotation) << c.what;
    EXPECT_EQ(Stats.score, 2) << c.what;
    EXPECT_TRUE(BoardIsEmpty()) << c.what << ": the piece goes on falling";
  }
}

TEST_F(GameLoopTest, KeysWaitingWhenThePieceLandedAreDiscarded) {
  UseSeedFor(1, 0, 0);
  FallingPiece next{};
  Play([&](uint32_t pass) {
    if (pass < 25) PushKeyBytes("2");
    // The piece is already on the floor, so the space locks it while three left moves are still
    // queued. Waiting until pass 29 leaves passes 26 to 28 for those moves to act on the next
    // piece if they had survived.
    if (pass == 25) PushKeyBytes(" 444");
    if (pass == 29) {
      next = CurrentPiece;
      PushKeyBytes("\x1b");
    }
  });
  EXPECT_EQ(next.column, SpawnTable[next.kind - 1].column) << "the left moves were discarded";
}

TEST_F(GameLoopTest, EveryKeyMovesTheFallingPieceByItsRules) {
  struct Case {
    int style;
    const char* keys;
    // Net change over all the keys of the case. Style 3 refuses turns and style 6 refuses sideways
    // moves. Under style 2 an up key lifts the piece a row and costs two points, so "228" ends one
    // row down with 2 - 2 = 0 points.
    int turns, columns, rows, points;
  } cases[] = {
      {0, "5", 1, 0, 0, 0},      {0, "\r", 1, 0, 0, 0},     {0, "6", 0, 1, 0, 0},  {0, "\x0c", 0, 1, 0, 0},
      {0, "4", 0, -1, 0, 0},     {0, "\x08", 0, -1, 0, 0},  {0, "2", 0, 0, 1, 1},  {0, "\x0a", 0, 0, 1, 1},
      {0, "8", 0, 0, 0, 0},      {0, "\x0b", 0, 0, 0, 0},   {0, "x", 0, 0, 0, 0},  {0, "7", 0, 0, 0, 0},
      {3, "5", 0, 0, 0, 0},      {3, "\r", 0, 0, 0, 0},     {3, "6", 0, 1, 0, 0},  {6, "4", 0, 0, 0, 0},
      {6, "6", 0, 0, 0, 0},      {6, "5", 1, 0, 0, 0},      {2, "22", 0, 0, 2, 2}, {2, "228", 0, 0, 1, 0},
      {2, "22\x0b", 0, 0, 1, 0}, {0, "666666", 0, 4, 0, 0},  // up to the wall and no further
  };
  for (const Case& c : cases) {
    UseSeedFor(7, 1, c.style);
    FallingPiece start{}, end{};
    std::set<std::pair<int, int>> shown;
    size_t nKeys = std::string(c.keys).size();
    Play([&](uint32_t pass) {
      if (pass == 1) start = CurrentPiece;
      // One key per pass, so the effect of the last one is seen at pass nKeys + 1.
      if (pass <= nKeys) PushKeyBytes(std::string(1, c.keys[pass - 1]));
      if (pass == nKeys + 1) {
        end = CurrentPiece;
        shown = CellsShown();
        PushKeyBytes("\x1b");
      }
    });
    std::string what = "style " + std::to_string(c.style) + " keys " + c.keys;
    // Rotations run from 1 to 4, so the sum is done from 0 and shifted back: a turn from 1 gives
    // 2, and one from 4 would give 1.
    EXPECT_EQ(end.rotation, (start.rotation - 1 + c.turns) % 4 + 1) << what;
    EXPECT_EQ(end.column, start.column + c.columns) << what;
    EXPECT_EQ(end.row, start.row + c.rows) << what;
    EXPECT_EQ(Stats.score, c.points) << what;
    EXPECT_EQ(shown, CellsOf(end)) << what << ": the piece is drawn where it is, and only there";
  }
}

TEST_F(GameLoopTest, ReverseThrustStopsAtRowTwoAndTheScoreGoesBelowZero) {
  UseSeedFor(2, 1, 2);  // an upright bar: its top cell reaches row 1
  std::vector<int> rows;
  Play([&](uint32_t pass) {
    rows.push_back(CurrentPiece.row);
    if (pass <= 3) PushKeyBytes("2");
    // Six up keys follow the three drops, alternating the two codes. Three bring the piece from
    // row 5 back to row 2; the other three do nothing and cost nothing, so the score is 3 - 3 * 2
    // = -3.
    if (pass > 3 && pass <= 9) PushKeyBytes(pass % 2 ? "8" : "\x0b");
    if (pass == 10) PushKeyBytes("\x1b");
  });
  EXPECT_EQ(rows, (std::vector<int>{2, 3, 4, 5, 4, 3, 2, 2, 2, 2}));
  EXPECT_EQ(Stats.score, -3);
  EXPECT_EQ(RowText(15, 56, 8), "      -3");
}

TEST_F(GameLoopTest, PauseKeysStopTheGameUntilAnotherKey) {
  for (const char* key : {"1", "3", "\t"}) {
    UseSeedFor(0, 0, 0);
    bool paused = false;
    FallingPiece before{}, after{};
    // Starts at a value the counter should not show, so a pass 6 that is not reached fails the
    // check.
    int16_t counterAfter = -1;
    Play(
        [&](uint32_t pass) {
          if (pass == 5) {
            before = CurrentPiece;
            PushKeyBytes(key);
          }
          if (pass == 6) {
            after = CurrentPiece;
            counterAfter = PassCounter;
            PushKeyBytes("\x1b");
          }
        },
        [&] {
          // The pause is recognised by its message on screen. The flag makes sure that one key is
          // pushed, because a second would reach the game itself; the unchanged column shows that
          // the "6" did not.
          if (!paused && RowText(20, 7, 20) == "ちょっと待ったー！  ") {
            paused = true;
            PushKeyBytes("6");  // ends the pause and does nothing else
          }
        });
    EXPECT_TRUE(paused) << key;
    EXPECT_EQ(after.column, before.column);
    EXPECT_EQ(after.row, before.row);
    EXPECT_EQ(counterAfter, 5) << "the pass goes on counting";
    EXPECT_EQ(RowText(20, 7, 20), "TIPO ESC PARA FIN.  ");
  }
}

// The cells of the preview box that show "□", with their colours.
std::set<std::pair<int, int>> PreviewShownCells(bool* allWhite) {
  // With nothing shown allWhite stays true, which is why the hidden passes are also expected to
  // report white.
  std::set<std::pair<int, int>> cells;
  *allWhite = true;
  for (int row = 7; row <= 11; ++row) {
    // A cell is two screen columns wide, so the box is scanned as a grid of five by five.
    for (int col = 55; col <= 63; col += 2) {
      if (RowText(row, col, 2) == "□") {
        cells.insert({col, row});
        *allWhite = *allWhite && CellAt(col, row).color == 7;
      }
    }
  }
  return cells;
}

TEST_F(GameLoopTest, ThePreviewShowsTheNextPieceInWhiteAndCanBeHidden) {
  UseSeedFor(0, 0, 0);
  std::vector<size_t> counts;
  std::vector<bool> whites;
  std::set<std::pair<int, int>> expected;
  Play([&](uint32_t pass) {
    bool white = false;
    std::set<std::pair<int, int>> cells = PreviewShownCells(&white);
    counts.push_back(cells.size());
    whites.push_back(white);
    if (pass == 1) {
      PieceCells nc = CellsOfPiece(NextPiece.kind, NextPiece.rotation, 0, 0);
      // Cells are taken relative to a pivot at 0, 0 and placed around screen column 59, row 9. A
      // cell one to the right of the pivot is thus expected at column 61.
      for (int i = 0; i < 4; ++i) expected.insert({59 + 2 * nc.column[i], 9 + nc.row[i]});
      EXPECT_EQ(cells, expected);
      PushKeyBytes("7");
    }
    // At pass 3 a new piece has come and the count is still 0, so hiding outlasts a piece. "9"
    // then brings the preview back for pass 4.
    if (pass == 2) PushKeyBytes(" ");  // a new piece starts with the preview off
    if (pass == 3) PushKeyBytes("9");
    if (pass == 4) PushKeyBytes("\x1b");
  });
  EXPECT_EQ(counts, (std::vector<size_t>{4, 0, 0, 4}));
  EXPECT_EQ(whites, (std::vector<bool>{true, true, true, true}));
}

TEST_F(GameLoopTest, EscEndsTheGameAtOnceAndLeavesItsScreen) {
  UseSeedFor(0, 0, 0);
  Play([&](uint32_t pass) {
    if (pass == 1) PushKeyBytes("\x1b");
  });
  EXPECT_EQ(GamePassCount, 1u);
  EXPECT_EQ(RowText(1, 4, 25), "☆ＰＩＬＫＯＴＡ Ｊｒ．☆");
  // The falling piece is still drawn but was not locked, so the screen shows its four cells while
  // the board is empty.
  EXPECT_EQ(CellsShown(), CellsOf(CurrentPiece)) << "no end picture";
  EXPECT_TRUE(BoardIsEmpty());
  EXPECT_EQ(Screen().cursorShape, 0);
}

TEST_F(GameLoopTest, TheSpeedScheduleRepeatsEvery86Pieces) {
  UseSeedFor(0, 0, 0);
  std::vector<int> delays;
  Play([&](uint32_t) {
    // Each piece is dropped at its first pass into a well emptied for it.
    delays.push_back(std::stoi(RowText(23, 17, 7)));
    EXPECT_EQ(delays.back(), FallDelay);
    // Emptying the well removes the piece just locked. Without this the stack would reach the top,
    // and end the game, long before 88 pieces.
    ClearBoard();
    PushKeyBytes(delays.size() == 88 ? "\x1b" : " ");
  });
  std::vector<int> expected;
  // From 1000 down to 80 in steps of 20 is 47 values, and 79 down to 41 in steps of 1 adds 39,
  // making 86. The two values after that check the return to the start.
  for (int d = 1000; d >= 80; d -= 20) expected.push_back(d);
  ASSERT_EQ(expected.size(), 47u) << "80 is the 47th piece";
  for (int d = 79; d >= 41; --d) expected.push_back(d);
  ASSERT_EQ(expected.size(), 86u) << "41 is the 86th piece";
  expected.push_back(1000);
  expected.push_back(980);
  EXPECT_EQ(delays, expected);
}

TEST_F(GameLoopTest, RunsApartAreScoredOneByOne) {
  UseSeedFor(2, 1, 0);  // an upright bar in column 5, rows 17-20 when dropped
  Play([&](uint32_t pass) {
    if (pass == 1) {
      FillRow(20, {5});
      // Rows 20 and 18 lack just the bar's column and are completed by it. Rows 19 and 17 have
      // another gap and stay, which keeps the two completed rows from touching.
      FillRow(19, {1, 5});
      FillRow(18, {5});
      FillRow(17, {2, 5});
      PushKeyBytes(" ");
    }
    if (pass == 2) PushKeyBytes("\x1b");
  });
  // The bar falls 16 rows at two points, and each lone row pays 10, so the score is 52. Two
  // adjacent rows would have formed one run instead of two counts in solo.
  EXPECT_EQ(Stats.score, 2 * 16 + 10 + 10);
  EXPECT_EQ(Stats.lines, 2);
  EXPECT_EQ(Stats.solo, 2);
  EXPECT_EQ(Stats.duo, 0);
  // The lines figure on screen is what is left of 50, here 50 - 2.
  EXPECT_EQ(RowText(7, 17, 8), "      48");
  EXPECT_EQ(RowText(11, 17, 8), "       2");
  EXPECT_EQ(RowText(13, 17, 8), "       0");
  // The rows between and above came down.
  EXPECT_EQ(BoardCell(1, 20), 0);
  // Old row 19 is now row 20 and old row 17 is row 19. Each kept its own gap and the bar's cell,
  // which holds kind 2.
  EXPECT_EQ(BoardCell(5, 20), 2);
  EXPECT_EQ(BoardCell(2, 19), 0);
  EXPECT_EQ(BoardCell(5, 19), 2);
  EXPECT_EQ(BoardCell(3, 18), 0);
}

TEST_F(GameLoopTest, FiftyLinesWinAfterTheCountShowsBelowZero) {
  UseSeedFor(2, 1, 0);
  std::string linesShown, banner;
  std::set<std::pair<int, int>> stars;
  int congratulationPolls = 0;
  Play(
      [&](uint32_t pass) {
        if (pass == 1) {
          Stats.lines = 48;
          for (int r = 17; r <= 20; ++r) FillRow(r, {5});
          // Leaves columns 1 to 3 filled. When the four rows below vanish this remnant drops to
          // row 20, where the final picture shows it as stars.
          FillRow(16, {4, 5, 6, 7, 8, 9, 10});
          PushKeyBytes(" ");
        }
      },
      [&] {
        // A hard drop and the flushes also look at the keyboard, so looks are ignored until the
        // congratulations are on screen.
        if (RowText(13, 33, 16) != "Congratulations!") return;
        if (++congratulationPolls == 1) {
          linesShown = RowText(7, 17, 8);
          for (int c = 1; c <= 10; ++c) {
            for (int r = 1; r <= 20; ++r) {
              if (RowText(BoardScreenRow(r), BoardScreenColumn(c), 2) == "★") stars.insert({c, r});
            }
          }
        }
        // The first look gets no key and the second does. A total of exactly two shows that the
        // game waited while there was no key and left as soon as one came.
        if (congratulationPolls == 2) PushKeyBytes("x");
      });
  // The count began at 48 and four rows were added, so the display gives 50 - 52.
  EXPECT_EQ(linesShown, "      -2");
  EXPECT_EQ(Stats.cuarteto, 1);
  EXPECT_EQ(Stats.score, 2 * 16 + 160);
  EXPECT_EQ(stars, (std::set<std::pair<int, int>>{{1, 20}, {2, 20}, {3, 20}}));
  EXPECT_EQ(congratulationPolls, 2) << "it waited for the key";
  EXPECT_EQ(GamePassCount, 1u) << "the game ended with the congratulations";
}

TEST_F(GameLoopTest, APieceThatCannotStartEndsTheGameWithTheSweep) {
  UseSeedFor(0, 0, 0);
  Play([&](uint32_t pass) {
    // A second guard, far below the poll limit of Play, since unsteered hard drops should fill the
    // well within far fewer passes.
    if (pass > 5000) {
      ADD_FAILURE() << "no end";
      PushKeyBytes("\x1b");
      return;
    }
    // A piece that does not fit at its start lands before its first pass.
    EXPECT_FALSE(GameOverFlag) << "pass " << pass;
    // Pieces are dropped without steering, so they pile up near the middle until a new one does
    // not fit.
    PushKeyBytes(" ");
  });
  int filled = 0;
  bool topReached = false;
  for (int c = 1; c <= 10; ++c) {
    for (int r = 1; r <= 20; ++r) {
      const Cell& cell = CellAt(BoardScreenColumn(c), BoardScreenRow(r));
      if (BoardCell(c, r) != 0) {
        ++filled;
        topReached = topReached || r <= 2;
        EXPECT_TRUE(cell.reverse && cell.color == 1) << "filled " << c << "," << r << " is swept blue";
      } else {
        EXPECT_FALSE(cell.reverse) << "empty " << c << "," << r;
      }
    }
  }
  // More than two pieces' worth of cells shows that a real stack was built before the end.
  EXPECT_GT(filled, 8);
  EXPECT_TRUE(topReached) << "the last piece was locked over the stack";
  // The sweep draws in reverse and in colour 1, so the current drawing attributes must be back to
  // normal for whatever is drawn next.
  EXPECT_FALSE(Screen().reverse);
  EXPECT_EQ(Screen().color, 7);
}

TEST_F(GameLoopTest, TheSumoClearsItsColumnsAndDropsToTheFloor) {
  UseSeedFor(1, 0, 4);  // a square sumo in columns 5-6
  Play([&](uint32_t pass) {
    if (pass == 1) {
      // Blocks both of the sumo's columns from row 10 down. An ordinary square would stop on top
      // of them at row 9.
      for (int r = 10; r <= 20; ++r) {
        BoardCell(5, r) = 3;
        BoardCell(6, r) = 3;
      }
      // Cells right beside its path show that the clearing does not spread to neighbouring
      // columns.
      BoardCell(4, 15) = 6;
      BoardCell(7, 15) = 6;
      PushKeyBytes(" ");
    }
    if (pass == 2) PushKeyBytes("\x1b");
  });
  for (int r = 1; r <= 18; ++r) {
    EXPECT_EQ(BoardCell(5, r), 0) << r;
    EXPECT_EQ(BoardCell(6, r), 0) << r;
  }
  for (int r : {19, 20}) {
    EXPECT_EQ(BoardCell(5, r), 1) << r;
    EXPECT_EQ(BoardCell(6, r), 1) << r;
  }
  EXPECT_EQ(BoardCell(4, 15), 6);
  EXPECT_EQ(BoardCell(7, 15), 6);
}

TEST_F(GameLoopTest, TheSumosLandingCriesOutInTheMessageBox) {
  // LandPiece is called without PlayGame, so the screen, board, statistics and current piece that
  // a game would have set up are prepared by hand.
  DrawGameScreen();
  ClearBoard();
  Stats = GameStats{};
  CurrentPiece = {2, 2, 4, 5, 8};  // a flat bar sumo, columns 4-7 of row 8
  // Must match the position in CurrentPiece. The later check of the shown cells finds the piece at
  // row 20 alone, so the landing has to erase this drawing.
  DrawPiece(2, 2, 5, 8);
  // The counter runs on between calls, so the pause is measured as a difference.
  uint64_t before = DelayMillisAsked();
  EXPECT_FALSE(LandPiece());
  EXPECT_EQ(RowText(19, 55, 20), "どすこーい!!        ");
  EXPECT_EQ(DelayMillisAsked() - before, kSumoPauseMs);
  EXPECT_EQ(CurrentPiece.row, 20);
  EXPECT_EQ(CellsShown(), CellsOf(CurrentPiece));
  for (int c = 4; c <= 7; ++c) EXPECT_EQ(BoardCell(c, 20), 2);
}

TEST_F(GameLoopTest, TheScoreStopsAtItsLimit) {
  UseSeedFor(1, 0, 0);
  Play([&](uint32_t pass) {
    // One point short of the largest signed 16-bit value. The first soft drop reaches 32767 and
    // the next two must leave it there instead of wrapping to a negative score.
    if (pass == 1) Stats.score = 32766;
    if (pass <= 3) PushKeyBytes("2");
    if (pass == 4) PushKeyBytes("\x1b");
  });
  EXPECT_EQ(Stats.score, 32767);
  EXPECT_EQ(RowText(15, 56, 8), "   32767");
}

TEST_F(GameLoopTest, EveryGameStartsAfresh) {
  UseSeedFor(0, 0, 0);
  Play([&](uint32_t pass) {
    if (pass == 1) {
      // Dirties the statistics, the board and, with "7", the preview setting, so that anything the
      // next game fails to reset shows up.
      Stats = {500, 20, 1, 2, 3, 4};
      BoardCell(1, 20) = 5;
      PushKeyBytes("7");
    }
    if (pass == 2) PushKeyBytes("\x1b");
  });
  // The checks below run inside the hook and would pass silently if no first pass came.
  bool newGameChecked = false;
  Play([&](uint32_t pass) {
    if (pass == 1) {
      newGameChecked = true;
      EXPECT_EQ(Stats.score, 0);
      EXPECT_EQ(Stats.lines, 0);
      EXPECT_EQ(Stats.cuarteto, 0);
      EXPECT_TRUE(BoardIsEmpty());
      EXPECT_TRUE(PreviewShown);
      EXPECT_EQ(FallDelay, 1000);
      EXPECT_EQ(RowText(15, 56, 8), "       0");
      PushKeyBytes("\x1b");
    }
  });
  EXPECT_TRUE(newGameChecked);
}

// Everything a game leaves behind that a pass could have changed.
struct GameOutcome {
  std::vector<std::string> rows;
  std::vector<int> attributes;
  std::vector<int> board;
  GameStats stats;
  uint32_t passes = 0;
  uint64_t units = 0;
  int16_t fallDelay = 0, passCounter = 0;
  FallingPiece current{}, next{};
  // One more draw taken after the game. Had one game drawn more or fewer numbers than the other,
  // their generators would have parted and this value would almost surely differ.
  unsigned nextDraw = 0;
  // The one figure meant to differ between the two ways of playing, so it is compared by size and
  // not for equality.
  uint64_t waits = 0;
};

bool operator==(const GameStats& a, const GameStats& b) {
  // All six fields count, so a clear filed under the wrong heading is noticed even when the scores
  // agree.
  return a.score == b.score && a.lines == b.lines && a.solo == b.solo && a.duo == b.duo && a.trio == b.trio &&
         a.cuarteto == b.cuarteto;
}

bool SamePiece(const FallingPiece& a, const FallingPiece& b) {
  return a.kind == b.kind && a.rotation == b.rotation && a.style == b.style && a.column == b.column && a.row == b.row;
}

// Keys typed at moments of the game's pace: a few hundred of them at random
// moments (bursts of two among them), then ESC.
std::vector<std::pair<uint64_t, std::string>> TypedKeys(uint32_t seed, uint64_t length, uint64_t spacing) {
  // The list has neither ESC nor a pause key, so the ESC added at the end is the one that stops
  // the game. The two-byte entries arrive at a single moment.
  static const char* const kKeys[] = {"4", "6",  "5",    "2",    " ", "7",  "9", "8",
                                      "0", "\r", "\x0c", "\x08", "x", "44", "6 "};
  // The standard fixes the output of mt19937, and taking remainders avoids the library's own
  // distributions, so a seed types the same keys everywhere.
  std::mt19937 pick(seed);
  std::vector<std::pair<uint64_t, std::string>> keys;
  for (uint64_t at = 1; at < length;) {
    // Gaps run from 1 to spacing. The last step may pass length: from 90 with length 100 a gap of
    // 30 gives 120, behind the ESC. PlayTyped clears what is left over.
    at += 1 + pick() % spacing;
    keys.emplace_back(at, kKeys[pick() % std::size(kKeys)]);
  }
  keys.emplace_back(length, "\x1b");
  return keys;
}

GameOutcome PlayTyped(const std::vector<std::pair<uint64_t, std::string>>& keys, bool sleeping) {
  SetQuietPassSleeping(sleeping);
  // The pace clock is not reset between games, so key times and results are taken relative to its
  // value here.
  uint64_t base = PaceUnitsWaited();
  uint64_t waits = PaceWaits();
  for (const auto& [at, bytes] : keys) ScheduleKeys(base + at, bytes);
  PlayGame();
  ClearScheduledKeys();
  GameOutcome o;
  for (int r = 1; r <= kScreenRows; ++r) {
    o.rows.push_back(ScreenTextSjis(r));
    for (int c = 1; c <= kScreenColumns; ++c)
      o.attributes.push_back(CellAt(c, r).color | (CellAt(c, r).reverse ? 8 : 0));
  }
  for (int c = 1; c <= 10; ++c) {
    for (int r = 1; r <= 20; ++r) o.board.push_back(BoardCell(c, r));
  }
  o.stats = Stats;
  o.passes = GamePassCount;
  o.units = PaceUnitsWaited() - base;
  o.fallDelay = FallDelay;
  o.passCounter = PassCounter;
  o.current = CurrentPiece;
  o.next = NextPiece;
  o.nextDraw = Random(1000000);
  o.waits = PaceWaits() - waits;
  return o;
}

// A game that sleeps through its quiet passes plays exactly as one that
// waits for each pass: the same passes, pace, draws, board, score and screen,
// with far fewer wake-ups.
TEST_F(GameLoopTest, SleepingThroughQuietPassesChangesNothingInTheGame) {
  struct Case {
    int style;  // of the first piece
    int16_t gameDelay;
    uint32_t keySeed;
    uint64_t length;   // pace units until ESC
    uint64_t spacing;  // at most this many units from key to key
  } cases[] = {
      {0, 70, 1, 120000, 900},   {5, 70, 2, 120000, 900},  {7, 70, 3, 120000, 900},    {2, 0, 4, 80000, 600},
      {7, 200, 5, 150000, 1500}, {5, 76, 6, 100000, 1200}, {0, 1000, 7, 200000, 9000}, {6, -1, 8, 4000000, 250000},
  };
  for (const Case& c : cases) {
    std::string what = "style " + std::to_string(c.style) + ", /S=" + std::to_string(c.gameDelay);
    auto keys = TypedKeys(c.keySeed, c.length, c.spacing);
    GameDelay = c.gameDelay;
    // The first game uses up the generator, so the seed is set before each of the two; otherwise
    // they would get different pieces.
    UseSeedFor(0, 0, c.style);
    GameOutcome plain = PlayTyped(keys, false);
    UseSeedFor(0, 0, c.style);
    GameOutcome slept = PlayTyped(keys, true);
    EXPECT_EQ(slept.passes, plain.passes) << what;
    EXPECT_EQ(slept.units, plain.units) << what;
    EXPECT_EQ(slept.passCounter, plain.passCounter) << what;
    EXPECT_EQ(slept.fallDelay, plain.fallDelay) << what;
    EXPECT_TRUE(slept.stats == plain.stats)
        << what << ": score " << slept.stats.score << " against " << plain.stats.score;
    EXPECT_EQ(slept.board, plain.board) << what;
    EXPECT_EQ(slept.rows, plain.rows) << what;
    EXPECT_EQ(slept.attributes, plain.attributes) << what;
    EXPECT_TRUE(SamePiece(slept.current, plain.current)) << what;
    EXPECT_TRUE(SamePiece(slept.next, plain.next)) << what;
    EXPECT_EQ(slept.nextDraw, plain.nextDraw) << what << ": the generator drew as often";
    // Guards against a comparison of two trivial games. Even the slowest case has room: 4000000
    // units at 863 a pass allow about 4600 passes.
    EXPECT_GT(plain.passes, 3000u) << what << ": a game of some length";
    EXPECT_LT(slept.waits * 10, plain.waits) << what << ": it slept through most passes";
  }
}

// The look of the pass before a landing by gravity found nothing (a key
// earlier on the last row does not count), so a key typed as the piece lands
// is not flushed: the next piece takes it, also when the passes before the
// landing were slept through.
TEST_F(GameLoopTest, AKeyTypedAsAPieceLandsByGravityMovesTheNextPiece) {
  for (bool sleeping : {false, true}) {
    // Plays with the hook at the looks; the second piece is there when the
    // row goes up again. Gives the pace units of its first look, and ends the
    // game soon after.
    auto play = [](bool everyLook, uint64_t typeAt, uint64_t& firstLook) {
      UseSeedFor(0, 0, 0);
      uint64_t base = PaceUnitsWaited();
      int lowest = 0;
      int looks = 0;
      GamePassCount = 0;
      SetPollHook(
          [&] {
            // The pass count was zeroed just above, so looks before the first pass can be told
            // apart.
            if (GamePassCount == 0) return;  // the flush before the game
            // While the first piece falls its row does not decrease. A row above the lowest one
            // seen, such as 2 after 20, means that the next piece has taken over.
            if (looks == 0 && CurrentPiece.row >= lowest) {
              lowest = CurrentPiece.row;
              return;
            }
            if (++looks == 1) {
              firstLook = PaceUnitsWaited() - base;
              // ESC comes one unit later, leaving the look just measured to a key typed for that
              // very moment.
              ScheduleKeys(PaceUnitsWaited() + 1, "\x1b");
            }
          },
          everyLook);
      // An ignored key on the piece's last row, then a soft drop (a point)
      // as it lands.
      if (typeAt != 0) {
        // The last row lasts 1000 passes of one unit each, so 300 units before the landing the
        // piece is already resting there.
        ScheduleKeys(base + typeAt - 300, "x");
        ScheduleKeys(base + typeAt, "2");
      }
      PlayGame();
      ClearScheduledKeys();
    };
    SetQuietPassSleeping(false);
    uint64_t landing = 0;
    // A run without keys measures when the second piece gets its first look. The seed is the same
    // in the run below, so that moment can be used to time the "2".
    play(true, 0, landing);
    // Also keeps the unsigned subtraction of 300 from going below zero.
    ASSERT_GT(landing, 1000u);
    SetQuietPassSleeping(sleeping);
    uint64_t look = 0;
    play(false, landing, look);
    EXPECT_EQ(look, landing);
    // Gravity scores nothing, so the single point must come from the next piece taking the "2". A
    // flushed key would leave 0.
    EXPECT_EQ(Stats.score, 1) << (sleeping ? "sleeping" : "pass by pass");
  }
}

}  // namespace

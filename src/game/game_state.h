// The state of the game in progress: it lives from the start of a game to
// its end, and every game starts it afresh.
#pragma once

#include <cstdint>

// What a game has scored so far.
struct GameStats {
  int16_t score = 0;
  int16_t lines = 0;     // rows removed; the panel shows 50 - lines
  int16_t solo = 0;      // runs of one row
  int16_t duo = 0;       // of two
  int16_t trio = 0;      // of three
  int16_t cuarteto = 0;  // of four (and the longer ones)
};

// A piece: its kind 1-7, rotation 1-4, style 0-7 and the column and row of
// its pivot cell.
struct FallingPiece {
  uint8_t kind = 1;
  uint8_t rotation = 1;
  uint8_t style = 0;
  int8_t column = 0;
  int8_t row = 0;
};

extern GameStats Stats;
extern FallingPiece CurrentPiece;
// The next piece, shown in the preview box (its column and row are unused).
extern FallingPiece NextPiece;
// Passes per gravity step: 1000 at the start, faster with every piece.
extern int16_t FallDelay;
// Passes since the piece started or since its last gravity step.
extern int16_t PassCounter;
// The key read at the latest pass (0: none).
extern uint8_t LastKey;
// The piece that has just started did not fit.
extern bool GameOverFlag;
// The next piece is drawn in the preview box.
extern bool PreviewShown;
// Passes of this game that have come to their look at the keyboard.
extern uint32_t GamePassCount;

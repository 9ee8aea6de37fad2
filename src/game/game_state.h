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

struct GameState {
  GameStats Stats;
  FallingPiece CurrentPiece;
  // The next piece, shown in the preview box (its column and row are unused).
  FallingPiece NextPiece;
  // Passes per gravity step: 1000 at the start, faster with every piece.
  int16_t FallDelay = 1000;
  // Passes since the piece started or since its last gravity step.
  int16_t PassCounter = 0;
  // The key read at the latest pass (0: none).
  uint8_t LastKey = 0;
  // The piece that has just started did not fit.
  bool GameOverFlag = false;
  // The next piece is drawn in the preview box.
  bool PreviewShown = true;
  // Passes of this game that have come to their look at the keyboard.
  uint32_t GamePassCount = 0;
};
extern GameState Game;
// As before the first game (the board is the rules' own: ClearBoard).
void ResetGameState();

// The fields by their own names, as the game reads and writes them.
inline GameStats& Stats = Game.Stats;
inline FallingPiece& CurrentPiece = Game.CurrentPiece;
inline FallingPiece& NextPiece = Game.NextPiece;
inline int16_t& FallDelay = Game.FallDelay;
inline int16_t& PassCounter = Game.PassCounter;
inline uint8_t& LastKey = Game.LastKey;
inline bool& GameOverFlag = Game.GameOverFlag;
inline bool& PreviewShown = Game.PreviewShown;
inline uint32_t& GamePassCount = Game.GamePassCount;

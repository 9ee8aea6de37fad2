// The game's driver: a game from its start to one of its three ends (won at
// 50 lines, lost when a piece cannot start, quit with ESC).
#pragma once

#include <cstdint>

#include "game/game.h"
#include "game/game_state.h"

// New random seed, an empty well, the preview on and the statistics at 0.
void NewGameState();
// One game on a freshly drawn game screen (PlayGame runs it).
void RunGame();

enum class PassEnd { Landed, Quit };
// The passes of the current piece until it lands or ESC is pressed.
PassEnd RunPasses();
// Landing of the current piece: locking, runs, awards and their removal.
// True when the game is won.
bool LandPiece();
// The speed step after a landing.
int16_t NextFallDelay(int16_t fallDelay);
// The console's pause of n (taken as unsigned): n div 76 pace units.
void GamePause(uint16_t n);

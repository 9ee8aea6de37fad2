#include "game/game_state.h"

GameStats Stats;
FallingPiece CurrentPiece;
FallingPiece NextPiece;
int16_t FallDelay = 1000;
int16_t PassCounter = 0;
uint8_t LastKey = 0;
bool GameOverFlag = false;
bool PreviewShown = true;
uint32_t GamePassCount = 0;

// Placeholder until the game lands.
#include "game.h"

void PlayGame() {}

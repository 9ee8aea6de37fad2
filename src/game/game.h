// The falling-block game behind the boss key.
#pragma once

void PlayGame();

// The game screen around the well: title bar, figures, frames and panels,
// the preview, the message box with its announcements, comments and
// shouts, the pause screen and the two end pictures.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "game/game_state.h"

// The 41 texts of the message box: entries 1-7 announce the special styles,
// 8-37 are the comments, 38-41 the shouts for runs of one to four rows.
constexpr int kGameMessageCount = 41;
extern const std::string_view GameMessageTable[kGameMessageCount];
// Entry 1-41 of the table.
inline std::string_view GameMessage(int entry) { return GameMessageTable[entry - 1]; }
// Said when the sumo lands.
extern const std::string_view kSumoCry;

// How long the effects stay, in milliseconds.
constexpr unsigned kShoutPauseMs = 600;          // a run's shout
constexpr unsigned kSumoPauseMs = 1000;          // the sumo's cry
constexpr unsigned kSweepCellPauseMs = 7;        // each cell of the lost game's sweep
constexpr unsigned kStarPauseMs = 4;             // each star of the congratulations
constexpr unsigned kAnimationHalfPauseMs = 300;  // each half of an animation cycle

// A number right-aligned in a field of width columns (longer numbers are
// written in full).
std::string RightAligned(int value, int width);

void DrawGameScreen();
void DrawFigures();
void DrawKeyHints();
void ShowStyleAndDelay(int style, int fallDelay);
void ShowScore(const GameStats& stats);
void ShowLineCounters(const GameStats& stats);
// The preview box shows the next piece in white.
void DrawPreview(int kind, int rotation);
void ErasePreview(int kind, int rotation);

// The message box: 20 bytes a row on rows 19-23 from column 55.
void ShowGameMessage(std::string_view text);
void ClearGameMessages();
void ShowStyleMessage(int style);
void ShowRandomComment();
// Blanks the run's rows in the well and shouts over them with its points.
void ShowRunShout(int length, int lowestRow, int points);

// Waits for a key (which is dropped) with the pause texts over the hints.
void PauseGame();
// The filled cells turn blue, one after another from the bottom.
void GameOverSweep();
// Stars over the filled cells, the banner, and the figures' animation
// until a key (dropped) is pressed.
void Congratulate();

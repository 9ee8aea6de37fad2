// The screen frame (title bar, work area, status line, menu bar), the main
// screen, the menu-bar selection and the message box.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Label of each menu item (at most 8 bytes), drawn at column 9 * item + 1 of
// row 25; and the text of rows 2 to 23 of the main screen (at most 80 bytes).
extern std::string MenuLabels[9];
extern std::string ScreenLines[22];

// Colour numbers.
enum : int { kBlue = 1, kGreen = 2, kCyan = 3, kRed = 4, kMagenta = 5, kYellow = 6, kWhite = 7 };
constexpr uint8_t kReverseOn = 32;
constexpr uint8_t kReverseOff = 0;

void InitScreenTexts();
void DrawFrame();
void DrawStatusLine();
// The status line alone, without the menu bar; leaves colour 7, reverse off.
void DrawStatusRow();
// The path the status line shows from column 3: the file in the viewer
// (ViewedPath, cut to fit), or else DocumentDir and DocumentName.
std::string StatusLinePath();
// The path of the status line alone: DocumentDir and DocumentName from
// (3, 24) in colour 7 reversed, with blanks behind them up to the
// dictionary field, so that nothing of a longer earlier path stays. Leaves
// colour 7 reversed.
void DrawStatusPath();
void DrawMainScreen();
void DrawMenuBar();
void DrawMenuItem(int16_t item);
void DrawMenuNeighbours();
// The menu-bar selection from the given item: 0-8 for a confirmed item, 7
// for ESC, -2 to -7 for a hot key.
int16_t SelectMenuItem(int16_t item);
// The green box of a dialog: rows 11 to 14 from column 10, width columns
// wide, in reverse video; white on black is set again afterwards.
void DrawDialogBox(uint8_t width);
// A box of three rows and text length + 4 columns from column 20, row 11, in
// the given colour, around the white text. Colour c with reverse on stays set.
void ShowMessage(std::string_view text, int color);

/*
 * Paints the game's text screen: frames, figures, counters, preview, messages and the closing
 * animations. DrawGameScreen lays out the fixed parts once, and the Show functions then overwrite
 * fixed-width fields inside them, so the positions in both must agree. Text goes out through
 * WriteAt in whatever colour and reverse state is current, so functions that change these put back
 * white and normal video for the next writer. Pauses, sweeps and shouts block the game while they
 * run. The board is read here but not changed.
 */
#include "game/game_screen.h"

#include "game/game_rules.h"
#include "game/game_state.h"
#include "platform/base/random.h"
#include "platform/delay.h"
#include "platform/keys/keyboard.h"
#include "platform/screen/vram.h"
#include "text/charset.h"
#include "text/text.h"
#include "ui/frame.h"

// The order matters, as callers compute the entry number: 1-7 are the styles, 8-37 the random
// comments and 38-41 the shouts for one to four rows. ShowGameMessage cuts a text every 20 bytes,
// so blanks inside an entry place its words on lines: entry 13 has 10 bytes of text and 10 blanks
// before its second part, which therefore starts the second line.
const std::string_view GameMessageTable[kGameMessageCount] = {
    "ウっ！カス野郎が出た！！カスが残っちゃうんだよねー。"_sj,                                      // 1
    "お！！逆噴射野郎ではないか？！！　　　　点が減るから慎重に行きゃーせ！"_sj,                    // 2
    "出た！頑固野郎だ。　曲ったことが大嫌いのヤツは、決して姿勢を変えないぞ！！"_sj,                // 3
    "待ってました！せきとり野郎。ドスコーイといっとくれ。"_sj,                                      // 4
    "恐怖のわがまま野郎のおでましだがや。こいつにゃいつも泣かされる！こらっ、フラフラするな。"_sj,  // 5
    "燃えろ！青春一直線！彼はひたすら思った道をまっすぐ突っ走ってまうでよ！"_sj,                    // 6
    "のんびり野郎だでよ！　　ゆっくりいこうよ人生は．．．"_sj,                                      // 7
    "なにとろくっさいことやっとりゃーす。"_sj,                                                      // 8
    "おみゃーさん、ほんとあっかんなぁ！"_sj,                                                        // 9
    "やりゃーたなも！"_sj,                                                                          // 10
    "違う違う、左だってば"_sj,                                                                      // 11
    "うっわー！違うて、　もっと右だってば。"_sj,                                                    // 12
    "ＶＩＶＡ！          LOABLE SOLAMENTE"_sj,                                                      // 13
    "このヘボ！　　　　　そんな置き方シロートだぎゃ。"_sj,                                          // 14
    "そりゃかんわ。  "_sj,                                                                          // 15
    "                    真剣にやっとるんきゃ？"_sj,                                                // 16
    "          "_sj,                                                                                // 17
    "おうじょうこくわ、  あんたにゃあ！"_sj,                                                        // 18
    ""_sj,                                                                                          // 19
    "....."_sj,                                                                                     // 20
    "エーかげんにしてもらわにゃあかん。"_sj,                                                        // 21
    "とっろー！あんたぁなにしとるの。      "_sj,                                                    // 22
    "名古屋にオリンピックを．．．"_sj,                                                              // 23
    ""_sj,                                                                                          // 24
    "まぁあかん。        まだやりゃーすか???"_sj,                                                   // 25
    "またとろいことしとるがや。  "_sj,                                                              // 26
    "祈りゃーせ。そーすりゃええ。"_sj,                                                              // 27
    "あーっと、そりゃぁちょっとコッスイぎゃ"_sj,                                                    // 28
    "よぉ勘考せにゃあかんよ。    "_sj,                                                              // 29
    "OFRECED ORACIONES!    "_sj,                                                                    // 30
    "えりゃーことしてまったなぁ。"_sj,                                                              // 31
    "とろくさいこと          なにマジメにやっとるの"_sj,                                            // 32
    "おみゃーさん、あっかんなぁ。"_sj,                                                              // 33
    "その置き方間違えとらせんか？"_sj,                                                              // 34
    "だいぶ上達してきたがや。でもまだまだあっみゃーな。"_sj,                                        // 35
    "ＥＳＣキーを押してちょー    "_sj,                                                              // 36
    "ほんとにへぼいなぁ、おみゃー"_sj,                                                              // 37
    "SINGLE! "_sj,                                                                                  // 38
    "DOUBLE! "_sj,                                                                                  // 39
    "TRIPLE! "_sj,                                                                                  // 40
    "TETRIS!!"_sj,                                                                                  // 41
};

const std::string_view kSumoCry = "どすこーい!!"_sj;

namespace {

// The PC-98 ruled-line pieces of the frames: light on the top and left,
// heavy on the bottom and right.
constexpr std::string_view kTopLeft = "\x86\xAE";
constexpr std::string_view kTopEdge = "\x86\xA2";
constexpr std::string_view kTopRight = "\x86\xB4";
constexpr std::string_view kLeftEdge = "\x86\xA4";
constexpr std::string_view kRightEdge = "\x86\xA5";
constexpr std::string_view kBottomLeft = "\x86\xB7";
constexpr std::string_view kBottomEdge = "\x86\xA3";
constexpr std::string_view kBottomRight = "\x86\xBD";

// Edges of the three box sizes (each edge piece is two columns).
constexpr uint8_t kNarrowEdges = 5;
// Twenty columns inside: the ten two-column cells of the well, and one line of a message.
constexpr uint8_t kWideEdges = 10;
// Sixteen columns inside, the exact length of the banner's three texts.
constexpr uint8_t kBannerEdges = 8;

constexpr std::string_view kCellGlyph = "□"_sj;
constexpr std::string_view kEmptyGlyph = "　"_sj;
constexpr std::string_view kStarGlyph = "★"_sj;
constexpr std::string_view kFigureMouth = "ﾛﾛﾛ"_sj;

void WriteAt(int column, int row, std::string_view text) {
  MoveCursor(column, row);
  WriteText(text);
}

std::string BoxTop(uint8_t edges) {
  std::string s(kTopLeft);
  s += RepeatStr(edges, kTopEdge);
  s += kTopRight;
  return s;
}

// Does not pad: the inside must be twice as many columns as the box has edge pieces, or the right
// edge stands out of line.
std::string BoxSide(std::string_view inside) {
  std::string s(kLeftEdge);
  s += inside;
  s += kRightEdge;
  return s;
}

std::string BoxBottom(uint8_t edges) {
  std::string s(kBottomLeft);
  s += RepeatStr(edges, kBottomEdge);
  s += kBottomRight;
  return s;
}

// A box of the given number of edge pieces at a column, from a top row to a
// bottom row, its side lines blank inside.
void DrawBox(int column, int top, int bottom, uint8_t edges) {
  WriteAt(column, top, BoxTop(edges));
  // Five edges at column 53 give the left edge at 53-54, ten blanks at 55-64 and the right edge at
  // 65-66.
  std::string side = BoxSide(Blanks(static_cast<uint8_t>(2 * edges)));
  for (int row = top + 1; row < bottom; ++row) WriteAt(column, row, side);
  WriteAt(column, bottom, BoxBottom(edges));
}

struct FigurePiece {
  int column;
  int row;
  std::string_view text;
  int color;
};

// The two figures in yellow with their red mouths (drawn in reverse video,
// so that every cell of a text is coloured).
constexpr FigurePiece kFigureRows[] = {
    {2, 3, "ﾛﾛﾛ"_sj, kYellow},
    {77, 3, "ﾛﾛﾛ"_sj, kYellow},
    {3, 4, "ﾛﾛ"_sj, kYellow},
    {7, 4, "ﾛﾛﾛ"_sj, kYellow},
    {72, 4, "ﾛﾛﾛ"_sj, kYellow},
    {77, 4, "ﾛﾛ"_sj, kYellow},
    {3, 5, "ﾛﾛﾛﾛﾛ"_sj, kYellow},
    {74, 5, "ﾛﾛﾛﾛﾛ"_sj, kYellow},
    {3, 6, "ﾛﾛﾛ"_sj, kYellow},
    {76, 6, "ﾛﾛﾛ"_sj, kYellow},
    {2, 7, "ﾛﾛﾛﾛ"_sj, kYellow},
    {76, 7, "ﾛﾛﾛﾛ"_sj, kYellow},
    {2, 8, "ﾛﾛﾛﾛﾛ"_sj, kYellow},
    {75, 8, "ﾛﾛﾛﾛﾛ"_sj, kYellow},
    {2, 9, "ﾛﾛﾛﾛﾛﾛﾛﾛﾛﾛﾛ"_sj, kYellow},
    {69, 9, "ﾛﾛﾛﾛﾛﾛﾛﾛﾛﾛﾛ"_sj, kYellow},
    {2, 10, "ﾛﾛﾛﾛﾛﾛﾛ @ ﾛﾛ"_sj, kYellow},
    {68, 10, "ﾛﾛ @ ﾛﾛﾛﾛﾛﾛﾛ"_sj, kYellow},
    {3, 11, "ﾛﾛﾛﾛﾛﾛﾛﾛ"_sj, kYellow},
    {11, 11, "ﾛﾛﾛ"_sj, kRed},
    {68, 11, "ﾛﾛﾛ"_sj, kRed},
    {71, 11, "ﾛﾛﾛﾛﾛﾛﾛﾛ"_sj, kYellow},
    {4, 12, "ﾛﾛﾛﾛﾛﾛﾛﾛﾛﾛ"_sj, kYellow},
    {68, 12, "ﾛﾛﾛﾛﾛﾛﾛﾛﾛﾛ"_sj, kYellow},
};

// The mouths of the figures.
constexpr int kLeftMouthColumn = 11;
// Both columns and the row repeat the red entries of kFigureRows, since Congratulate redraws the
// mouths over them.
constexpr int kRightMouthColumn = 68;
constexpr int kMouthRow = 11;

// Where the preview's pivot stands.
constexpr int kPreviewColumn = 59;
// Shapes reach from -1 to 2 cells around the pivot both ways, so they cover at most columns 57-64
// and rows 8-11, inside the preview box.
constexpr int kPreviewRow = 9;

// Sets no colour. Erasing needs the same kind and rotation that were drawn, otherwise cells of the
// old shape stay.
void WritePreview(int kind, int rotation, std::string_view glyph) {
  WriteAt(kPreviewColumn, kPreviewRow, glyph);
  for (const ShapeOffset& o : PieceShapeTable[kind - 1][rotation - 1]) {
    WriteAt(kPreviewColumn + 2 * o.dx, kPreviewRow + o.dy, glyph);
  }
}

// Writes a glyph at every filled cell of the well, from the bottom row up,
// pausing after each.
void SweepFilledCells(std::string_view glyph, unsigned pauseMs) {
  for (int row = kWellRows; row >= 1; --row) {
    for (int column = 1; column <= kWellColumns; ++column) {
      // Empty cells are skipped without a pause, so the sweep lasts longer the fuller the well is.
      if (BoardCell(column, row) == 0) continue;
      WriteAt(BoardScreenColumn(column), BoardScreenRow(row), glyph);
      Delay(pauseMs);
    }
  }
}

}  // namespace

// The leading blanks wipe what is left of a longer number shown before. A number wider than the
// field is returned whole, not cut.
std::string RightAligned(int value, int width) {
  std::string digits = std::to_string(value);
  if (static_cast<int>(digits.size()) >= width) return digits;
  return std::string(static_cast<size_t>(width) - digits.size(), ' ') + digits;
}

void DrawGameScreen() {
  ClearScreen();
  SetReverse(kReverseOn);
  SetTextColor(kCyan);
  WriteText("   ");
  WriteText("☆ＰＩＬＫＯＴＡ Ｊｒ．☆"_sj);
  WriteText("  ");
  WriteText("version 1.19");
  WriteText("  ");
  WriteText("Copyright (C) Las Pilkota");
  ClearToEndOfRow();
  // Called while reverse video is still on, because DrawFigures sets colours but not the reverse
  // state.
  DrawFigures();
  SetTextColor(kWhite);
  SetReverse(kReverseOff);

  // The well: its inside (columns 31-50, rows 4-23) is not written.
  WriteAt(29, 3, BoxTop(kWideEdges));
  // These are the screen rows of board rows 1-20. The edges stand at columns 29-30 and 51-52,
  // around cells that start at column 31 (board column 1) to 49 (board column 10).
  for (int row = 4; row <= 23; ++row) {
    WriteAt(29, row, kLeftEdge);
    WriteAt(51, row, kRightEdge);
  }
  WriteAt(29, 24, BoxBottom(kWideEdges));

  WriteAt(54, 5, "BLOQUE PROXIMO");
  DrawBox(53, 6, 12, kNarrowEdges);

  WriteAt(53, 13, " TODOS PUNTOS");
  DrawBox(53, 14, 16, kNarrowEdges);
  // Shows the statistics as they stand, so they must be reset before the screen is drawn, as
  // RunGame does through NewGameState.
  ShowScore(Stats);

  WriteAt(2, 14, "PILKO Jr. est");
  WriteAt(2, 15, "EDICION");
  WriteAt(2, 16, "LIMITADO de");
  WriteAt(2, 17, "Las Pilkota.");

  WriteAt(15, 5, " LINEAS RESTAS");
  DrawBox(15, 6, 8, kNarrowEdges);

  DrawBox(15, 9, 18, kNarrowEdges);
  // The four labels replace side lines of the box on its even rows, edges included;
  // ShowLineCounters writes the numbers on the odd rows between.
  WriteAt(15, 10, BoxSide(" SOLO     "));
  WriteAt(15, 12, BoxSide(" DUO      "));
  WriteAt(15, 14, BoxSide(" TRIO     "));
  WriteAt(15, 16, BoxSide(" CUARTETO "));
  ShowLineCounters(Stats);

  WriteAt(53, 17, " SISTEMA MENAJES");
  // Its inside, columns 55-74 and rows 19-23, is the area ShowGameMessage writes to.
  DrawBox(53, 18, 24, kWideEdges);

  // Its inside, columns 7-26 and rows 20-23, is shared by the key hints and the text of PauseGame.
  DrawBox(5, 19, 24, kWideEdges);
  DrawKeyHints();
}

void DrawFigures() {
  for (const FigurePiece& p : kFigureRows) {
    SetTextColor(p.color);
    WriteAt(p.column, p.row, p.text);
  }
}

void DrawKeyHints() {
  WriteAt(10, 23, "TIEMPO ");
  WriteAt(10, 22, "ESTILO ");
  WriteAt(7, 20, "TIPO ");
  SetReverse(kReverseOn);
  WriteText("ESC");
  SetReverse(kReverseOff);
  WriteText(" PARA FIN.");
}

// The fields begin right after the labels that DrawKeyHints writes at column 10 with seven
// characters.
void ShowStyleAndDelay(int style, int fallDelay) {
  WriteAt(17, 22, RightAligned(style, 7));
  WriteAt(17, 23, RightAligned(fallDelay, 7));
}

void ShowScore(const GameStats& stats) { WriteAt(56, 15, RightAligned(stats.score, 8)); }

void ShowLineCounters(const GameStats& stats) {
  // The 50 must match kLinesToWin in the game loop. Rows beyond the goal show as a negative
  // number: 48 lines and a run of four give -2.
  WriteAt(17, 7, RightAligned(50 - stats.lines, 8));
  WriteAt(17, 11, RightAligned(stats.solo, 8));
  WriteAt(17, 13, RightAligned(stats.duo, 8));
  WriteAt(17, 15, RightAligned(stats.trio, 8));
  WriteAt(17, 17, RightAligned(stats.cuarteto, 8));
}

void DrawPreview(int kind, int rotation) { WritePreview(kind, rotation, kCellGlyph); }

void ErasePreview(int kind, int rotation) { WritePreview(kind, rotation, kEmptyGlyph); }

// Writes 20 bytes to a row, so 45 bytes take three rows of 20, 20 and 5. Nothing is cleared first,
// and a shorter text leaves the old one standing around it. A two-byte character must not straddle
// a multiple of 20, or it is split between rows. More than 100 bytes would run over the frame.
void ShowGameMessage(std::string_view text) {
  for (size_t i = 0; i * 20 < text.size(); ++i) {
    WriteAt(55, 19 + static_cast<int>(i), text.substr(i * 20, 20));
  }
}

// A hundred blanks are the five rows of 20 inside the message box.
void ClearGameMessages() { ShowGameMessage(Blanks(100)); }

// The style is itself the entry number, so 0 has no message here; StartPiece sends it to
// ShowRandomComment.
void ShowStyleMessage(int style) {
  ClearGameMessages();
  ShowGameMessage(GameMessage(style));
}

void ShowRandomComment() {
  ClearGameMessages();
  // Gives 1-30, and with the 7 added below, entries 8-37: past the style messages and short of the
  // shouts.
  int n = static_cast<int>(Random(30)) + 1;
  ShowGameMessage(GameMessage(7 + n));
}

void ShowRunShout(int length, int lowestRow, int points) {
  // Blanks the run's rows on screen from the lowest upward; the board keeps them until RemoveRuns,
  // which also repaints this area.
  for (int i = 1; i <= length; ++i) WriteAt(31, lowestRow + 4 - i, Blanks(20));
  // A run longer than four rows (left standing by the dregs) is shouted
  // like four.
  int shout = 37 + (length < 4 ? length : 4);
  // The integer division lifts the shout by one row for runs of three to five: a run of four
  // ending at board row 20 is shouted on screen row 22, one of two on row 23. Shout, points and
  // word take 8, 4 and 7 columns, which fits the well's 20.
  WriteAt(31, lowestRow + 3 - length / 3, GameMessage(shout));
  WriteText(RightAligned(points, 4));
  WriteText(" Points");
  Delay(kShoutPauseMs);
}

void PauseGame() {
  WriteAt(7, 20, "ちょっと待ったー！  "_sj);
  WriteAt(7, 21, "  のんびり休んどる  "_sj);
  WriteAt(7, 22, "ばぁいきゃ！はよ何か"_sj);
  WriteAt(7, 23, "キー押してちょー！！"_sj);
  while (PollKey() == 0) WaitForKeyPress();
  // This also wipes the style and speed numbers. DrawKeyHints restores the labels alone; the
  // numbers return when RunPasses next calls ShowStyleAndDelay.
  for (int row = 20; row <= 23; ++row) WriteAt(7, row, Blanks(20));
  DrawKeyHints();
}

// Runs after LandPiece, so the piece that ended the game is on the board and is swept with the
// rest.
void GameOverSweep() {
  SetReverse(kReverseOn);
  SetTextColor(kBlue);
  SweepFilledCells(kCellGlyph, kSweepCellPauseMs);
  SetReverse(kReverseOff);
  SetTextColor(kWhite);
}

// LandPiece calls this after the full rows are removed, so the stars mark the cells that remain.
void Congratulate() {
  SweepFilledCells(kStarGlyph, kStarPauseMs);
  SetReverse(kReverseOn);
  // With its corners the banner is 20 columns wide, so it covers the well from edge to edge.
  WriteAt(31, 12, BoxTop(kBannerEdges));
  WriteAt(31, 13, BoxSide("Congratulations!"));
  WriteAt(31, 14, BoxSide("Clear all lines!"));
  WriteAt(31, 15, BoxSide("  Hit any key.  "));
  WriteAt(31, 16, BoxBottom(kBannerEdges));
  // The keyboard is looked at once a round, so a key may wait for both half pauses. With a key
  // already pending the animation does not run at all.
  while (PollKey() == 0) {
    // The eyes look aside and the mouths close ...
    SetTextColor(kYellow);
    SetReverse(kReverseOn);
    // The eyes stand at columns 10 and 71 in kFigureRows; here they move outward to 9 and 72.
    WriteAt(9, 10, "@ ");
    WriteAt(71, 10, " @");
    SetTextColor(kWhite);
    // Reverse video is off for the closed mouths, so that the underscores show as a line and not
    // as a filled block.
    SetReverse(kReverseOff);
    WriteAt(kLeftMouthColumn, kMouthRow, "___");
    WriteAt(kRightMouthColumn, kMouthRow, "___");
    Delay(kAnimationHalfPauseMs);
    // ... and come back.
    SetTextColor(kYellow);
    SetReverse(kReverseOn);
    WriteAt(9, 10, " @");
    WriteAt(71, 10, "@ ");
    SetTextColor(kRed);
    WriteAt(kLeftMouthColumn, kMouthRow, kFigureMouth);
    WriteAt(kRightMouthColumn, kMouthRow, kFigureMouth);
    Delay(kAnimationHalfPauseMs);
    SetTextColor(kYellow);
  }
  // Needed even when the loop was never entered, because the banner leaves reverse video on.
  SetReverse(kReverseOff);
  SetTextColor(kWhite);
}

/*
 * Draws the opening credits and the log-out screen straight onto the text screen. ShowCredits
 * slides the banner rows in from both sides, redraws them in place, adds the product lines and
 * restores the output mode and cursor it changed. ShowLogout reads the clock, writes the closing
 * text with the time used since startTime and StartDate, and then waits for a line at an imitated
 * DOS prompt.
 */
#include "ui/credits.h"

#include <string>

#include "platform/base/clock.h"
#include "platform/delay.h"
#include "platform/keys/keyboard.h"
#include "platform/screen/vram.h"
#include "text/charset.h"
#include "text/text.h"
#include "ui/state.h"

const std::string_view CreditsBanner[5] = {
    "**    ** **    ** ******   ******** **           **         ",
    "**  **   **    ** **    ** **       **           ** **  **  ",
    "****     **    ** **    ** ******   **           ** ****    ",
    "**  **   **    ** **    ** **       **       **  ** **      ",
    "**    **   ****   ******   ******** ********   **   **    **",
};

namespace {

// How long each step of the slide-in waits, in milliseconds.
constexpr unsigned kSlidePauseMs = 12;

std::string BannerRow(int k, char block) {
  std::string row(CreditsBanner[k]);
  for (char& c : row) {
    if (c == '*') c = block;
  }
  return row;
}

void WriteAt(int column, int row, std::string_view text) {
  MoveCursor(column, row);
  WriteText(text);
}

}  // namespace

void SlideInRow(int column, int row, std::string_view text) {
  // The row is emptied first because the text starts at another column at each step, which would
  // leave an edge of the previous one standing.
  MoveCursor(1, row);
  ClearToEndOfRow();
  MoveCursor(column, row);
  WriteText(text);
  Delay(kSlidePauseMs);
}

void ShowCredits() {
  ResetTextMode();
  ClearScreen();
  // The banner blocks 86h and 87h lie in the lead-byte range; with two-byte output off, each is
  // written as a single cell instead of pairing with the next byte.
  SetTwoByteOutput(false);
  Delay(100);
  std::string sliding[5];
  for (int k = 0; k < 5; ++k) sliding[k] = BannerRow(k, static_cast<char>(0x86));
  CursorOff();
  // Rows 5, 7 and 9 start at columns 1 to 10 while rows 6 and 8 start at 19 down to 10, so all
  // five meet at column 10. The 50 pauses of 12 ms add up to 600 ms.
  for (int i = 1; i <= 10; ++i) {
    SlideInRow(i, 5, sliding[0]);
    SlideInRow(20 - i, 6, sliding[1]);
    SlideInRow(i, 7, sliding[2]);
    SlideInRow(20 - i, 8, sliding[3]);
    SlideInRow(i, 9, sliding[4]);
  }
  // Writes the settled banner again at the same place, with 87h in place of 86h.
  for (int k = 1; k <= 5; ++k) {
    WriteAt(10, 4 + k, BannerRow(k - 1, static_cast<char>(0x87)));
    WriteLineBreak();
  }
  WriteAt(20, 12, "KUDEL");
  WriteAt(30, 13, "ver 1.41");
  WriteAt(10, 19, "Copyright (C) 1993 KUDEL Project. All rights reserved.");
  WriteAt(10, 20, "Written in Nagoya by the KUDEL team.");
  Delay(1000);
  // Has to be on again before Shift-JIS text is written, or its characters would go out as single
  // bytes.
  SetTwoByteOutput(true);
  CursorOn();
}

// startTime is in seconds since midnight. A start at 23:59:50 (86390) and an end at 00:00:10 one
// day later give 10 - 86390 + 86400 = 20.
int32_t ElapsedSeconds(int32_t startTime, const TimeOfDay& now, int32_t daysSinceStart) {
  int32_t seconds = now.hour * 3600 + now.minute * 60 + now.second;
  return seconds - startTime + daysSinceStart * 86400;
}

void ShowLogout(int32_t startTime) {
  CalendarDate date = GetDate();
  TimeOfDay now = GetTimeOfDay();
  SetTextColor(7);
  MoveCursor(1, 2);
  WriteLineBreak();
  WriteText("ご利用ありがとございました"_sj);
  WriteLineBreak();
  WriteLineBreak();
  std::string line = "LOG OUT   DATE " + RightStr(std::to_string(date.year), 2) + "-" +
                     TwoDigits(static_cast<uint16_t>(date.month)) + "-" + TwoDigits(static_cast<uint16_t>(date.day)) +
                     "      TIME " + TwoDigits(static_cast<uint16_t>(now.hour)) + ":" +
                     TwoDigits(static_cast<uint16_t>(now.minute)) + ":" + TwoDigits(static_cast<uint16_t>(now.second));
  WriteText(line);
  WriteLineBreak();
  WriteLineBreak();
  constexpr std::string_view kStars = "＊＊＊＊＊＊＊＊＊＊＊＊＊＊＊＊＊＊＊＊＊＊＊＊＊＊＊＊＊＊＊"_sj;
  WriteText(kStars);
  WriteLineBreak();
  ClearToEndOfRow();
  WriteLineBreak();
  int32_t days = DayNumber(date) - DayNumber(StartDate);
  int32_t e = ElapsedSeconds(startTime, now, days);
  if (e < 0) e = 0;  // the clock was set back
  // Hours are not split off: 3725 seconds show as 62 minutes and 05 seconds.
  std::string elapsed = std::string("　ご利用時間は、　 "_sj) + std::to_string(e / 60) + std::string("分"_sj) +
                        TwoDigits(static_cast<uint16_t>(e % 60)) + std::string("秒です"_sj);
  WriteText(elapsed);
  WriteLineBreak();
  ClearToEndOfRow();
  WriteLineBreak();
  WriteLineBreak();
  WriteText("　サービス時間　　：毎日午前０時から翌日午前０時まで"_sj);
  WriteLineBreak();
  WriteLineBreak();
  WriteText("　定期ミェンテナンス：毎月第９月曜日午前１時から午前９時まで"_sj);
  WriteLineBreak();
  WriteLineBreak();
  WriteText(kStars);
  WriteLineBreak();
  WriteLineBreak();
  WriteText("回線を切ってちょー。"_sj);
  WriteLineBreak();
  WriteLineBreak();
  CursorOn();
  WriteText("A>CLS");
  // Empties the waiting keys first, so that one pressed earlier does not end up in the line read
  // below, which holds the screen until the user answers.
  while (PollKey() != 0) {
  }
  ReadConsoleLine();
}

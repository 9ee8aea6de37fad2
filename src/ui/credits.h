// The opening credits and the log-out screen that frame every run.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/base/clock.h"

// The banner of the credits: five rows of 60 bytes, the product name and
// "Jr." in block letters of "*".
extern const std::string_view CreditsBanner[5];

void ShowCredits();
void SlideInRow(int column, int row, std::string_view text);
void ShowLogout(int32_t startTime);
// The seconds from the start to now: across midnight (and across days) the
// true time, from the date of the start.
int32_t ElapsedSeconds(int32_t startTime, const TimeOfDay& now, int32_t daysSinceStart);

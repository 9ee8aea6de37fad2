// Date and time of day (the host's local time) and a monotonic clock. The
// sleeping waits are in delay.h.
#pragma once

#include <cstdint>

struct TimeOfDay {
  int hour = 0, minute = 0, second = 0, hundredths = 0;
};
struct CalendarDate {
  int year = 1993, month = 1, day = 1;
};

TimeOfDay GetTimeOfDay();
CalendarDate GetDate();
// Days since 1 January 1970 of a date (for differences of dates).
int32_t DayNumber(const CalendarDate& date);
// Microseconds of a monotonic clock.
int64_t MonotonicMicros();

// Sleeps until the monotonic clock reaches the given time.
void SleepUntilMicros(int64_t deadlineMicros);

// Tests: a fixed clock that moves only when told.
void SetFakeClock(const CalendarDate& date, const TimeOfDay& time);
void AdvanceFakeClock(int seconds);
void ClearFakeClock();

// Date and time of day (the host's local time), a monotonic clock, and the
// sleeping delays.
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

// Waits about ms milliseconds. It sleeps; the screen is drawn first.
void Delay(unsigned ms);

// The pace of the game. A pass of the game loop lasts one unit and a pause
// of n lasts n div 76 units; PaceWait sleeps until the end of the given
// number of units, measured from the end of the previous wait on a
// monotonic clock, so that passes keep their pace whatever the work in them.
constexpr int64_t kPaceUnitMicros = 1000;
void PaceWait(unsigned units);
// The number of pace units waited so far (for tests that count passes).
uint64_t PaceUnitsWaited();

// Tests: a fixed clock that moves only when told, and sleeping switched off.
void SetFakeClock(const CalendarDate& date, const TimeOfDay& time);
void AdvanceFakeClock(int seconds);
void ClearFakeClock();
void SetSleepEnabled(bool enabled);
// Milliseconds asked of Delay so far, slept or not.
uint64_t DelayMillisAsked();

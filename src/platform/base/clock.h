// Date and time of day (the host's local time) and a monotonic clock. The
// sleeping waits are in delay.h.
#pragma once

#include <cstdint>
#include <functional>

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

// Tests: the monotonic clock on virtual time. It moves only when the program
// sleeps (at once to the end of the sleep) or when a test moves it. An event
// set for a moment runs when a sleep reaches that moment; it may move the
// clock on (a jump: the machine was busy, the program was stopped) and push
// keys. When it returns true the sleep ends there, as a signal or a key ends
// a wait early; otherwise the sleep goes on to its end.
void SetVirtualMonotonicClock(int64_t startMicros);
void ClearVirtualMonotonicClock();
void AdvanceVirtualMonotonicClock(int64_t micros);
void SetVirtualClockEvent(int64_t atMicros, std::function<bool()> event);

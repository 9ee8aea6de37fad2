/*
 * Answers the time of day, the date and the monotonic time from the system, or from values held
 * here once a test has switched them on. The fake calendar and the virtual monotonic clock have
 * separate flags, so either can run without the other. Under virtual time SleepUntilMicros does
 * not block: it moves the clock and may run one pending event on the way. The state is plain
 * globals without a lock.
 */
#include "platform/base/clock.h"

#include <ctime>
#include <utility>

namespace {

bool g_virtualMonotonic = false;
int64_t g_virtualNow = 0;
int64_t g_eventAt = 0;
std::function<bool()> g_event;

bool g_fakeClock = false;
CalendarDate g_fakeDate;
TimeOfDay g_fakeTime;
void LocalNow(std::tm& out, int& hundredths) {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  time_t t = ts.tv_sec;
  localtime_r(&t, &out);
  // Ten million nanoseconds are a hundredth, so the result is 0-99.
  hundredths = static_cast<int>(ts.tv_nsec / 10000000);
}

}  // namespace

TimeOfDay GetTimeOfDay() {
  if (g_fakeClock) return g_fakeTime;
  std::tm tm{};
  int hs = 0;
  LocalNow(tm, hs);
  return {tm.tm_hour, tm.tm_min, tm.tm_sec, hs};
}

CalendarDate GetDate() {
  if (g_fakeClock) return g_fakeDate;
  std::tm tm{};
  int hs = 0;
  LocalNow(tm, hs);
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
}

// Years are counted from March, which puts the leap day last, and grouped in eras of 400 years or
// 146097 days. For 1 January 1970: y = 1969, era = 4, yoe = 369, mp = 10, doy = 306 and doe =
// 135080; 4 * 146097 + 135080 is 719468, so the result is 0.
int32_t DayNumber(const CalendarDate& date) {
  // Days from civil (proleptic Gregorian calendar).
  int y = date.year - (date.month <= 2 ? 1 : 0);
  // Division truncates toward zero; the 399 makes it round down for negative years, which keeps
  // yoe in 0-399.
  int era = (y >= 0 ? y : y - 399) / 400;
  int yoe = y - era * 400;
  int mp = date.month + (date.month > 2 ? -3 : 9);
  int doy = (153 * mp + 2) / 5 + date.day - 1;
  int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

int64_t MonotonicMicros() {
  if (g_virtualMonotonic) return g_virtualNow;
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

void SleepUntilMicros(int64_t deadlineMicros) {
  if (g_virtualMonotonic) {
    if (g_event && g_eventAt <= deadlineMicros) {
      // An event whose moment has already passed runs now, without turning the clock back.
      if (g_eventAt > g_virtualNow) g_virtualNow = g_eventAt;
      // Moved out and cleared before the call, so the event can set a successor; that one waits
      // for a later sleep.
      std::function<bool()> event = std::move(g_event);
      g_event = nullptr;
      if (event()) return;
    }
    // The event may have pushed the clock past the deadline, so it is only ever moved forward.
    if (deadlineMicros > g_virtualNow) g_virtualNow = deadlineMicros;
    return;
  }
  timespec ts{};
  ts.tv_sec = static_cast<time_t>(deadlineMicros / 1000000);
  ts.tv_nsec = static_cast<long>((deadlineMicros % 1000000) * 1000);
  // The deadline is absolute, so a wait cut short by a signal resumes without growing longer.
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) != 0) {
  }
}

void SetFakeClock(const CalendarDate& date, const TimeOfDay& time) {
  g_fakeClock = true;
  g_fakeDate = date;
  g_fakeTime = time;
}

void AdvanceFakeClock(int seconds) {
  // Hundredths stay as they are. From 23:59:50, 20 seconds on gives 86410: one day carried and
  // 00:00:10 left.
  int total = g_fakeTime.hour * 3600 + g_fakeTime.minute * 60 + g_fakeTime.second + seconds;
  int days = 0;
  while (total >= 86400) {
    total -= 86400;
    ++days;
  }
  while (total < 0) {
    total += 86400;
    --days;
  }
  g_fakeTime.hour = total / 3600;
  g_fakeTime.minute = (total / 60) % 60;
  g_fakeTime.second = total % 60;
  if (days != 0) {
    // Move the date by whole days through the civil day number.
    int32_t z = DayNumber(g_fakeDate) + days + 719468;
    // The inverse of DayNumber: day 8766 gives z = 728234, era 4, doe 143846, yoe 393, doy 306 and
    // mp 10, which is 1 January 1994.
    int era = (z >= 0 ? z : z - 146096) / 146097;
    int doe = z - era * 146097;
    int yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int y = yoe + era * 400;
    int doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    int mp = (5 * doy + 2) / 153;
    int d = doy - (153 * mp + 2) / 5 + 1;
    int m = mp + (mp < 10 ? 3 : -9);
    g_fakeDate = {y + (m <= 2 ? 1 : 0), m, d};
  }
}

void ClearFakeClock() { g_fakeClock = false; }

void SetVirtualMonotonicClock(int64_t startMicros) {
  g_virtualMonotonic = true;
  g_virtualNow = startMicros;
  g_event = nullptr;
}

void ClearVirtualMonotonicClock() {
  g_virtualMonotonic = false;
  g_event = nullptr;
}

void AdvanceVirtualMonotonicClock(int64_t micros) { g_virtualNow += micros; }

// There is one slot: a new event replaces a pending one.
void SetVirtualClockEvent(int64_t atMicros, std::function<bool()> event) {
  g_eventAt = atMicros;
  g_event = std::move(event);
}

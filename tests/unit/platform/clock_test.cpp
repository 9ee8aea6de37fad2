#include <gtest/gtest.h>

#include "clock.h"
#include "delay.h"

namespace {

TEST(FakeClock, AdvancesAcrossMidnightAndMonths) {
  SetFakeClock({1993, 12, 31}, {23, 59, 30, 0});
  AdvanceFakeClock(45);
  CalendarDate d = GetDate();
  TimeOfDay t = GetTimeOfDay();
  EXPECT_EQ(d.year, 1994);
  EXPECT_EQ(d.month, 1);
  EXPECT_EQ(d.day, 1);
  EXPECT_EQ(t.hour, 0);
  EXPECT_EQ(t.minute, 0);
  EXPECT_EQ(t.second, 15);
  EXPECT_EQ(DayNumber({1994, 1, 1}) - DayNumber({1993, 12, 31}), 1);
  EXPECT_EQ(DayNumber({1970, 1, 1}), 0);
  ClearFakeClock();
}

TEST(Pace, CountsUnitsWithoutSleepingInTests) {
  SetSleepEnabled(false);
  uint64_t before = PaceUnitsWaited();
  for (int i = 0; i < 1000; ++i) PaceWait(1);
  EXPECT_EQ(PaceUnitsWaited() - before, 1000u);
  SetSleepEnabled(true);
}

}  // namespace

#include <gtest/gtest.h>

#include "platform/base/clock.h"
#include "platform/delay.h"
#include "platform/keys/keyboard.h"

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

// The quiet passes end at the pass whose look at the keyboard comes first
// at or after the moment a key is typed, as when each pass looks in turn.
TEST(Pace, QuietPassesEndAtThePassThatSeesTheKey) {
  struct Case {
    const char* what;
    unsigned units, passUnits, lookUnits;
    uint32_t passes;
    int keyAt;  // units after the call; -1 none
    uint32_t gone;
  } cases[] = {
      {"no key: all of them", 1, 1, 0, 999, -1, 999},
      {"a key by the end of the wait: the next pass sees it", 1, 1, 0, 999, 1, 0},
      {"a key just after the first look", 1, 1, 0, 999, 2, 1},
      {"a key at the last look", 1, 1, 0, 999, 999, 998},
      {"a key after the last look", 1, 1, 0, 999, 5000, 999},
      {"looks after a pause: a key before the first look", 1, 2, 1, 40, 2, 0},
      {"looks after a pause: a key between the looks", 1, 2, 1, 40, 3, 1},
      {"long pauses", 1, 14, 13, 1000, 100, 7},
  };
  SetSleepEnabled(false);
  for (const Case& c : cases) {
    ClearKeyboard();
    uint64_t base = PaceUnitsWaited();
    if (c.keyAt >= 0) ScheduleKeys(base + static_cast<uint64_t>(c.keyAt), "x");
    uint32_t gone = PaceWaitThroughQuietPasses(c.units, c.passUnits, c.lookUnits, c.passes);
    EXPECT_EQ(gone, c.gone) << c.what;
    EXPECT_EQ(PaceUnitsWaited() - base, c.units + uint64_t{gone} * c.passUnits) << c.what;
    // The key has come when the pass that sees it looks (after its pause).
    if (gone < c.passes) {
      PaceWait(c.lookUnits);
      EXPECT_EQ(PollKey(), 'x') << c.what;
    }
    ClearScheduledKeys();
  }
  ClearKeyboard();
  SetSleepEnabled(true);
}

TEST(Pace, NoQuietPassIsSleptThroughWhileALookIsDue) {
  SetSleepEnabled(false);
  ClearKeyboard();
  PushKeyBytes("4");
  EXPECT_EQ(PaceWaitThroughQuietPasses(1, 1, 0, 500), 0u) << "a key is waiting";
  ClearKeyboard();
  SetPollHook([] {});
  EXPECT_EQ(PaceWaitThroughQuietPasses(1, 1, 0, 500), 0u) << "a test sees every look";
  SetPollHook([] {}, false);
  EXPECT_EQ(PaceWaitThroughQuietPasses(1, 1, 0, 500), 500u) << "a benchmark sees only the looks made";
  ClearKeyboard();
  SetQuietPassSleeping(false);
  uint64_t before = PaceUnitsWaited();
  EXPECT_EQ(PaceWaitThroughQuietPasses(3, 1, 0, 500), 0u) << "switched off";
  EXPECT_EQ(PaceUnitsWaited() - before, 3u);
  SetQuietPassSleeping(true);
  SetSleepEnabled(true);
}

}  // namespace

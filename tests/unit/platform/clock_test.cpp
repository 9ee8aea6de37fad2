#include <gtest/gtest.h>

#include "platform/base/clock.h"
#include "platform/delay.h"
#include "platform/keys/keyboard.h"
#include "platform/screen/terminal.h"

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

// The quiet passes on the real clock (the other tests switch sleeping off):
// here the monotonic clock runs on virtual time, which the sleeps move on,
// and an event in the middle of the wait types a key, jumps the clock (the
// machine was busy) or stops the program and continues it.
TEST(Pace, QuietPassesOnTheClockKeepTheirPaceThroughKeysJumpsAndStops) {
  constexpr int64_t kUnit = kPaceUnitMicros;
  enum class Event { None, Key, Jump, Stop, UnseenStop };
  struct Case {
    const char* what;
    Event event;
    int64_t at;        // after the wait begins, in microseconds
    uint32_t gone;     // passes slept through
    int64_t resumeAt;  // where the pace goes on (the end of the next PaceWait(1)), from the start
  } cases[] = {
      {"nothing happens: every pass, on the clock", Event::None, 0, 1000, 1002 * kUnit},
      {"a key: the pass that sees it, and its pace", Event::Key, 250 * kUnit + 500, 250, 252 * kUnit},
      {"a jump of the clock: every pass, and the pace starts again from now", Event::Jump, 300 * kUnit, 1000,
       300 * kUnit + 5000000 + kUnit},
      {"a stop: the passes before it, the rest of the row after it", Event::Stop, 300 * kUnit + 500, 300,
       300 * kUnit + 500 + 5000000 + kUnit},
      {"a stop it could not see: the passes before the wait", Event::UnseenStop, 300 * kUnit + 500, 0,
       300 * kUnit + 500 + 5000000 + kUnit},
  };
  SetSleepEnabled(true);
  for (const Case& c : cases) {
    ClearKeyboard();
    const int64_t t0 = int64_t{1} << 40;
    SetVirtualMonotonicClock(t0);
    PaceWait(1);  // the pace starts from now
    const int64_t start = MonotonicMicros();
    if (c.event != Event::None) {
      SetVirtualClockEvent(start + c.at, [&c, start] {
        switch (c.event) {
          case Event::Key: PushKeyBytes("x"); return true;
          case Event::Jump: AdvanceVirtualMonotonicClock(5000000); return false;
          case Event::Stop:
            NoteContinuedForTest(start + c.at);
            AdvanceVirtualMonotonicClock(5000000);
            return true;
          case Event::UnseenStop:
            NoteContinuedForTest(0);
            AdvanceVirtualMonotonicClock(5000000);
            return true;
          case Event::None: break;
        }
        return false;
      });
    }
    uint64_t units = PaceUnitsWaited();
    uint32_t gone = PaceWaitThroughQuietPasses(1, 1, 0, 1000);
    EXPECT_EQ(gone, c.gone) << c.what;
    EXPECT_EQ(PaceUnitsWaited() - units, 1 + uint64_t{gone}) << c.what;
    if (c.event == Event::Key) {
      EXPECT_EQ(PollKey(), 'x') << c.what;
    }
    PaceWait(1);
    EXPECT_EQ(MonotonicMicros() - start, c.resumeAt) << c.what;
  }
  ClearVirtualMonotonicClock();
  ClearKeyboard();
}

}  // namespace

// The program's waits: the delay call and the pace of the game. They sleep,
// never spin, and the screen is drawn first.
#pragma once

#include <cstdint>
#include <string_view>

// Waits about ms milliseconds.
void Delay(unsigned ms);

// The pace of the game. A pass of the game loop lasts one unit and a pause
// of n lasts n div 76 units; PaceWait sleeps until the end of the given
// number of units, measured from the end of the previous wait on a
// monotonic clock, so that passes keep their pace whatever the work in them.
constexpr int64_t kPaceUnitMicros = 1000;
void PaceWait(unsigned units);
// The number of pace units waited so far (for tests that count passes).
uint64_t PaceUnitsWaited();

// Passes of the game that do nothing unless a key comes, slept through in
// one wait. The caller is at the end of a pass and would PaceWait(units);
// then come `passes` passes of `passUnits` units each, each looking at the
// keyboard `lookUnits` units after it begins. Returns how many of them went
// by with no key at their look, all of them when none came: the pace and
// the count of units stand as after waiting through that many passes one by
// one, and the pass after them is the caller's to run. The wait ends early
// for a key, a frame that is due, or the terminal. With a key waiting, a
// test that looks at every pass (a poll hook), or the sleeping switched off,
// it is PaceWait(units) and returns 0.
uint32_t PaceWaitThroughQuietPasses(unsigned units, unsigned passUnits, unsigned lookUnits, uint32_t passes);
// The waits of the pace so far: each is one wake-up of the program.
uint64_t PaceWaits();

// Tests: sleeping switched off (the waits are counted, not slept).
void SetSleepEnabled(bool enabled);
// Tests: quiet passes are waited for one by one, as a comparison.
void SetQuietPassSleeping(bool enabled);
// Tests: keys typed when the pace has waited the given number of units,
// as a user's keys come at moments of time; they reach the keyboard at the
// end of that wait. Cleared with ClearScheduledKeys.
void ScheduleKeys(uint64_t atPaceUnit, std::string_view bytes);
void ClearScheduledKeys();
// Milliseconds asked of Delay so far, slept or not.
uint64_t DelayMillisAsked();

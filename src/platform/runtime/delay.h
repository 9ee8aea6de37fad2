// The program's waits: the delay call and the pace of the game. They sleep,
// never spin, and the screen is drawn first.
#pragma once

#include <cstdint>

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

// Tests: sleeping switched off (the waits are counted, not slept).
void SetSleepEnabled(bool enabled);
// Milliseconds asked of Delay so far, slept or not.
uint64_t DelayMillisAsked();

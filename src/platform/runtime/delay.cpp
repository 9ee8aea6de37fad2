#include "delay.h"

#include "clock.h"
#include "keyboard.h"
#include "present.h"

namespace {

bool g_sleepEnabled = true;
uint64_t g_delayAsked = 0;
int64_t g_paceDeadline = 0;
uint64_t g_paceUnits = 0;

}  // namespace

void Delay(unsigned ms) {
  g_delayAsked += ms;
  if (ms >= 16) {
    FlushScreen();
  } else {
    PresentIfDue();
  }
  if (g_sleepEnabled && ms > 0) SleepUntilMicros(MonotonicMicros() + static_cast<int64_t>(ms) * 1000);
  PollKeySoon();
}

void PaceWait(unsigned units) {
  g_paceUnits += units;
  PresentIfDue();
  PollKeySoon();
  if (!g_sleepEnabled) return;
  int64_t now = MonotonicMicros();
  // A pace that has fallen far behind (the machine was busy, the program was
  // stopped) starts again from now instead of catching up in a burst.
  if (g_paceDeadline < now - 100000) g_paceDeadline = now;
  g_paceDeadline += static_cast<int64_t>(units) * kPaceUnitMicros;
  if (g_paceDeadline > now) SleepUntilMicros(g_paceDeadline);
}

uint64_t PaceUnitsWaited() { return g_paceUnits; }

void SetSleepEnabled(bool enabled) { g_sleepEnabled = enabled; }

uint64_t DelayMillisAsked() { return g_delayAsked; }

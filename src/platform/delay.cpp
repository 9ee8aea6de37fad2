#include "platform/delay.h"

#include <algorithm>
#include <limits>
#include <map>
#include <string>

#include "platform/base/clock.h"
#include "platform/keys/keyboard.h"
#include "platform/screen/present.h"
#include "platform/screen/terminal.h"

namespace {

constexpr int64_t kPaceCatchUpMicros = 100000;

bool g_sleepEnabled = true;
bool g_quietSleeping = true;
uint64_t g_delayAsked = 0;
int64_t g_paceDeadline = 0;
uint64_t g_paceUnits = 0;
uint64_t g_paceWaits = 0;
// The waits up to this deadline belong to a pass that began before the
// program woke (the quiet passes ended inside it): they are not behind.
int64_t g_paceResumedUntil = std::numeric_limits<int64_t>::min();
std::multimap<uint64_t, std::string> g_scheduled;

// A pace that has fallen far behind (the machine was busy, the program was
// stopped, it paused for an effect) starts again from now instead of
// catching up in a burst.
void CatchUpPace(int64_t now) {
  if (g_paceDeadline < now - kPaceCatchUpMicros && g_paceDeadline >= g_paceResumedUntil) g_paceDeadline = now;
}

void DeliverScheduledKeys() {
  while (!g_scheduled.empty() && g_scheduled.begin()->first <= g_paceUnits) {
    PushKeyBytes(g_scheduled.begin()->second);
    g_scheduled.erase(g_scheduled.begin());
  }
}

// How many of the quiet passes look at the keyboard before `at`, when the
// first begins at `start` (in any one measure of time: units or microseconds).
uint32_t LooksBefore(int64_t at, int64_t start, int64_t passLength, int64_t lookOffset, uint32_t passes) {
  int64_t past = at - (start + lookOffset);
  if (past <= 0) return 0;
  int64_t looks = (past + passLength - 1) / passLength;
  return static_cast<uint32_t>(std::min<int64_t>(looks, passes));
}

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
  ++g_paceWaits;
  g_paceUnits += units;
  PresentIfDue();
  PollKeySoon();
  if (!g_sleepEnabled) {
    DeliverScheduledKeys();
    return;
  }
  int64_t now = MonotonicMicros();
  CatchUpPace(now);
  g_paceDeadline += static_cast<int64_t>(units) * kPaceUnitMicros;
  if (g_paceDeadline > now) SleepUntilMicros(g_paceDeadline);
  DeliverScheduledKeys();
}

uint32_t PaceWaitThroughQuietPasses(unsigned units, unsigned passUnits, unsigned lookUnits, uint32_t passes) {
  if (passes == 0 || passUnits == 0 || !g_quietSleeping || KeyLookDue()) {
    PaceWait(units);
    return 0;
  }
  ++g_paceWaits;
  PresentIfDue();
  uint64_t firstStart = g_paceUnits + units;
  // A key that is to come ends the quiet passes at its pass.
  if (!g_scheduled.empty()) {
    passes = LooksBefore(static_cast<int64_t>(g_scheduled.begin()->first), static_cast<int64_t>(firstStart), passUnits,
                         lookUnits, passes);
  }
  uint32_t gone = passes;
  if (g_sleepEnabled) {
    int64_t now = MonotonicMicros();
    CatchUpPace(now);
    const int64_t passMicros = static_cast<int64_t>(passUnits) * kPaceUnitMicros;
    const int64_t lookMicros = static_cast<int64_t>(lookUnits) * kPaceUnitMicros;
    int64_t start = g_paceDeadline + static_cast<int64_t>(units) * kPaceUnitMicros;
    int64_t end = start + static_cast<int64_t>(passes) * passMicros;
    const int64_t began = now;
    const uint32_t continues = TerminalContinues();
    for (;;) {
      int64_t wake = std::min(end, NextFrameDueMicros());
      if (WaitForKeyUntil(wake)) break;
      if (MonotonicMicros() >= end) break;
      PresentIfDue();
    }
    now = MonotonicMicros();
    if (TerminalContinues() != continues) {
      // The program was stopped meanwhile: the stopped time does not count.
      // The passes up to the stop went by (up to the start of this wait
      // when the moment of the stop is not known); the rest of them are
      // still to come, from now, as after the pause of a small terminal.
      int64_t stop = LatestStopMicros();
      if (stop < began || stop > now) stop = began;
      gone = LooksBefore(stop, start, passMicros, lookMicros, passes);
      g_paceDeadline = now;
    } else {
      gone = LooksBefore(now, start, passMicros, lookMicros, passes);
      g_paceDeadline = start + static_cast<int64_t>(gone) * passMicros;
      if (g_paceDeadline > now) {
        SleepUntilMicros(g_paceDeadline);
      } else {
        g_paceResumedUntil = g_paceDeadline + lookMicros;
      }
    }
  }
  g_paceUnits = firstStart + static_cast<uint64_t>(gone) * passUnits;
  PollKeySoon();
  DeliverScheduledKeys();
  return gone;
}

uint64_t PaceUnitsWaited() { return g_paceUnits; }

uint64_t PaceWaits() { return g_paceWaits; }

void SetSleepEnabled(bool enabled) { g_sleepEnabled = enabled; }

void SetQuietPassSleeping(bool enabled) { g_quietSleeping = enabled; }

void ScheduleKeys(uint64_t atPaceUnit, std::string_view bytes) { g_scheduled.emplace(atPaceUnit, std::string(bytes)); }

void ClearScheduledKeys() { g_scheduled.clear(); }

uint64_t DelayMillisAsked() { return g_delayAsked; }

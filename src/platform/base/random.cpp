/*
 * Draws uniform integers from a 64-bit state that Next steps and Seed restarts. Randomize picks
 * the seed, and Random scales each draw to the range asked for. With a fixed seed, each Randomize
 * restarts the same sequence.
 */
#include "platform/base/random.h"

#include "platform/base/clock.h"

namespace {

// PCG32 (O'Neill): small, fast and the same on every system.
uint64_t g_state = 0x853C49E6748FEA9BULL;
uint64_t g_increment = 0xDA3E39CB94B95BDBULL;
bool g_fixed = false;
uint64_t g_fixedSeed = 0;

uint32_t Next() {
  uint64_t old = g_state;
  g_state = old * 6364136223846793005ULL + g_increment;
  auto xorshifted = static_cast<uint32_t>(((old >> 18u) ^ old) >> 27u);
  auto rot = static_cast<uint32_t>(old >> 59u);
  // The mask keeps the left shift at 0 when rot is 0; a shift by 32 would be undefined.
  return (xorshifted >> rot) | (xorshifted << ((32u - rot) & 31u));
}

void Seed(uint64_t seed) {
  g_state = 0;
  // The increment must be odd for the generator to reach its full period.
  g_increment = (seed << 1u) | 1u;
  Next();
  g_state += seed;
  Next();
}

}  // namespace

void Randomize() {
  if (g_fixed) {
    Seed(g_fixedSeed);
    return;
  }
  TimeOfDay t = GetTimeOfDay();
  auto seed = static_cast<uint64_t>(((t.hour * 60 + t.minute) * 60 + t.second) * 100 + t.hundredths);
  Seed(seed ^ static_cast<uint64_t>(MonotonicMicros()));
}

unsigned Random(unsigned n) {
  if (n == 0) return 0;
  // Lemire's method: uniform without a modulo bias.
  uint64_t m = static_cast<uint64_t>(Next()) * n;
  auto low = static_cast<uint32_t>(m);
  // threshold is below n, so the costly remainder is needed only here. For n = 6 it is 4: a draw
  // of 0x80000000 gives high half 3 and low half 0, and is drawn again.
  if (low < n) {
    uint32_t threshold = (0u - n) % n;
    while (low < threshold) {
      m = static_cast<uint64_t>(Next()) * n;
      low = static_cast<uint32_t>(m);
    }
  }
  return static_cast<unsigned>(m >> 32);
}

void SetFixedRandomSeed(uint64_t seed) {
  g_fixed = true;
  g_fixedSeed = seed;
  Seed(seed);
}

RandomState SaveRandomState() { return {g_state, g_increment}; }

void RestoreRandomState(const RandomState& saved) {
  g_state = saved.state;
  g_increment = saved.increment;
}

// The current sequence runs on until the next Randomize.
void ClearFixedRandomSeed() { g_fixed = false; }

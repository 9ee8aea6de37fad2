// The pseudo-random generator: uniform integers in 0 ... n-1.
#pragma once

#include <cstdint>

// Reseeds from the time of day, or with the fixed seed that tests set.
void Randomize();
// A uniform integer in 0 ... n-1 (0 when n is 0).
unsigned Random(unsigned n);
void SetFixedRandomSeed(uint64_t seed);
// The generator's state, to draw ahead and go back to where it was.
struct RandomState {
  uint64_t state = 0;
  uint64_t increment = 0;
};
RandomState SaveRandomState();
void RestoreRandomState(const RandomState& saved);
void ClearFixedRandomSeed();

// The pseudo-random generator: uniform integers in 0 ... n-1.
#pragma once

#include <cstdint>

// Reseeds from the time of day, or with the fixed seed that tests set.
void Randomize();
// A uniform integer in 0 ... n-1 (0 when n is 0).
unsigned Random(unsigned n);
void SetFixedRandomSeed(uint64_t seed);
void ClearFixedRandomSeed();

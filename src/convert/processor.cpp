/*
 * Answers from the processor's feature bits and one environment variable, asked anew at each call;
 * the two are not combined here.
 */
#include "convert/processor.h"

#include <cstdlib>
#include <cstring>

bool BaselineForced() {
  const char* forced = std::getenv("KUDEL_SIMD");
  return forced && std::strcmp(forced, "baseline") == 0;
}

bool ProcessorHasAvx512Bytes() {
#if defined(__x86_64__)
  // Needed where this runs before the constructors, as from a static initializer; repeating it
  // does no harm.
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
         __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("bmi2");
#else
  return false;
#endif
}

bool ProcessorHasAvx512BytesAndVbmi2() {
#if defined(__x86_64__)
  return ProcessorHasAvx512Bytes() && __builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("popcnt");
#else
  return false;
#endif
}

// What vector code this processor may run, asked in one place for every
// part of the conversion that has an AVX-512 path (the prefilter's view,
// the UTF-8 codec), and whether KUDEL_SIMD=baseline asks for the code of
// every x86-64 processor instead.
#pragma once

// True where KUDEL_SIMD=baseline is set.
bool BaselineForced();

// AVX-512 F, BW and VBMI with BMI2: the prefilter's view.
bool ProcessorHasAvx512Bytes();

// The same with VBMI2 and POPCNT: the UTF-8 codec.
bool ProcessorHasAvx512BytesAndVbmi2();

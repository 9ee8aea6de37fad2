#include "text/lineends.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <cstring>

uint64_t CountLineEnds(const uint8_t* bytes, size_t size, uint8_t before) {
  uint64_t count = 0;
  size_t i = 0;
  unsigned crBefore = before == '\r' ? 1 : 0;  // the byte in front is a CR
#if defined(__SSE2__)
  // The line ends are counted in the 16 lanes of a vector (each compare
  // gives -1 for a match), which are added up before a lane can overflow.
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i zero = _mm_setzero_si128();
  __m128i crsBefore = _mm_cvtsi32_si128(crBefore ? 0xFF : 0);  // lane 0: the byte in front
  while (i + 16 <= size) {
    __m128i lanes = zero;
    for (int n = 0; n < 127 && i + 16 <= size; ++n, i += 16) {
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
      __m128i crs = _mm_cmpeq_epi8(v, cr);
      // An LF counts where the byte before it is no CR.
      __m128i afterCr = _mm_or_si128(_mm_slli_si128(crs, 1), crsBefore);
      __m128i lfs = _mm_andnot_si128(afterCr, _mm_cmpeq_epi8(v, lf));
      lanes = _mm_sub_epi8(_mm_sub_epi8(lanes, crs), lfs);
      crsBefore = _mm_srli_si128(crs, 15);
    }
    __m128i sums = _mm_sad_epu8(lanes, zero);
    count += static_cast<uint64_t>(_mm_cvtsi128_si32(sums)) + static_cast<uint64_t>(_mm_extract_epi16(sums, 4));
  }
  crBefore = static_cast<unsigned>(_mm_cvtsi128_si32(crsBefore) & 1);
#else
  // Eight bytes at a look: the high bit of each byte that is a CR or an LF.
  constexpr uint64_t kLow = 0x7F7F7F7F7F7F7F7FULL;
  constexpr uint64_t kHigh = 0x8080808080808080ULL;
  auto bytesEqual = [](uint64_t w, uint64_t to) {
    uint64_t t = w ^ to;
    return ~(((t & kLow) + kLow) | t) & kHigh;
  };
  for (; i + 8 <= size; i += 8) {
    uint64_t w;
    std::memcpy(&w, bytes + i, 8);
    uint64_t crs = bytesEqual(w, 0x0D0D0D0D0D0D0D0DULL);
    uint64_t lfs = bytesEqual(w, 0x0A0A0A0A0A0A0A0AULL);
    uint64_t afterCr = (crs << 8) | (uint64_t{crBefore} << 7);
    count += static_cast<uint64_t>(__builtin_popcountll(crs) + __builtin_popcountll(lfs & ~afterCr));
    crBefore = static_cast<unsigned>(crs >> 63);
  }
#endif
  for (; i < size; ++i) {
    uint8_t c = bytes[i];
    if (c == '\r' || (c == '\n' && !crBefore)) ++count;
    crBefore = c == '\r' ? 1 : 0;
  }
  return count;
}

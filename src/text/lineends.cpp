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
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  for (; i + 16 <= size; i += 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
    auto crs = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, cr)));
    auto lfs = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lf)));
    // An LF counts where the byte before it is no CR.
    unsigned afterCr = (crs << 1) | crBefore;
    count += static_cast<uint64_t>(__builtin_popcount(crs) + __builtin_popcount(lfs & ~afterCr & 0xFFFF));
    crBefore = crs >> 15;
  }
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

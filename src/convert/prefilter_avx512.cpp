// The prefilter's view of a block with AVX-512 (VBMI) and BMI2: the bytes
// of the block sorted in one pass of 64, the six bytes of every character
// looked up at once in the buckets of the keys' beginnings, and the second
// look (LookFurther) for the few characters that the buckets let through.
// With too many beginnings for the buckets, the bits of the filter of
// four-byte beginnings (and of the pairs of short keys) are found sixteen
// characters at a time instead. Only a processor that has those
// instructions may call it (prefilter.cpp chooses). It finds the same
// characters, lead bytes and line ends as ViewBlock<false> (and for the run
// that polls the keyboard, the same lead bytes with keys as
// ViewBlock<true>); it may look at fewer characters (the buckets let fewer
// through than the filter), never at fewer than a key may begin at.
#include "convert/prefilter.h"

#if defined(__x86_64__)

#include <immintrin.h>

// GCC 12 takes the undefined vector that its _mm512_set1_* start from for a
// value used uninitialized (a known false positive of its headers).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#define KUDEL_AVX512 __attribute__((target("avx512f,avx512bw,avx512vbmi,bmi,bmi2")))

namespace {

// Bit j of the lanes of a pass over the block from byte r is the character
// at byte 4j + r.
constexpr uint64_t kEveryFourth = 0x1111111111111111ULL;

// FilterBit of each lane: the high half of its product with the factor.
struct FourFilterBits {
  uint32_t mask;
  KUDEL_AVX512 __m512i operator()(__m512i four) const {
    const __m512i factor = _mm512_set1_epi32(static_cast<int>(kFourHashFactor));
    __m512i even = _mm512_srli_epi64(_mm512_mul_epu32(four, factor), 32);
    __m512i odd = _mm512_mul_epu32(_mm512_srli_epi64(four, 32), factor);
    return _mm512_and_si512(_mm512_mask_blend_epi32(0xAAAA, even, odd), _mm512_set1_epi32(static_cast<int>(mask)));
  }
};

// The bit of each lane's first two bytes in a set of pairs.
struct PairBits {
  KUDEL_AVX512 __m512i operator()(__m512i four) const { return _mm512_and_si512(four, _mm512_set1_epi32(0xFFFF)); }
};

// The numbers of the bits to test for the characters of the block whose bit
// is set in chars, lane by lane as number(four) gives them for each
// character's first four bytes, packed into numbers (the characters in the
// order of the passes, r = 0 to 3); their count in each pass in counts.
template <typename Number>
KUDEL_AVX512 inline unsigned PackBitNumbers(const uint8_t* block, uint64_t chars, Number number, uint32_t* numbers,
                                            unsigned* counts) {
  unsigned n = 0;
  for (unsigned r = 0; r < 4; ++r) {
    auto lanes = static_cast<__mmask16>(_pext_u64(chars, kEveryFourth << r));
    counts[r] = static_cast<unsigned>(__builtin_popcount(lanes));
    if (!lanes) continue;
    __m512i four = _mm512_loadu_si512(block + r);
    _mm512_storeu_si512(numbers + n, _mm512_maskz_compress_epi32(lanes, number(four)));
    n += counts[r];
  }
  return n;
}

// The characters of chars whose bit, numbered as number gives it, is set in
// bits (a set of bits in bytes, as TestBit reads it). The bits are tested one
// at a time: the processor's own gather of sixteen is slower than that.
template <typename Number>
KUDEL_AVX512 inline uint64_t TestCharacters(const uint8_t* block, uint64_t chars, Number number, const uint8_t* bits) {
  alignas(64) uint32_t numbers[64 + 16];
  unsigned counts[4];
  unsigned n = PackBitNumbers(block, chars, number, numbers, counts);
  uint64_t found = 0;
  for (unsigned k = 0; k < n; ++k) {
    uint32_t b = numbers[k];
    found |= uint64_t{static_cast<uint8_t>(bits[b >> 3] >> (b & 7)) & 1u} << k;
  }
  uint64_t hits = 0;
  for (unsigned r = 0; r < 4; ++r) {
    hits |= _pdep_u64(found, chars & (kEveryFourth << r));
    found >>= counts[r];
  }
  return hits;
}

// The byte of a table of 256 for each byte of x.
KUDEL_AVX512 inline __m512i LookUpBytes(const uint8_t* table, __m512i x, __mmask64 high) {
  __m512i low = _mm512_permutex2var_epi8(_mm512_loadu_si512(table), x, _mm512_loadu_si512(table + 64));
  __m512i upper = _mm512_permutex2var_epi8(_mm512_loadu_si512(table + 128), x, _mm512_loadu_si512(table + 192));
  return _mm512_mask_blend_epi8(high, low, upper);
}

// The characters of the block whose six bytes all lie in one bucket of
// beginnings, or whose four do where a control byte is the fifth or sixth
// (a match passes over it): those where a key of four bytes or more may
// begin.
KUDEL_AVX512 inline uint64_t BucketedCharacters(const MatchIndex& index, const uint8_t* block) {
  __m512i first = _mm512_set1_epi8(-1);
  __m512i second = first;
  unsigned from = 0;
  if (!index.singleByteKeys) {
    // Only lead bytes (80h and above) begin the characters asked about:
    // the upper half of the first byte's tables is enough for them.
    __m512i x = _mm512_loadu_si512(block);
    const uint8_t* upper0 = index.beginningBuckets[0][0] + 128;
    const uint8_t* upper1 = index.beginningBuckets[0][1] + 128;
    first = _mm512_permutex2var_epi8(_mm512_load_si512(upper0), x, _mm512_load_si512(upper0 + 64));
    second = _mm512_permutex2var_epi8(_mm512_load_si512(upper1), x, _mm512_load_si512(upper1 + 64));
    from = 1;
  }
  for (unsigned j = from; j < 4; ++j) {
    __m512i x = _mm512_loadu_si512(block + j);
    __mmask64 high = _mm512_movepi8_mask(x);
    first = _mm512_and_si512(first, LookUpBytes(index.beginningBuckets[j][0], x, high));
    second = _mm512_and_si512(second, LookUpBytes(index.beginningBuckets[j][1], x, high));
  }
  uint64_t four = _mm512_test_epi8_mask(first, first) | _mm512_test_epi8_mask(second, second);
  uint64_t controlBehind = 0;  // bit i: block[i + 4] or block[i + 5] is a control byte
  for (unsigned j = 4; j < 6; ++j) {
    __m512i x = _mm512_loadu_si512(block + j);
    controlBehind |= _mm512_cmplt_epu8_mask(x, _mm512_set1_epi8(0x20));
    __mmask64 high = _mm512_movepi8_mask(x);
    first = _mm512_and_si512(first, LookUpBytes(index.beginningBuckets[j][0], x, high));
    second = _mm512_and_si512(second, LookUpBytes(index.beginningBuckets[j][1], x, high));
  }
  uint64_t six = _mm512_test_epi8_mask(first, first) | _mm512_test_epi8_mask(second, second);
  return six | (four & controlBehind);
}

// With kLineEnds, also the line ends (view.crs), which the batch run does
// not ask for. With kHooks, the view of the run that polls the keyboard, as
// ViewBlock<true> gives it: its line ends, the lead bytes with keys (twice)
// and every lead byte with a control byte right behind it.
template <bool kLineEnds, bool kHooks = false>
KUDEL_AVX512 inline void ViewBlockWide(const MatchIndex& index, const uint8_t* block, bool prevCr, BlockView& view) {
  __m512i x = _mm512_loadu_si512(block);
  // 81h..9Fh and E0h..FCh become 00h..3Bh.
  __m512i t = _mm512_add_epi8(_mm512_xor_si512(x, _mm512_set1_epi8(0x20)), _mm512_set1_epi8(0x5F));
  uint64_t leads = _mm512_cmple_epu8_mask(t, _mm512_set1_epi8(0x3B));
  uint64_t controls = _mm512_cmplt_epu8_mask(x, _mm512_set1_epi8(0x20));
  view.leads = leads;
  view.crs = 0;
  if constexpr (kLineEnds) {
    uint64_t crs = _mm512_cmpeq_epi8_mask(x, _mm512_set1_epi8(0x0D));
    uint64_t lfs = _mm512_cmpeq_epi8_mask(x, _mm512_set1_epi8(0x0A));
    view.crs = crs | (lfs & ~((crs << 1) | uint64_t{prevCr}));
  }
  view.starts = ~SecondBytes(leads);
  view.twice = 0;
  BlockCharacters c = FindBlockCharacters(index, block, view, controls);
  if constexpr (kHooks) {
    __m512i withKeys = LookUpBytes(index.leadWithKeys, x, _mm512_movepi8_mask(x));
    view.twice = c.look & _mm512_test_epi8_mask(withKeys, withKeys);
  }
  uint64_t fourHits = 0;
  uint64_t shortHits = 0;
  if (c.clean) {
    if (index.bucketsPay) {
      // The second look asks the filters of keys of four or five bytes
      // and of six-byte beginnings, which the four-byte filter adds nothing to.
      fourHits = c.clean & BucketedCharacters(index, block);
    } else {
      fourHits = TestCharacters(block, c.clean, FourFilterBits{index.fourFilterMask}, index.fourFilter.data());
    }
    if (index.shortKeys) shortHits = TestCharacters(block, c.clean, PairBits{}, index.pairShort.data());
  }
  // With too many beginnings the second look lets most characters through
  // (keys cut from the text itself): it is left out.
  uint64_t attention = shortHits | (index.bucketsPay ? LookFurther(index, block, fourHits & ~shortHits) : fourHits);
  view.attention = attention | AttentionNearControls<kHooks>(index, block, c, leads);
}

}  // namespace

KUDEL_AVX512 void ViewBlockAvx512(const MatchIndex& index, const uint8_t* block, bool prevCr, BlockView& view) {
  ViewBlockWide<true>(index, block, prevCr, view);
}

KUDEL_AVX512 void ViewPolledBlockAvx512(const MatchIndex& index, const uint8_t* block, bool prevCr, BlockView& view) {
  ViewBlockWide<true, true>(index, block, prevCr, view);
}

KUDEL_AVX512 size_t PassQuietBlocksAvx512(const MatchIndex& index, const uint8_t* buf, size_t at, size_t end,
                                          uint8_t before, BlockView& view) {
  while (at + kBlockReach <= end) {
    ViewBlockWide<false>(index, buf + at, (at > 0 ? buf[at - 1] : before) == '\r', view);
    if (view.attention) return at;
    at += 64 + ((view.starts & view.leads) >> 63);
  }
  return at;
}

#else

void ViewBlockAvx512(const MatchIndex& index, const uint8_t* block, bool prevCr, BlockView& view) {
  ViewBlock<false>(index, block, prevCr, view);
}

void ViewPolledBlockAvx512(const MatchIndex& index, const uint8_t* block, bool prevCr, BlockView& view) {
  ViewBlock<true>(index, block, prevCr, view);
}

size_t PassQuietBlocksAvx512(const MatchIndex& index, const uint8_t* buf, size_t at, size_t end, uint8_t before,
                             BlockView& view) {
  return PassQuietBlocksBaseline(index, buf, at, end, before, view);
}

#endif

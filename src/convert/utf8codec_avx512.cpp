// The UTF-8 form's common text with AVX-512 (VBMI2) and BMI2, 64 bytes at a
// look: ASCII copied whole; ASCII among three-byte sequences (kana, kanji)
// and ASCII among Shift-JIS pairs found, looked up in the build's tables
// sixteen characters at a time (a gather) and the bytes written packed. A
// look that holds anything else (two- and four-byte sequences, malformed
// bytes, a character without a Shift-JIS form while markers are kept, a
// lead byte without its trail, the markers) is left to utf8codec.cpp's own
// loop, which takes it on from the first character not written. Only a
// processor that has those instructions may call it (utf8codec.cpp
// chooses); the bytes are those of that loop.
#include "convert/utf8codec.h"

#if defined(__x86_64__)

#include <immintrin.h>

#include <array>

// GCC 12 takes the undefined vector that its _mm512_set1_* start from for a
// value used uninitialized (a known false positive of its headers).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#define KUDEL_AVX512 __attribute__((target("avx512f,avx512bw,avx512vbmi,avx512vbmi2,bmi,bmi2,popcnt")))

namespace {

// The bits of the first of every four bits, and of every second.
constexpr uint64_t kNibbleFirst = 0x1111111111111111ULL;
constexpr uint64_t kEvenBits = 0x5555555555555555ULL;

// The 256-entry byte table at table for every byte of x.
KUDEL_AVX512 inline __m512i LookUpBytes(const __m512i* table, __m512i x) {
  __m512i low = _mm512_permutex2var_epi8(table[0], x, table[1]);
  __m512i high = _mm512_permutex2var_epi8(table[2], x, table[3]);
  return _mm512_mask_blend_epi8(_mm512_movepi8_mask(x), low, high);
}

// The 16 bytes of v from byte 16 * group on, one in each lane.
template <int group>
KUDEL_AVX512 inline __m512i WidenGroup(__m512i v) {
  return _mm512_cvtepu8_epi32(_mm512_extracti32x4_epi32(v, group));
}

// Writes the bytes of the lanes of v that keep (four bits a lane) says,
// packed; out has room for 64 bytes.
KUDEL_AVX512 inline void PutKept(__m512i v, uint64_t keep, uint8_t*& out) {
  _mm512_storeu_si512(out, _mm512_maskz_compress_epi8(keep, v));
  out += _mm_popcnt_u64(keep);
}

// The characters of one half of a look of UTF-8 (ASCII and three-byte
// sequences that are well formed), decoded, their codes (or 0 for none) at
// their places in codes; false, with nothing written, where one of them has
// no Shift-JIS form and the markers are kept.
template <int half>
KUDEL_AVX512 inline bool DecodeHalf(bool marked, __m512i v, __m512i codes, uint64_t starts, uint64_t threes,
                                    uint8_t*& out) {
  auto here = static_cast<__mmask32>(starts >> (32 * half));
  if (!here) return true;
  auto three = static_cast<__mmask32>(threes >> (32 * half));
  __m512i code = _mm512_mask_mov_epi16(_mm512_cvtepu8_epi16(_mm512_extracti64x4_epi64(v, half)), three, codes);
  __mmask32 none = _mm512_mask_cmpeq_epi16_mask(three, code, _mm512_setzero_si512());
  if (none) {
    if (marked) return false;
    code = _mm512_mask_mov_epi16(code, none, _mm512_set1_epi16(static_cast<short>(0x81AC)));  // 〓
  }
  __mmask32 two = _mm512_mask_cmpgt_epu16_mask(here, code, _mm512_set1_epi16(0xFF));
  // A pair's lead byte first.
  code = _mm512_mask_mov_epi16(code, two, _mm512_shldi_epi16(code, code, 8));
  PutKept(code, _pdep_u64(here, kEvenBits) | _pdep_u64(two, kEvenBits << 1), out);
  return true;
}

// The characters of one group of a look of Shift-JIS (ASCII, single bytes
// and pairs), encoded; false, with nothing written, where a lead byte has
// no trail byte behind it.
template <int group>
KUDEL_AVX512 inline bool EncodeGroup(__m512i v, const __m512i* found, uint64_t starts, uint64_t leads, uint64_t high,
                                     uint8_t*& out) {
  auto here = static_cast<__mmask16>(starts >> (16 * group));
  if (!here) return true;
  auto lead = static_cast<__mmask16>(leads >> (16 * group));
  auto looked = static_cast<__mmask16>(here & (high >> (16 * group)));
  __m512i cp = _mm512_mask_mov_epi32(WidenGroup<group>(v), looked,
                                     _mm512_cvtepu16_epi32(_mm512_extracti64x4_epi64(found[group / 2], group % 2)));
  if (_mm512_mask_cmpeq_epi32_mask(lead, cp, _mm512_setzero_si512())) return false;
  // The UTF-8 of each code point, its first byte lowest.
  const __m512i six = _mm512_set1_epi32(0x3F);
  const __m512i mark = _mm512_set1_epi32(0x80);
  __m512i last = _mm512_or_si512(_mm512_and_si512(cp, six), mark);
  __m512i middle = _mm512_or_si512(_mm512_and_si512(_mm512_srli_epi32(cp, 6), six), mark);
  __m512i threeBytes =
      _mm512_or_si512(_mm512_or_si512(_mm512_or_si512(_mm512_srli_epi32(cp, 12), _mm512_set1_epi32(0xE0)),
                                      _mm512_slli_epi32(middle, 8)),
                      _mm512_slli_epi32(last, 16));
  __m512i twoBytes =
      _mm512_or_si512(_mm512_or_si512(_mm512_srli_epi32(cp, 6), _mm512_set1_epi32(0xC0)), _mm512_slli_epi32(last, 8));
  __mmask16 two = _mm512_mask_cmpge_epu32_mask(here, cp, _mm512_set1_epi32(0x80));
  __mmask16 three = _mm512_mask_cmpge_epu32_mask(here, cp, _mm512_set1_epi32(0x800));
  __m512i bytes = _mm512_mask_mov_epi32(_mm512_mask_mov_epi32(cp, two, twoBytes), three, threeBytes);
  PutKept(bytes,
          _pdep_u64(here, kNibbleFirst) | _pdep_u64(two, kNibbleFirst << 1) | _pdep_u64(three, kNibbleFirst << 2), out);
  return true;
}

// For each byte of a look, the word of it (low) and another byte (high):
// bytes 2k and 2k + 1 of the look's words k.
alignas(64) constexpr auto kPairs = [] {
  std::array<uint8_t, 128> pairs{};
  for (unsigned k = 0; k < 64; ++k) {
    pairs[2 * k] = static_cast<uint8_t>(k);           // low[k]
    pairs[2 * k + 1] = static_cast<uint8_t>(64 + k);  // high[k]
  }
  return pairs;
}();
KUDEL_AVX512 inline void PairUp(__m512i high, __m512i low, __m512i* words) {
  words[0] = _mm512_permutex2var_epi8(low, _mm512_load_si512(kPairs.data()), high);
  words[1] = _mm512_permutex2var_epi8(low, _mm512_load_si512(kPairs.data() + 64), high);
}

// The table's entries for the characters at the bits of which, numbered by
// the words at their places, put at their places in the words of found
// (two vectors of 32). Loaded one at a time: the processor's own gather is
// slower than that, and so is a vector loaded from the words stored.
KUDEL_AVX512 inline void LookUp(const uint16_t* table, const __m512i* number, uint64_t which, uint16_t* numbers,
                                __m512i* found) {
  _mm512_store_si512(numbers, number[0]);
  _mm512_store_si512(numbers + 32, number[1]);
  for (uint64_t m = which & 0xFFFFFFFF; m; m &= m - 1) {
    auto p = static_cast<unsigned>(__builtin_ctzll(m));
    found[0] = _mm512_mask_set1_epi16(found[0], _cvtu32_mask32(1u << p), static_cast<short>(table[numbers[p]]));
  }
  for (uint64_t m = which >> 32; m; m &= m - 1) {
    auto p = static_cast<unsigned>(__builtin_ctzll(m));
    found[1] = _mm512_mask_set1_epi16(found[1], _cvtu32_mask32(1u << p), static_cast<short>(table[numbers[32 + p]]));
  }
}

// Kana, whose codes follow their code points: hiragana U+3041-U+3093 are
// 829Fh-82F1h, katakana U+30A1-U+30DF 8340h-837Eh and U+30E0-U+30F6
// 8380h-8396h (tools/gen_utf8_tables.cpp checks that the tables say so).
KUDEL_AVX512 inline __mmask32 KanaCodePoints(__m512i cp) {
  return _mm512_cmplt_epu16_mask(_mm512_sub_epi16(cp, _mm512_set1_epi16(0x3041)), _mm512_set1_epi16(0x53)) |
         _mm512_cmplt_epu16_mask(_mm512_sub_epi16(cp, _mm512_set1_epi16(0x30A1)), _mm512_set1_epi16(0x56));
}
KUDEL_AVX512 inline __m512i KanaCodes(__m512i cp) {
  __mmask32 katakana = _mm512_cmpge_epu16_mask(cp, _mm512_set1_epi16(0x30A1));
  __mmask32 late = _mm512_cmpge_epu16_mask(cp, _mm512_set1_epi16(0x30E0));
  __m512i code = _mm512_add_epi16(cp, _mm512_set1_epi16(static_cast<short>(0x829F - 0x3041)));
  code = _mm512_mask_add_epi16(code, katakana, cp, _mm512_set1_epi16(static_cast<short>(0x8340 - 0x30A1)));
  return _mm512_mask_add_epi16(code, late, code, _mm512_set1_epi16(1));
}
KUDEL_AVX512 inline __mmask32 KanaCodes(__m512i code, __m512i& cp) {
  __mmask32 hiragana = _mm512_cmplt_epu16_mask(_mm512_sub_epi16(code, _mm512_set1_epi16(static_cast<short>(0x829F))),
                                               _mm512_set1_epi16(0x53));
  __mmask32 early = _mm512_cmplt_epu16_mask(_mm512_sub_epi16(code, _mm512_set1_epi16(static_cast<short>(0x8340))),
                                            _mm512_set1_epi16(0x3F));
  __mmask32 late = _mm512_cmplt_epu16_mask(_mm512_sub_epi16(code, _mm512_set1_epi16(static_cast<short>(0x8380))),
                                           _mm512_set1_epi16(0x17));
  cp = _mm512_add_epi16(code, _mm512_set1_epi16(static_cast<short>(0x3041 - 0x829F)));
  cp = _mm512_mask_add_epi16(cp, early, code, _mm512_set1_epi16(static_cast<short>(0x30A1 - 0x8340)));
  cp = _mm512_mask_add_epi16(cp, late, code, _mm512_set1_epi16(static_cast<short>(0x30E0 - 0x8380)));
  return hiragana | early | late;
}

// The first character of the group of starts (of width bits).
inline size_t FirstIn(uint64_t starts, int group, int width) {
  return static_cast<size_t>(width * group) + static_cast<size_t>(__builtin_ctzll(starts >> (width * group)));
}

}  // namespace

KUDEL_AVX512 size_t DecodeUtf8Avx512(const Utf8Tables& t, bool marked, const uint8_t* in, size_t size,
                                     uint8_t*& written) {
  uint8_t* out = written;  // not through the reference, which the stores might change
  alignas(64) uint16_t numbers[64] = {};
  __m512i table[4];
  for (int k = 0; k < 4; ++k) table[k] = _mm512_loadu_si512(t.ucsBlock + 64 * k);
  const __m512i topFour = _mm512_set1_epi8(static_cast<char>(0xF0));
  const __m512i topTwo = _mm512_set1_epi8(static_cast<char>(0xC0));
  size_t i = 0;
  // The loads reach two bytes behind the look.
  while (size - i >= 66) {
    __m512i v = _mm512_loadu_si512(in + i);
    uint64_t high = _mm512_movepi8_mask(v);
    if (!high) {
      _mm512_storeu_si512(out, v);
      out += 64;
      i += 64;
      continue;
    }
    uint64_t threes = _mm512_cmpeq_epi8_mask(_mm512_and_si512(v, topFour), _mm512_set1_epi8(static_cast<char>(0xE0)));
    uint64_t goesOn = _mm512_cmpeq_epi8_mask(_mm512_and_si512(v, topTwo), _mm512_set1_epi8(static_cast<char>(0x80)));
    // The look ends in front of a sequence that goes on behind it.
    size_t n = 64;
    if (threes >> 62) n = (threes >> 62) & 1 ? 62 : 63;
    uint64_t inLook = n == 64 ? ~uint64_t{0} : (uint64_t{1} << n) - 1;
    __m512i next = _mm512_loadu_si512(in + i + 1);
    // Overlong forms (E0h 80h-9Fh) and surrogates (EDh A0h-BFh).
    uint64_t below = _mm512_cmplt_epu8_mask(next, _mm512_set1_epi8(static_cast<char>(0xA0)));
    uint64_t e0 = _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8(static_cast<char>(0xE0)));
    uint64_t ed = _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8(static_cast<char>(0xED)));
    // The bytes that go on sequences are those behind each sequence of the
    // look (up to its end: a sequence at 61 ends there) and no others.
    uint64_t behind = ((threes & inLook) << 1) | ((threes & inLook) << 2);
    uint64_t wrong =
        (((high & ~goesOn & ~threes) | (goesOn ^ behind) | (e0 & below) | (ed & ~below)) & inLook) | (behind & ~goesOn);
    if (wrong) break;
    // The code point's high byte and low byte, at its first byte.
    __m512i after = _mm512_loadu_si512(in + i + 2);
    __m512i upper =
        _mm512_or_si512(_mm512_and_si512(_mm512_slli_epi16(v, 4), _mm512_set1_epi8(static_cast<char>(0xF0))),
                        _mm512_and_si512(_mm512_srli_epi16(next, 2), _mm512_set1_epi8(0x0F)));
    __m512i low = _mm512_or_si512(_mm512_and_si512(_mm512_slli_epi16(next, 6), topTwo),
                                  _mm512_and_si512(after, _mm512_set1_epi8(0x3F)));
    uint64_t starts = (~high | threes) & inLook;
    threes &= inLook;
    // Kana computed, the other characters looked up.
    __m512i words[2];
    PairUp(upper, low, words);
    uint64_t kana = (KanaCodePoints(words[0]) | uint64_t{KanaCodePoints(words[1])} << 32) & threes;
    __m512i codes[2] = {KanaCodes(words[0]), KanaCodes(words[1])};
    PairUp(LookUpBytes(table, upper), low, words);
    LookUp(t.ucsSjis, words, threes & ~kana, numbers, codes);
    int stopped = !DecodeHalf<0>(marked, v, codes[0], starts, threes, out)   ? 0
                  : !DecodeHalf<1>(marked, v, codes[1], starts, threes, out) ? 1
                                                                             : -1;
    if (stopped >= 0) {
      i += FirstIn(starts, stopped, 32);
      break;
    }
    i += n;
  }
  written = out;
  return i;
}

KUDEL_AVX512 size_t EncodeSjisAvx512(const Utf8Tables& t, const uint8_t* in, size_t size, uint8_t*& written) {
  uint8_t* out = written;
  alignas(64) uint16_t numbers[64] = {};
  size_t i = 0;
  // The trail bytes are read one byte behind the look.
  while (size - i >= 65) {
    __m512i v = _mm512_loadu_si512(in + i);
    uint64_t high = _mm512_movepi8_mask(v);
    if (!high) {
      _mm512_storeu_si512(out, v);
      out += 64;
      i += 64;
      continue;
    }
    // FDh-FFh: the markers, and bytes that cannot be trail bytes.
    if (_mm512_cmpge_epu8_mask(v, _mm512_set1_epi8(static_cast<char>(0xFD)))) break;
    uint64_t leadRange =
        high & ~_mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8(static_cast<char>(0x80))) &
        ~_mm512_mask_cmplt_epu8_mask(_mm512_cmpge_epu8_mask(v, _mm512_set1_epi8(static_cast<char>(0xA0))), v,
                                     _mm512_set1_epi8(static_cast<char>(0xE0)));
    // The look begins with a character. In a run of bytes that may be lead
    // bytes the leads are the first and every second after it; the byte
    // behind a run of odd length is the last lead's trail.
    uint64_t follows = leadRange << 1;
    uint64_t oddStarts = leadRange & ~kEvenBits & ~follows;
    uint64_t evenRuns = oddStarts + leadRange;
    uint64_t trails = (kEvenBits ^ (evenRuns << 1)) & follows;
    uint64_t leads = leadRange & ~trails;
    size_t n = leads >> 63 ? 63 : 64;
    uint64_t inLook = n == 64 ? ~uint64_t{0} : (uint64_t{1} << n) - 1;
    uint64_t starts = ~(leads << 1) & inLook;
    leads &= inLook;
    __m512i next = _mm512_loadu_si512(in + i + 1);
    // A lead byte's row (81h-9Fh are rows 0-30, E0h-FCh rows 31-59) and its
    // trail byte; a single byte's own row and the byte.
    __mmask64 lead = leads;
    __m512i row = _mm512_sub_epi8(v, _mm512_set1_epi8(static_cast<char>(0x81)));
    row = _mm512_mask_sub_epi8(row, _mm512_cmpge_epu8_mask(v, _mm512_set1_epi8(static_cast<char>(0xE0))), v,
                               _mm512_set1_epi8(static_cast<char>(0xC1)));
    row = _mm512_mask_blend_epi8(lead, _mm512_set1_epi8(static_cast<char>(t.singleRow)), row);
    // Kana computed, the other characters looked up.
    __m512i words[2];
    PairUp(v, next, words);
    __m512i cp[2];
    uint64_t kana = (KanaCodes(words[0], cp[0]) | uint64_t{KanaCodes(words[1], cp[1])} << 32) & leads;
    PairUp(row, _mm512_mask_blend_epi8(lead, v, next), words);
    LookUp(t.rowUcs, words, high & starts & ~kana, numbers, cp);
    int stopped = !EncodeGroup<0>(v, cp, starts, leads, high, out)   ? 0
                  : !EncodeGroup<1>(v, cp, starts, leads, high, out) ? 1
                  : !EncodeGroup<2>(v, cp, starts, leads, high, out) ? 2
                  : !EncodeGroup<3>(v, cp, starts, leads, high, out) ? 3
                                                                     : -1;
    if (stopped >= 0) {
      i += FirstIn(starts, stopped, 16);
      break;
    }
    i += n;
  }
  written = out;
  return i;
}

#else

size_t DecodeUtf8Avx512(const Utf8Tables&, bool, const uint8_t*, size_t, uint8_t*&) { return 0; }
size_t EncodeSjisAvx512(const Utf8Tables&, const uint8_t*, size_t, uint8_t*&) { return 0; }

#endif

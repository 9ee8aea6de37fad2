// The prefilter: which bytes of the text the scan may pass over as they are,
// without a match attempt.
//
// Its contract: it never passes over a byte where a key may begin. A byte it
// passes over is a control byte, the second byte of a character, or the
// first byte of a character at which, given the bytes that follow it, no
// key of the dictionary can match; and a character it passes over whose
// first byte begins a key is passed over whole only where the same is true
// of its second byte as a place where a match attempt would go on. Where it
// cannot tell (a control byte close behind, the end of the bytes in hand),
// it asks for a closer look. It may ask for a closer look at bytes that need
// none: the scan's match attempt then settles them.
//
// It looks at 64 bytes at a time: which are lead bytes, which begin
// characters (from the lead bytes, given that the first byte begins one),
// and, for the characters that may begin a key, the tables of the index
// (pairMay, pairShort, the filter of four-byte beginnings), then, for the
// few that these let through, a second look at their fifth and sixth bytes
// (the filters of keys of four or five bytes and of six-byte beginnings).
// The code of AVX-512 (prefilter_avx512.cpp) first sorts the six bytes of
// every character into the buckets of the keys' beginnings instead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "convert/index.h"
#include "text/text.h"

// Builds the filters and buckets of the second look from the keys of list
// alone (BuildMatchIndex calls it beside the automaton's build, on the
// thread of the short-key tables).
void BuildSecondLook(MatchIndex& index, const std::vector<const DictionaryEntry*>& list);
// Builds the prefilter's other tables of an index whose automaton, pair
// decisions and short-key tables are built (BuildMatchIndex calls it).
void BuildPrefilter(MatchIndex& index);

struct BlockView;

// The code that looks at the blocks, in the run without hooks and in the
// one that polls the keyboard: the one every x86-64 processor runs, or one
// of AVX-512 (with VBMI and BMI2) that looks at all 64 characters of a
// block at once, chosen once from what the processor has. The environment
// variable KUDEL_SIMD=baseline keeps the first.
enum class BlockViewer : uint8_t { Baseline, Avx512 };

// The viewer in use.
BlockViewer ChosenBlockViewer();
// Uses the given viewer from now on (for tests that run each one): false,
// with nothing changed, where the processor cannot run it.
bool ChooseBlockViewer(BlockViewer viewer);
// Back to the viewer chosen from the processor and the environment.
void ResetBlockViewer();

// Passes over the blocks of 64 bytes from buf[at] on (the beginning of a
// character; buf[end) the end of the bytes in hand, before the byte before
// buf[0]) in which no character needs a closer look. The place where it
// stopped: either a block that has such a character, viewed into view
// (whose line ends, crs, it need not find: the batch run does not ask), or,
// with fewer than kBlockReach bytes left there (at + kBlockReach > end),
// the beginning of the character where a block would have started, with
// view untouched.
size_t PassQuietBlocks(const MatchIndex& index, const uint8_t* buf, size_t at, size_t end, uint8_t before,
                       BlockView& view);

// The second bytes of the characters in 64 bytes that begin with a
// character, given which bytes are lead bytes: a lead byte that begins a
// character makes the next byte its second byte, whatever it is. (Runs of
// lead bytes alternate; the sum carries each run that starts on an odd bit
// so that the pattern flips for it.)
inline uint64_t SecondBytes(uint64_t lead) {
  const uint64_t even = 0x5555555555555555ULL;
  uint64_t followsLead = lead << 1;
  uint64_t oddStarts = lead & ~even & ~followsLead;
  uint64_t evenRuns = oddStarts + lead;
  return (even ^ (evenRuns << 1)) & followsLead;
}

// buf[p] ends a line: a CR, or an LF that does not follow a CR (before: the
// byte before buf[0]).
inline bool EndsLine(const uint8_t* buf, size_t p, uint8_t before) {
  uint8_t c = buf[p];
  return c == '\r' || (c == '\n' && (p > 0 ? buf[p - 1] : before) != '\r');
}

inline int LowestBit(uint64_t v) { return __builtin_ctzll(v); }

// Which of 64 bytes are lead bytes, control bytes and line ends, as bits: a
// line end is a CR, or an LF that does not follow a CR (prevCr: the byte
// before the block is a CR).
inline void LeadAndControlBytes(const uint8_t* block, bool prevCr, uint64_t& leads, uint64_t& controls,
                                uint64_t& ends) {
  uint64_t crs = 0;
  uint64_t lfs = 0;
#if defined(__SSE2__)
  leads = 0;
  controls = 0;
  const __m128i cr = _mm_set1_epi8(0x0D);
  const __m128i lf = _mm_set1_epi8(0x0A);
  const __m128i flip = _mm_set1_epi8(0x20);
  const __m128i shift = _mm_set1_epi8(0x5F);  // 81h..9Fh and E0h..FCh become 00h..3Bh
  const __m128i leadTop = _mm_set1_epi8(0x3B);
  const __m128i controlTop = _mm_set1_epi8(0x1F);
  for (int k = 0; k < 4; ++k) {
    __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * k));
    __m128i t = _mm_add_epi8(_mm_xor_si128(x, flip), shift);
    auto l = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(t, leadTop), t)));
    auto c = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(x, controlTop), x)));
    auto r = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, cr)));
    auto n = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, lf)));
    leads |= uint64_t{l} << (16 * k);
    controls |= uint64_t{c} << (16 * k);
    crs |= uint64_t{r} << (16 * k);
    lfs |= uint64_t{n} << (16 * k);
  }
#else
  leads = 0;
  controls = 0;
  for (int i = 0; i < 64; ++i) {
    leads |= uint64_t{IsLeadByte(block[i]) ? 1u : 0u} << i;
    controls |= uint64_t{block[i] < 0x20 ? 1u : 0u} << i;
    crs |= uint64_t{block[i] == 0x0D ? 1u : 0u} << i;
    lfs |= uint64_t{block[i] == 0x0A ? 1u : 0u} << i;
  }
#endif
  ends = crs | (lfs & ~((crs << 1) | uint64_t{prevCr}));
}

inline uint8_t PairBit(const std::vector<uint8_t>& bits, uint16_t pairInMemory) {
  return TestBit(bits.data(), pairInMemory);
}

// The bit of the filter of keys of four or five bytes for their first four
// (as they lie in memory).
inline uint32_t FourShortBit(const MatchIndex& index, uint32_t four) {
  return static_cast<uint32_t>((uint64_t{four} * 0x9E3779B97F4A7C15ULL) >> index.fourShortShift);
}

// The bit of the filter of six-byte beginnings for the six bytes at at
// (only those six are read). The six are put together from a load of four
// and one of two: copied as six into a value of eight, they would go
// through memory, and the load of the value after the two stores waits for
// them far longer than the rest of the look takes.
inline uint32_t SixFilterBit(const MatchIndex& index, const uint8_t* at) {
  uint32_t four;
  uint16_t two;
  std::memcpy(&four, at, 4);
  std::memcpy(&two, at + 4, 2);
  uint64_t six = uint64_t{four} | uint64_t{two} << 32;
  return static_cast<uint32_t>((six * 0x9E3779B97F4A7C15ULL) >> index.sixFilterShift);
}

// Bit n of a set of bits in bytes, as TestBit reads it, as 0 or 1 (a shift
// instead of the look-up of its mask).
inline unsigned BitAt(const uint8_t* bytes, uint32_t n) { return (bytes[n >> 3] >> (n & 7)) & 1u; }

// Of the characters of 64 bytes whose four bytes the filter of four-byte
// beginnings lets through (fourHits, none with a control byte among those
// four), those that still need a closer look when their fifth and sixth
// bytes are known too: a key of four or five bytes may begin there, a
// control byte is among those two (a match passes over it), or a longer key
// may begin with the six bytes. block[0, kBlockReach) is read.
//
// The first kFurtherUnrolled characters are looked at without a branch on
// how many there are (the end of a loop over them would often be
// mispredicted: a block has two or three): where there are fewer, the
// missing ones look at the bytes from block[63], and their bit (none) keeps
// nothing. The rest, in few blocks, in a loop.
constexpr int kFurtherUnrolled = 3;
inline uint64_t KeepFurther(const MatchIndex& index, const uint8_t* block, uint64_t m) {
  int i = LowestBit(m | (uint64_t{1} << 63));
  const uint8_t* at = block + i;
  uint32_t four;
  std::memcpy(&four, at, 4);
  // All three asked, without a branch on any (which would often go wrong).
  unsigned keep = BitAt(index.fourShort.data(), FourShortBit(index, four)) | unsigned{at[4] < 0x20} |
                  unsigned{at[5] < 0x20} | BitAt(index.sixFilter.data(), SixFilterBit(index, at));
  return (m & (~m + 1)) & (uint64_t{0} - uint64_t{keep != 0});
}

inline uint64_t LookFurther(const MatchIndex& index, const uint8_t* block, uint64_t fourHits) {
  uint64_t kept = 0;
  uint64_t m = fourHits;
  for (int k = 0; k < kFurtherUnrolled; ++k) {
    kept |= KeepFurther(index, block, m);
    m &= m - 1;
  }
  for (; m; m &= m - 1) kept |= KeepFurther(index, block, m);
  return kept;
}

// What a look at 64 bytes finds in them (bit i for block[i]); the 6 bytes
// behind them are read too.
constexpr size_t kBlockReach = 70;
struct BlockView {
  uint64_t starts = 0;     // the bytes that begin a character, if block[0] does
  uint64_t leads = 0;      // lead bytes
  uint64_t crs = 0;        // line ends (CRs, and LFs that follow no CR)
  uint64_t attention = 0;  // the characters that need a closer look
  uint64_t twice = 0;      // polled: lead bytes with keys, whose second byte is polled too
};

// The characters that may begin a key: those of two bytes, and the single
// bytes too where some key begins with one. Where a control byte follows
// within three bytes, and where it does not (clean), which the filter of
// four-byte beginnings decides.
struct BlockCharacters {
  uint64_t look;
  uint64_t nextControl;   // a control byte right behind the first byte
  uint64_t laterControl;  // one two or three bytes on
  uint64_t clean;
};

inline BlockCharacters FindBlockCharacters(const MatchIndex& index, const uint8_t* block, const BlockView& view,
                                           uint64_t controls) {
  BlockCharacters c;
  c.look = view.starts & (index.singleByteKeys ? ~controls : view.leads);
  // (For the last characters, the bytes behind the block.)
  uint64_t behind = uint64_t{block[64] < 0x20} | uint64_t{block[65] < 0x20} << 1 | uint64_t{block[66] < 0x20} << 2;
  c.nextControl = (controls >> 1) | (behind << 63);
  c.laterControl = (controls >> 2) | (behind << 62) | (controls >> 3) | (behind << 61);
  c.clean = c.look & ~(c.nextControl | c.laterControl);
  return c;
}

// The characters with a control byte close behind: with one right behind,
// wherever a key begins with the first byte (a match attempt passes over
// control bytes), and polled, at every lead byte; with one two or three
// bytes on, wherever a key begins with the pair.
template <bool kHooks>
inline uint64_t AttentionNearControls(const MatchIndex& index, const uint8_t* block, const BlockCharacters& c,
                                      uint64_t leads) {
  uint64_t attention = 0;
  for (uint64_t m = c.look & c.nextControl; m; m &= m - 1) {
    int i = LowestBit(m);
    bool hasKeys = index.root[block[i]] != kNoNode;
    attention |= uint64_t{hasKeys || (kHooks && ((leads >> i) & 1))} << i;
  }
  // These (about one at each line end) as the second look's: the first two
  // without a branch on their number, the pair of a missing one read at
  // block[63].
  auto keepPair = [&](uint64_t m) {
    uint16_t pair;
    std::memcpy(&pair, block + LowestBit(m | (uint64_t{1} << 63)), 2);
    return (m & (~m + 1)) & (uint64_t{0} - uint64_t{PairBit(index.pairMay, pair) != 0});
  };
  uint64_t m = c.look & c.laterControl & ~c.nextControl;
  attention |= keepPair(m);
  m &= m - 1;
  attention |= keepPair(m);
  for (m &= m - 1; m; m &= m - 1) attention |= keepPair(m);
  return attention;
}

// The 64 bytes from block (and the 6 behind them, kBlockReach in all),
// which begin with a character; prevCr: the byte before them is a CR. With kHooks (the run that
// polls the keyboard), also the lead bytes with keys (twice).
template <bool kHooks>
inline void ViewBlock(const MatchIndex& index, const uint8_t* block, bool prevCr, BlockView& view) {
  uint64_t controls = 0;
  LeadAndControlBytes(block, prevCr, view.leads, controls, view.crs);
  view.starts = ~SecondBytes(view.leads);
  BlockCharacters c = FindBlockCharacters(index, block, view, controls);
  // A clean character needs a closer look where the filter says that a key
  // may begin with its four bytes, or a short key with its two. (The bit of
  // each character is its lowest bit in m, kept or not.)
  // Polled, the lead bytes with keys are found in the same loop. (The
  // filter is asked for every character that may begin a key, but heeded
  // only for the clean ones.)
  uint64_t fourHits = 0;
  uint64_t shortHits = 0;
  uint64_t twice = 0;
  for (uint64_t m = kHooks ? c.look : c.clean; m; m &= m - 1) {
    uint64_t bitOfCharacter = m & (~m + 1);
    const uint8_t* at = block + LowestBit(m);
    uint32_t four;
    std::memcpy(&four, at, 4);
    fourHits |= bitOfCharacter & (uint64_t{0} - BitAt(index.fourFilter.data(), FilterBit(index, four)));
    if (index.shortKeys) {
      shortHits |= bitOfCharacter & (uint64_t{0} - BitAt(index.pairShort.data(), static_cast<uint16_t>(four)));
    }
    if constexpr (kHooks) twice |= bitOfCharacter & (uint64_t{0} - index.leadWithKeys[at[0]]);
  }
  if constexpr (kHooks) {
    fourHits &= c.clean;
    shortHits &= c.clean;
    view.twice = twice;
  }
  // With too many beginnings the second look lets most characters through
  // (keys cut from the text itself): it is left out.
  uint64_t attention = shortHits | (index.bucketsPay ? LookFurther(index, block, fourHits & ~shortHits) : fourHits);
  view.attention = attention | AttentionNearControls<kHooks>(index, block, c, view.leads);
}

// The same pass with the view of every x86-64 processor (prefilter.cpp), and
// the one of AVX-512 (prefilter_avx512.cpp), which only a processor that has
// it may call.
size_t PassQuietBlocksBaseline(const MatchIndex& index, const uint8_t* buf, size_t at, size_t end, uint8_t before,
                               BlockView& view);
size_t PassQuietBlocksAvx512(const MatchIndex& index, const uint8_t* buf, size_t at, size_t end, uint8_t before,
                             BlockView& view);
// The view of one block by the AVX-512 code (for the tests that hold it
// against the keys); only where the processor has it.
void ViewBlockAvx512(const MatchIndex& index, const uint8_t* block, bool prevCr, BlockView& view);
// The view of a block for the run that polls the keyboard (ViewBlock<true>)
// by the viewer in use, and by the AVX-512 code (only where the processor
// has it). They find the same characters, lead bytes, line ends and lead
// bytes with keys (twice); the second may look at fewer characters.
void ViewPolledBlock(const MatchIndex& index, const uint8_t* block, bool prevCr, BlockView& view);
void ViewPolledBlockAvx512(const MatchIndex& index, const uint8_t* block, bool prevCr, BlockView& view);

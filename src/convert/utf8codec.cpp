#include "convert/utf8codec.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <cstring>

#include "convert/processor.h"
#include "text/charset.h"
#include "text/utf8rule.h"

namespace {

#include "utf8_tables.inc"

constexpr Utf8Tables kTables{kUcsBlock, kUcsSjis[0], kRowUcs[0], kSingleRow};

// The bytes that the baseline takes where the vector code stopped, before
// the vector code tries again.
constexpr size_t kSpanAfterVector = 64;

bool ProcessorRuns(Utf8Coder coder) { return coder == Utf8Coder::Baseline || ProcessorHasAvx512BytesAndVbmi2(); }

Utf8Coder CoderOfTheProcessor() {
  return !BaselineForced() && ProcessorRuns(Utf8Coder::Avx512) ? Utf8Coder::Avx512 : Utf8Coder::Baseline;
}

// Chosen before main runs, so that the threads of a conversion only read it.
Utf8Coder g_coder = CoderOfTheProcessor();

inline uint16_t SjisOf(uint32_t cp) { return kUcsSjis[kUcsBlock[cp >> 8]][cp & 0xFF]; }

inline uint8_t* PutSjis(uint8_t* out, uint16_t code) {
  if (code > 0xFF) *out++ = static_cast<uint8_t>(code >> 8);
  *out++ = static_cast<uint8_t>(code & 0xFF);
  return out;
}

// A character without a Shift-JIS form: its marker or 〓.
inline uint8_t* PassOn(const Utf8Form& form, const uint8_t* original, size_t length, uint8_t* out, Utf8Marks& marks) {
  if (!form.marked) {
    *out++ = 0x81;  // 〓
    *out++ = 0xAC;
    return out;
  }
  marks.bytes.insert(marks.bytes.end(), original, original + length);
  marks.lengths.push_back(static_cast<uint8_t>(length));
  *out++ = form.marker;
  return out;
}

inline bool IsContinuation(uint8_t b) { return (b & 0xC0) == 0x80; }

inline uint8_t* PutUtf8(uint8_t* out, uint32_t packed) {
  std::memcpy(out, &packed, 4);  // the length byte is overwritten next
  return out + (packed >> 24);
}

constexpr auto kLeadByte = [] {
  std::array<bool, 256> lead{};
  for (unsigned b = 0; b < 256; ++b) lead[b] = IsLeadByte(static_cast<uint8_t>(b));
  return lead;
}();

// The UTF-8 of a code point below 10000h: the bytes first byte lowest,
// the length in the top byte.
inline uint32_t PackUtf8(uint32_t cp) {
  if (cp >= 0x800) {
    return (3u << 24) | (0xE0 | (cp >> 12)) | ((0x80 | ((cp >> 6) & 0x3F)) << 8) | ((0x80 | (cp & 0x3F)) << 16);
  }
  if (cp >= 0x80) return (2u << 24) | (0xC0 | (cp >> 6)) | ((0x80 | (cp & 0x3F)) << 8);
  return (1u << 24) | cp;
}

constexpr uint32_t kReplacementUtf8 = (3u << 24) | 0xEF | (0xBF << 8) | (0xBD << 16);

// Copies the ASCII bytes at the beginning of in[0, size) to out (which has
// room for 8 bytes more than that wherever 8 bytes are left in in) and
// returns how many. Eight bytes at a look; the run's end is found in the
// look without a branch per byte (the runs of Japanese text are short).
inline size_t CopyAscii(const uint8_t* in, size_t size, uint8_t*& out) {
  size_t i = 0;
  while (i + 8 <= size) {
    uint64_t eight;
    std::memcpy(&eight, in + i, 8);
    std::memcpy(out, &eight, 8);
    uint64_t high = eight & 0x8080808080808080ULL;
    if (high) {
      size_t n = (std::endian::native == std::endian::little ? __builtin_ctzll(high) : __builtin_clzll(high)) / 8;
      out += n;
      return i + n;
    }
    out += 8;
    i += 8;
  }
  while (i < size && in[i] < 0x80) *out++ = in[i++];
  return i;
}

// Decodes the characters that begin in in[i, stop) (the last may go on to
// size) and moves i on; false where it stopped at a sequence that the bytes
// after size could complete.
bool DecodeSpan(const Utf8Form& form, const uint8_t* in, size_t size, bool finish, size_t stop, size_t& i,
                uint8_t*& out, Utf8Marks& marks) {
  while (i < stop) {
    uint8_t b = in[i];
    if (b < 0x80) {
      // A run of ASCII, eight bytes at a time.
      i += CopyAscii(in + i, size - i, out);
      continue;
    }
    // The common case, well-formed sequences of three bytes (no overlong
    // form, no surrogate) one after the other.
    while ((b & 0xF0) == 0xE0 && i + 2 < size) {
      uint8_t c1 = in[i + 1];
      uint8_t c2 = in[i + 2];
      uint32_t cp = ((b & 0x0Fu) << 12) | ((c1 & 0x3Fu) << 6) | (c2 & 0x3Fu);
      if (!IsContinuation(c1) || !IsContinuation(c2) || cp < 0x800 || (cp - 0xD800) < 0x800) break;
      uint16_t code = SjisOf(cp);
      if (code > 0xFF) {
        uint16_t inMemory = static_cast<uint16_t>((code >> 8) | (code << 8));
        std::memcpy(out, &inMemory, 2);
        out += 2;
      } else if (code != 0) {
        *out++ = static_cast<uint8_t>(code);
      } else {
        out = PassOn(form, in + i, 3, out, marks);
      }
      i += 3;
      if (i == size) break;
      b = in[i];
    }
    if (i == size) break;
    b = in[i];
    if (b < 0x80) continue;
    if ((b & 0xF0) == 0xE0 && i + 2 < size && Utf8SecondByteFits(b, in[i + 1]) && IsContinuation(in[i + 2])) {
      uint32_t cp = ((b & 0x0Fu) << 12) | ((in[i + 1] & 0x3Fu) << 6) | (in[i + 2] & 0x3Fu);
      uint16_t code = SjisOf(cp);
      out = code != 0 ? PutSjis(out, code) : PassOn(form, in + i, 3, out, marks);
      i += 3;
      continue;
    }
    size_t n = Utf8SequenceLength(b);
    if (n == 0) {
      out = PassOn(form, in + i, 1, out, marks);
      ++i;
      continue;
    }
    if (i + n > size && !finish) {
      // Possibly a sequence that the bytes after these complete.
      bool couldContinue = true;
      for (size_t k = i + 1; k < size; ++k) couldContinue = couldContinue && IsContinuation(in[k]);
      if (couldContinue) return false;
    }
    size_t at = i;
    char32_t cp = DecodeUtf8(std::string_view(reinterpret_cast<const char*>(in), size), at);
    if (cp == 0xFFFFFFFF) {
      out = PassOn(form, in + i, 1, out, marks);
      ++i;
      continue;
    }
    uint16_t code = cp < 0x10000 ? SjisOf(cp) : 0;
    out = code != 0 ? PutSjis(out, code) : PassOn(form, in + i, at - i, out, marks);
    i = at;
  }
  return true;
}

// Encodes the characters that begin in in[i, stop) (the last may go on to
// size) and moves i on; false where in ends with a lead byte (kept in
// state).
bool EncodeSpan(const Utf8Form& form, const uint8_t* in, size_t size, size_t stop, size_t& i, SjisEncodeState& state,
                Utf8Marks& marks, uint8_t*& out) {
  while (i < stop) {
    uint8_t b = in[i];
    if (b < 0x80) {
      i += CopyAscii(in + i, size - i, out);
      continue;
    }
    if (kLeadByte[b]) {
      // Pairs that are characters, one after the other.
      while (i + 1 < size) {
        uint32_t cp = kRowUcs[kLeadRow[b]][in[i + 1]];
        if (cp == 0) break;
        out = PutUtf8(out, PackUtf8(cp));
        i += 2;
        if (i == size || !kLeadByte[b = in[i]]) break;
      }
      if (i == size || !kLeadByte[b]) continue;
      if (i + 1 == size) {
        state.leadPending = true;
        state.lead = b;
        ++i;
        return false;
      }
      // Zero for a byte that is no trail byte.
      uint32_t cp = kRowUcs[kLeadRow[b]][in[i + 1]];
      if (cp != 0) {
        out = PutUtf8(out, PackUtf8(cp));
        i += 2;
      } else {
        // The lead alone; the byte after it is dealt with on its own.
        out = PutUtf8(out, kReplacementUtf8);
        ++i;
      }
      continue;
    }
    if (form.marked && b == form.marker && marks.next < marks.lengths.size()) {
      size_t length = marks.lengths[marks.next++];
      std::memcpy(out, marks.bytes.data() + marks.nextByte, length);
      marks.nextByte += length;
      out += length;
    } else {
      out = PutUtf8(out, kSingleUtf8[b]);
    }
    ++i;
  }
  return true;
}

}  // namespace

Utf8Coder ChosenUtf8Coder() { return g_coder; }

bool ChooseUtf8Coder(Utf8Coder coder) {
  if (!ProcessorRuns(coder)) return false;
  g_coder = coder;
  return true;
}

void ResetUtf8Coder() { g_coder = CoderOfTheProcessor(); }

void ClearUtf8Marks(Utf8Marks& marks) {
  marks.bytes.clear();
  marks.lengths.clear();
  marks.nextByte = 0;
  marks.next = 0;
}

size_t DecodeUtf8Block(const Utf8Form& form, const uint8_t* in, size_t size, bool finish, uint8_t* out,
                       Utf8Marks& marks, size_t& consumed) {
  uint8_t* const start = out;
  size_t i = 0;
  bool vector = g_coder == Utf8Coder::Avx512;
  while (i < size) {
    size_t stop = size;
    if (vector) {
      // The vector code as far as it goes, then the text it leaves here.
      i += DecodeUtf8Avx512(kTables, form.marked, in + i, size - i, out);
      if (i == size) break;
      stop = std::min(size, i + kSpanAfterVector);
    }
    if (!DecodeSpan(form, in, size, finish, stop, i, out, marks)) break;
  }
  consumed = i;
  return static_cast<size_t>(out - start);
}

size_t EncodeSjisBlock(const Utf8Form& form, const uint8_t* in, size_t size, bool finish, SjisEncodeState& state,
                       Utf8Marks& marks, uint8_t* out) {
  uint8_t* const start = out;
  size_t i = 0;
  if (state.leadPending && i < size) {
    state.leadPending = false;
    uint8_t b = in[0];
    if (IsSjisTrail(b)) {
      out = PutUtf8(out, PackUtf8(kRowUcs[kLeadRow[state.lead]][b]));
      i = 1;
    } else {
      out = PutUtf8(out, kReplacementUtf8);
    }
  }
  bool vector = g_coder == Utf8Coder::Avx512;
  while (i < size) {
    size_t stop = size;
    if (vector) {
      i += EncodeSjisAvx512(kTables, in + i, size - i, out);
      if (i == size) break;
      stop = std::min(size, i + kSpanAfterVector);
    }
    if (!EncodeSpan(form, in, size, stop, i, state, marks, out)) break;
  }
  if (finish && state.leadPending) {
    state.leadPending = false;
    out = PutUtf8(out, kReplacementUtf8);
  }
  return static_cast<size_t>(out - start);
}

bool Utf8PairBefore(const uint8_t* in, size_t p, uint8_t& first, uint8_t& second) {
  // in[p] must begin a character whatever came before: a byte that does
  // not go on a sequence.
  uint8_t forms[4];
  size_t got = 0;
  size_t end = p;
  for (int character = 0; character < 2; ++character) {
    if (end == 0) return false;
    size_t begin = end - 1;
    while (begin > 0 && end - begin < 4 && IsContinuation(in[begin])) --begin;
    uint8_t b = in[begin];
    size_t n = Utf8SequenceLength(b);
    if (n == 0 || n != end - begin || (n > 1 && !Utf8SecondByteFits(b, in[begin + 1]))) return false;
    uint32_t cp = b;
    if (n == 2) cp = ((b & 0x1Fu) << 6) | (in[begin + 1] & 0x3Fu);
    if (n == 3) cp = ((b & 0x0Fu) << 12) | ((in[begin + 1] & 0x3Fu) << 6) | (in[begin + 2] & 0x3Fu);
    if (n == 4) return false;
    uint16_t code = SjisOf(cp);
    if (code == 0 && cp != 0) return false;
    // Written from the back.
    forms[got++] = static_cast<uint8_t>(code & 0xFF);
    if (code > 0xFF) forms[got++] = static_cast<uint8_t>(code >> 8);
    end = begin;
  }
  second = forms[0];
  first = forms[1];
  return true;
}

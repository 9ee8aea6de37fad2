#include "platform/dos/textdetect.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>

#include "text/utf8rule.h"

namespace {

constexpr uint64_t kStrayRatio = 8;  // well-formed characters needed for each stray byte

constexpr bool IsSjisLeadByte(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
constexpr bool IsSjisTrailByte(uint8_t b) { return b >= 0x40 && b <= 0xFC && b != 0x7F; }
constexpr bool IsEucByte(uint8_t b) { return b >= 0xA1 && b <= 0xFE; }

// The first index at or after i of a byte of 80h or above, or size.
size_t SkipAscii(const uint8_t* p, size_t i, size_t size) {
  while (i + 8 <= size) {
    uint64_t word;
    std::memcpy(&word, p + i, 8);
    if (word & 0x8080808080808080ULL) break;
    i += 8;
  }
  while (i < size && p[i] < 0x80) ++i;
  return i;
}

// The counting runs as small automata, one table look-up a byte: each
// entry holds the next state in its top four bits and what the byte adds to
// the counts in fields below them. The entries of a block of bytes are summed
// and the fields taken apart after it; a block of n bytes adds at most n / 2
// + 1 characters and n + 3 stray bytes (each byte turns stray once at most,
// the bytes of a character begun before the block with it), so the fields
// below never run into the next.
constexpr size_t kCountBlock = 2048;
constexpr unsigned kStateShift = 28;

// UTF-8: the states of a sequence by its lead byte's class and the bytes had.
enum Utf8State : uint8_t {
  kUtf8Rest,
  kUtf8TwoOf2,    // C2h-DFh had
  kUtf8AfterE0,   // E0h: A0h-BFh next
  kUtf8AfterEd,   // EDh: 80h-9Fh next
  kUtf8AfterE,    // E1h-ECh, EEh, EFh
  kUtf8ThreeOf3,  // two bytes of three had
  kUtf8AfterF0,   // F0h: 90h-BFh next
  kUtf8AfterF4,   // F4h: 80h-8Fh next
  kUtf8AfterF,    // F1h-F3h
  kUtf8ThreeOf4,  // two bytes of four had
  kUtf8FourOf4,   // three bytes of four had
  kUtf8States
};
// Fields: good characters from bit 0, stray bytes from bit 14.
constexpr unsigned kUtf8StrayShift = 14;

struct Utf8Fields {
  uint8_t lead = 0, got = 0, need = 0;
};

constexpr Utf8Fields FieldsOfUtf8State(unsigned s) {
  switch (s) {
    case kUtf8TwoOf2: return {0xC2, 1, 1};
    case kUtf8AfterE0: return {0xE0, 1, 2};
    case kUtf8AfterEd: return {0xED, 1, 2};
    case kUtf8AfterE: return {0xE1, 1, 2};
    case kUtf8ThreeOf3: return {0xE1, 2, 1};
    case kUtf8AfterF0: return {0xF0, 1, 3};
    case kUtf8AfterF4: return {0xF4, 1, 3};
    case kUtf8AfterF: return {0xF1, 1, 3};
    case kUtf8ThreeOf4: return {0xF1, 2, 2};
    case kUtf8FourOf4: return {0xF1, 3, 1};
    default: return {};
  }
}

constexpr unsigned Utf8StateOfFields(const Utf8Fields& f) {
  if (f.need == 0) return kUtf8Rest;
  if (f.got >= 2) return f.got == 3 ? kUtf8FourOf4 : f.need == 1 ? kUtf8ThreeOf3 : kUtf8ThreeOf4;
  if (f.lead == 0xE0) return kUtf8AfterE0;
  if (f.lead == 0xED) return kUtf8AfterEd;
  if (f.lead == 0xF0) return kUtf8AfterF0;
  if (f.lead == 0xF4) return kUtf8AfterF4;
  if (f.lead >= 0xF1) return kUtf8AfterF;
  if (f.lead >= 0xE1) return kUtf8AfterE;
  return kUtf8TwoOf2;
}

// One byte in UTF-8: the rule of the counts, from which the table is made.
constexpr uint32_t StepUtf8(unsigned state, uint8_t b) {
  Utf8Fields f = FieldsOfUtf8State(state);
  uint32_t good = 0, stray = 0;
  bool afresh = true;
  if (f.need > 0) {
    bool fits = f.got == 1 ? Utf8SecondByteFits(f.lead, b) : (b & 0xC0) == 0x80;
    if (fits) {
      ++f.got;
      if (--f.need == 0) ++good;
      afresh = false;
    } else {
      // The bytes so far are stray; b is looked at afresh.
      stray += f.got;
      f.need = 0;
    }
  }
  if (afresh && b >= 0x80) {
    auto n = static_cast<uint8_t>(Utf8SequenceLength(b));
    if (n == 0) {
      ++stray;
    } else {
      f = {b, 1, static_cast<uint8_t>(n - 1)};
    }
  }
  return Utf8StateOfFields(f) << kStateShift | stray << kUtf8StrayShift | good;
}

// The table of a counting automaton: its step from each state by each byte.
template <unsigned kStates>
struct StepTable {
  uint32_t next[kStates][256];
};
template <unsigned kStates, uint32_t (*kStep)(unsigned, uint8_t)>
constexpr StepTable<kStates> MakeStepTable() {
  StepTable<kStates> t{};
  for (unsigned s = 0; s < kStates; ++s) {
    for (unsigned b = 0; b < 256; ++b) t.next[s][b] = kStep(s, static_cast<uint8_t>(b));
  }
  return t;
}
constexpr auto kUtf8Table = MakeStepTable<kUtf8States, StepUtf8>();

void CountUtf8(TextEncodingCounts& c, const uint8_t* p, size_t size) {
  unsigned state = Utf8StateOfFields({c.utf8Lead, c.utf8Got, c.utf8Need});
  size_t i = 0;
  while (i < size) {
    if (state == kUtf8Rest) {
      // The common case of Japanese text: ASCII and whole three-byte
      // sequences.
      for (;;) {
        // Two of them in one look at eight bytes.
        if constexpr (std::endian::native == std::endian::little) {
          while (i + 8 <= size) {
            uint64_t w;
            std::memcpy(&w, p + i, 8);
            if ((w & 0x0000C0C000C0C000ULL) != 0x0000808000808000ULL ||
                static_cast<uint8_t>((w & 0xFF) - 0xE1) > 0x0B ||
                static_cast<uint8_t>(((w >> 24) & 0xFF) - 0xE1) > 0x0B) {
              break;
            }
            c.utf8Good += 2;
            i += 6;
          }
        }
        if (i + 3 <= size && p[i] >= 0xE1 && p[i] <= 0xEC && (p[i + 1] & 0xC0) == 0x80 && (p[i + 2] & 0xC0) == 0x80) {
          ++c.utf8Good;
          i += 3;
        } else if (i < size && p[i] < 0x80) {
          i = SkipAscii(p, i + 1, size);
        } else {
          break;
        }
      }
      if (i >= size) break;
    }
    size_t stop = std::min(size, i + kCountBlock);
    uint32_t sum = 0;
    // Sixteen-byte groups, until the block ends or a group ends between
    // sequences, where the fast ways above can take over.
    do {
      size_t group = std::min(stop, (i | 15) + 1);
      for (; i < group; ++i) {
        uint32_t e = kUtf8Table.next[state][p[i]];
        state = e >> kStateShift;
        sum += e & ((1u << kStateShift) - 1);
      }
    } while (i < stop && state != kUtf8Rest);
    c.utf8Good += sum & ((1u << kUtf8StrayShift) - 1);
    c.utf8Stray += sum >> kUtf8StrayShift;
  }
  Utf8Fields f = FieldsOfUtf8State(state);
  c.utf8Need = f.need;
  if (f.need > 0) {
    c.utf8Lead = f.lead;
    c.utf8Got = f.got;
  }
}

// EUC-JP: the states of a character by its first byte and the bytes had.
enum EucState : uint8_t {
  kEucRest,
  kEucKana,      // 8Eh had: A1h-DFh next
  kEucTwoOf2,    // A1h-FEh had
  kEucTwoOf3,    // 8Fh had
  kEucThreeOf3,  // 8Fh and one more had
  kEucStates
};
// Fields: good characters from bit 0, stray bytes from bit 14.
constexpr unsigned kEucStrayShift = 14;

struct EucFields {
  uint8_t need = 0, got = 0;
  bool kana = false;
};

constexpr EucFields FieldsOfEucState(unsigned s) {
  switch (s) {
    case kEucKana: return {1, 1, true};
    case kEucTwoOf2: return {1, 1, false};
    case kEucTwoOf3: return {2, 1, false};
    case kEucThreeOf3: return {1, 2, false};
    default: return {};
  }
}

constexpr unsigned EucStateOfFields(const EucFields& f) {
  if (f.need == 0) return kEucRest;
  if (f.kana) return kEucKana;
  if (f.need == 2) return kEucTwoOf3;
  return f.got >= 2 ? kEucThreeOf3 : kEucTwoOf2;
}

constexpr uint32_t StepEuc(unsigned state, uint8_t b) {
  EucFields f = FieldsOfEucState(state);
  uint32_t good = 0, stray = 0;
  if (f.need > 0) {
    bool fits = f.kana ? (b >= 0xA1 && b <= 0xDF) : IsEucByte(b);
    if (fits) {
      ++f.got;
      if (--f.need == 0) ++good;
      return EucStateOfFields(f) << kStateShift | stray << kEucStrayShift | good;
    }
    stray += f.got;
    f.need = 0;
  }
  if (b >= 0x80) {
    f.got = 1;
    f.kana = b == 0x8E;
    if (b == 0x8E) {
      f.need = 1;
    } else if (b == 0x8F) {
      f.need = 2;
    } else if (IsEucByte(b)) {
      f.need = 1;
    } else {
      ++stray;
    }
  }
  return EucStateOfFields(f) << kStateShift | stray << kEucStrayShift | good;
}

constexpr auto kEucTable = MakeStepTable<kEucStates, StepEuc>();

// Shift-JIS, beside EUC-JP: after a lead byte or not. Fields: two-byte
// characters from bit 0, half-width katakana (one a byte at most) from bit
// 9, stray bytes from bit 18; so the two run in blocks of kSjisBlock bytes.
constexpr unsigned kSjisKanaShift = 9;
constexpr unsigned kSjisStrayShift = 18;
constexpr size_t kSjisBlock = 128;

constexpr uint32_t StepSjis(unsigned state, uint8_t b) {
  bool lead = state != 0;
  uint32_t doubles = 0, kana = 0, stray = 0;
  bool afresh = true;
  if (lead) {
    lead = false;
    if (IsSjisTrailByte(b)) {
      ++doubles;
      afresh = false;
    } else {
      ++stray;
    }
  }
  if (afresh && b >= 0x80) {
    if (b >= 0xA1 && b <= 0xDF) {
      ++kana;
    } else if (IsSjisLeadByte(b)) {
      lead = true;
    } else {
      ++stray;
    }
  }
  return uint32_t{lead} << kStateShift | stray << kSjisStrayShift | kana << kSjisKanaShift | doubles;
}

constexpr auto kSjisTable = MakeStepTable<2, StepSjis>();

// EUC-JP and, beside it, Shift-JIS (which decides between the two).
void CountEucAndSjis(TextEncodingCounts& c, const uint8_t* p, size_t size) {
  unsigned euc = EucStateOfFields({c.eucNeed, c.eucGot, c.eucKana});
  unsigned sjis = c.sjisLead ? 1 : 0;
  constexpr uint32_t kFields = (1u << kStateShift) - 1;
  size_t i = 0;
  while (i < size) {
    if (euc == kEucRest && sjis == 0) {
      i = SkipAscii(p, i, size);
      if (i >= size) break;
    }
    size_t stop = std::min(size, i + kSjisBlock);
    uint32_t eucSum = 0, sjisSum = 0;
    do {
      size_t group = std::min(stop, (i | 15) + 1);
      for (; i < group; ++i) {
        uint32_t e = kEucTable.next[euc][p[i]];
        uint32_t s = kSjisTable.next[sjis][p[i]];
        euc = e >> kStateShift;
        sjis = s >> kStateShift;
        eucSum += e & kFields;
        sjisSum += s & kFields;
      }
    } while (i < stop && (euc | sjis) != 0);
    c.eucGood += eucSum & ((1u << kEucStrayShift) - 1);
    c.eucStray += eucSum >> kEucStrayShift;
    c.sjisDouble += sjisSum & ((1u << kSjisKanaShift) - 1);
    c.sjisKana += (sjisSum >> kSjisKanaShift) & ((1u << (kSjisStrayShift - kSjisKanaShift)) - 1);
    c.sjisStray += sjisSum >> kSjisStrayShift;
  }
  EucFields f = FieldsOfEucState(euc);
  c.eucNeed = f.need;
  if (f.need > 0) {
    c.eucGot = f.got;
    c.eucKana = f.kana;
  }
  c.sjisLead = sjis != 0;
}

void CountJisEscapes(TextEncodingCounts& c, const uint8_t* p, size_t size) {
  // ESC "$" "@" and ESC "$" "B", also across pieces.
  auto at = [&](size_t k, int back) -> uint8_t {
    auto j = static_cast<std::ptrdiff_t>(k) - back;
    if (j >= 0) return p[j];
    return c.last[2 + j];
  };
  for (size_t k = 0; k < size; ++k) {
    if ((p[k] == '@' || p[k] == 'B') && at(k, 1) == '$' && at(k, 2) == 0x1B) ++c.jisEscapes;
  }
  if (size >= 2) {
    c.last[0] = p[size - 2];
    c.last[1] = p[size - 1];
  } else if (size == 1) {
    c.last[0] = c.last[1];
    c.last[1] = p[0];
  }
}

bool HasBom(const TextEncodingCounts& c, TextEncoding& encoding) {
  if (c.headSize >= 3 && c.head[0] == 0xEF && c.head[1] == 0xBB && c.head[2] == 0xBF) {
    encoding = TextEncoding::Utf8;
    return true;
  }
  if (c.headSize >= 2 && c.head[0] == 0xFF && c.head[1] == 0xFE) {
    encoding = TextEncoding::Utf16Le;
    return true;
  }
  if (c.headSize >= 2 && c.head[0] == 0xFE && c.head[1] == 0xFF) {
    encoding = TextEncoding::Utf16Be;
    return true;
  }
  return false;
}

bool Passes(uint64_t good, uint64_t stray) { return good > 0 && stray * kStrayRatio <= good; }

bool g_forced = false;
TextEncoding g_forcedEncoding = TextEncoding::ShiftJis;

}  // namespace

void CountTextEncoding(TextEncodingCounts& c, std::string_view piece, uint64_t bytesLeft) {
  const auto* p = reinterpret_cast<const uint8_t*>(piece.data());
  size_t size = piece.size();
  for (size_t i = 0; i < size && c.headSize < 3 && c.seen + i < 3; ++i) c.head[c.headSize++] = p[i];
  c.seen += size;
  if (c.ended) return;
  // A byte order mark needs nothing more.
  if (TextEncoding bom; HasBom(c, bom) && bom != TextEncoding::Utf8) return;
  if (const void* z = std::memchr(p, 0x1A, size)) {
    size = static_cast<size_t>(static_cast<const uint8_t*>(z) - p);
    c.ended = true;
    bytesLeft = 0;
  }
  if (!c.highBytes && SkipAscii(p, 0, size) < size) c.highBytes = true;
  if (!c.highBytes) CountJisEscapes(c, p, size);
  // An encoding whose stray bytes are more than the rest of the file could
  // make up for (at most one character for every two bytes) is out of the
  // question: the rest need not be followed in it. Asked every few
  // kilobytes, so that Shift-JIS text is soon followed in Shift-JIS alone.
  constexpr size_t kAskEvery = 4096;
  size_t at = 0;
  do {
    size_t n = std::min(kAskEvery, size - at);
    if (c.utf8Followed) CountUtf8(c, p + at, n);
    if (c.eucFollowed) CountEucAndSjis(c, p + at, n);
    at += n;
    uint64_t rest = size - at;
    uint64_t moreGood = (bytesLeft > UINT64_MAX - rest ? UINT64_MAX : bytesLeft + rest) / 2;
    if (c.utf8Followed && c.utf8Stray > (c.utf8Good + moreGood) / kStrayRatio + 1) c.utf8Followed = false;
    if (c.eucFollowed && c.eucStray > (c.eucGood + moreGood) / kStrayRatio + 1) c.eucFollowed = false;
  } while (at < size && (c.utf8Followed || c.eucFollowed));
}

bool TextEncodingSettled(const TextEncodingCounts& c, uint64_t bytesLeft) {
  TextEncoding bom;
  if (HasBom(c, bom) || c.ended || bytesLeft == 0) return true;
  // UTF-8 for good: even if the character begun at the end of the bytes seen
  // and every byte of the rest came out stray, the file would still pass.
  uint64_t begun = c.utf8Need > 0 ? c.utf8Got : 0;
  if (c.utf8Followed && c.utf8Good > 0 && bytesLeft <= UINT64_MAX / kStrayRatio - c.utf8Stray - begun &&
      (c.utf8Stray + begun + bytesLeft) * kStrayRatio <= c.utf8Good) {
    return true;
  }
  // Shift-JIS for good: neither of the others can come out of the rest, and
  // a byte of 80h or above rules ISO-2022-JP out.
  return c.highBytes && !c.utf8Followed && !c.eucFollowed;
}

TextEncoding DecideTextEncoding(const TextEncodingCounts& c, bool whole) {
  TextEncoding bom;
  if (HasBom(c, bom)) return bom;
  if (!c.highBytes) return c.jisEscapes > 0 ? TextEncoding::Iso2022Jp : TextEncoding::ShiftJis;
  // A character cut off by the end of the file is stray.
  uint64_t utf8Stray = c.utf8Stray + ((whole || c.ended) ? c.utf8Got * (c.utf8Need > 0) : 0);
  if (c.utf8Followed && Passes(c.utf8Good, utf8Stray)) return TextEncoding::Utf8;
  if (c.eucFollowed) {
    uint64_t eucStray = c.eucStray + ((whole || c.ended) ? c.eucGot * (c.eucNeed > 0) : 0);
    uint64_t sjisStray = c.sjisStray + ((whole || c.ended) && c.sjisLead ? 1 : 0);
    if (Passes(c.eucGood, eucStray) && (sjisStray > eucStray || c.sjisKana > c.sjisDouble)) {
      return TextEncoding::EucJp;
    }
  }
  return TextEncoding::ShiftJis;
}

TextEncoding DetectTextEncoding(std::string_view bytes, bool whole) {
  TextEncodingCounts counts;
  if (!whole) {
    CountTextEncoding(counts, bytes, UINT64_MAX);
    return DecideTextEncoding(counts, false);
  }
  // Piece by piece, so that an encoding that is sure early (Shift-JIS text
  // rules out UTF-8 and EUC-JP within its first few per cent) ends the look.
  constexpr size_t kPiece = size_t{64} << 10;
  size_t at = 0;
  do {
    std::string_view piece = bytes.substr(at, kPiece);
    at += piece.size();
    CountTextEncoding(counts, piece, bytes.size() - at);
  } while (!TextEncodingSettled(counts, bytes.size() - at));
  return DecideTextEncoding(counts, true);
}

size_t ByteOrderMarkLength(std::string_view bytes, TextEncoding encoding) {
  switch (encoding) {
    case TextEncoding::Utf8: return bytes.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
    case TextEncoding::Utf16Le:
    case TextEncoding::Utf16Be: return bytes.substr(0, 2) == "\xFF\xFE" || bytes.substr(0, 2) == "\xFE\xFF" ? 2 : 0;
    default: return 0;
  }
}

bool TextEncodingFromName(std::string_view name, TextEncoding& encoding) {
  std::string key;
  for (char ch : name) {
    if (ch == '-' || ch == '_') continue;
    key += static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch);
  }
  static constexpr struct {
    std::string_view name;
    TextEncoding encoding;
  } kNames[] = {
      {"utf8", TextEncoding::Utf8},       {"shiftjis", TextEncoding::ShiftJis}, {"sjis", TextEncoding::ShiftJis},
      {"cp932", TextEncoding::ShiftJis},  {"eucjp", TextEncoding::EucJp},       {"iso2022jp", TextEncoding::Iso2022Jp},
      {"jis", TextEncoding::Iso2022Jp},   {"utf16", TextEncoding::Utf16Le},     {"utf16le", TextEncoding::Utf16Le},
      {"utf16be", TextEncoding::Utf16Be},
  };
  for (const auto& n : kNames) {
    if (n.name == key) {
      encoding = n.encoding;
      return true;
    }
  }
  return false;
}

std::string_view TextEncodingName(TextEncoding encoding) {
  switch (encoding) {
    case TextEncoding::ShiftJis: return "SJIS";
    case TextEncoding::Utf8: return "UTF-8";
    case TextEncoding::EucJp: return "EUC-JP";
    case TextEncoding::Iso2022Jp: return "JIS";
    case TextEncoding::Utf16Le: return "UTF-16LE";
    case TextEncoding::Utf16Be: return "UTF-16BE";
  }
  return "SJIS";
}

TextEncoding WithByteOrderMark(TextEncoding forced, std::string_view first) {
  if (forced != TextEncoding::Utf16Le && forced != TextEncoding::Utf16Be) return forced;
  if (first.substr(0, 2) == "\xFF\xFE") return TextEncoding::Utf16Le;
  if (first.substr(0, 2) == "\xFE\xFF") return TextEncoding::Utf16Be;
  return forced;
}

void SetForcedDocumentEncoding(bool forced, TextEncoding encoding) {
  g_forced = forced;
  g_forcedEncoding = encoding;
}

bool ForcedDocumentEncoding(TextEncoding& encoding) {
  if (g_forced) encoding = g_forcedEncoding;
  return g_forced;
}

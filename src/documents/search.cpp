#include "documents/search.h"

#include <cstring>
#include <functional>

#include "text/charset.h"

namespace {

// The records of one text line, character by character.
struct Cursor {
  const LineRecord* record;
  size_t offset;
};

bool CharacterAt(const uint8_t* p, size_t n, size_t i, uint16_t& code) {
  uint8_t b = p[i];
  if (IsLeadByte(b) && i + 1 < n && IsSjisTrail(p[i + 1])) {
    code = static_cast<uint16_t>(b << 8 | p[i + 1]);
    return true;
  }
  code = b;
  return false;
}

const uint8_t* Bytes(const LineRecord* record) { return reinterpret_cast<const uint8_t*>(RecordBytes(record)); }

// The next character of the text line; false at its end.
bool NextCharacter(Cursor& c, uint16_t& code) {
  while (c.offset >= c.record->Length) {
    const LineRecord* next = c.record->Next;
    if (next == c.record || !next->Continues || next == EndMarkerLine) return false;
    c = {next, 0};
  }
  c.offset += CharacterAt(Bytes(c.record), c.record->Length, c.offset, code) ? 2 : 1;
  return true;
}

// Whether the pattern matches at the cursor; the cursor ends behind the match.
bool MatchesAt(const SearchPattern& pattern, Cursor& c) {
  for (uint16_t want : pattern.chars) {
    uint16_t code = 0;
    if (!NextCharacter(c, code) || FoldCharacter(code, pattern.foldCase) != want) return false;
  }
  return true;
}

// What a byte can be: a lead byte, a second byte; in a pattern's own
// table also a one-byte character that may begin a match, or the lead byte
// of a two-byte one (whose second byte the pattern's trail table gives).
constexpr uint8_t kLead = 1, kTrail = 2, kStartSingle = 4, kStartLead = 8;

constexpr std::array<uint8_t, 256> MakeByteKinds() {
  std::array<uint8_t, 256> kinds{};
  for (int b = 0; b < 256; ++b) {
    auto u = static_cast<unsigned char>(b);
    kinds[static_cast<size_t>(b)] = static_cast<uint8_t>((IsLeadByte(u) ? kLead : 0) | (IsSjisTrail(u) ? kTrail : 0));
  }
  return kinds;
}
constexpr std::array<uint8_t, 256> kByteKinds = MakeByteKinds();

size_t CharacterSize(const uint8_t* p, size_t n, size_t i) {
  return (kByteKinds[p[i]] & kLead) && i + 1 < n && (kByteKinds[p[i + 1]] & kTrail) ? 2 : 1;
}

// The starts of matches in the record from byte `from` (the start of a
// character) to before byte `before`, in order; each is given to take,
// which returns false to stop.
//
// This loop is the search's whole cost. It looks at every byte on its own
// (could a character that folds to the pattern's first begin here?), with
// nothing carried from one byte to the next, so that the processor runs
// many bytes at once; only where the answer is yes does it walk from the
// last known start of a character to see whether the byte begins one.
using Bytes16 = uint8_t __attribute__((vector_size(16)));

Bytes16 Splat(uint8_t b) {
  Bytes16 v;
  std::memset(&v, b, sizeof v);
  return v;
}

// The pattern's starts as 16 copies of each byte, made once per search.
struct QuickStarts {
  Bytes16 singles[4];
  Bytes16 leads[4];
  Bytes16 trails[4];
  int singleCount = 0;
  int pairCount = 0;
  bool on = false;
};

QuickStarts MakeQuickStarts(const SearchPattern& pattern) {
  QuickStarts q;
  q.on = pattern.quick;
  q.singleCount = pattern.singleCount;
  q.pairCount = pattern.pairCount;
  for (int k = 0; k < q.singleCount; ++k) q.singles[k] = Splat(pattern.singles[k]);
  for (int k = 0; k < q.pairCount; ++k) {
    q.leads[k] = Splat(pattern.pairLeads[k]);
    q.trails[k] = Splat(pattern.pairTrails[k]);
  }
  return q;
}

// Whether any of 16 bytes (and the byte after each) may begin a character
// that folds to the pattern's first.
inline bool AnyStart(const QuickStarts& q, const uint8_t* at) {
  Bytes16 v, w;
  std::memcpy(&v, at, sizeof v);
  std::memcpy(&w, at + 1, sizeof w);
  Bytes16 hit = Splat(0);
  for (int k = 0; k < q.singleCount; ++k) hit |= reinterpret_cast<Bytes16>(v == q.singles[k]);
  for (int k = 0; k < q.pairCount; ++k) hit |= reinterpret_cast<Bytes16>((v == q.leads[k]) & (w == q.trails[k]));
  uint64_t halves[2];
  std::memcpy(halves, &hit, sizeof halves);
  return (halves[0] | halves[1]) != 0;
}

template <typename Take>
void ScanRecord(const SearchPattern& pattern, const QuickStarts& quick, const LineRecord* record, size_t from,
                size_t before, Take take) {
  const uint8_t* p = Bytes(record);
  size_t n = record->Length;
  if (before > n) before = n;
  const uint8_t* kinds = pattern.byteKinds.data();
  const uint8_t* trails = pattern.startTrails.data();
  const uint16_t first = pattern.chars[0];
  size_t walked = from;  // the start of a character
  // One byte: false when take says to stop.
  auto look = [&](size_t i) {
    uint8_t next = p[i + 1 < n ? i + 1 : i];
    uint8_t kind = kinds[p[i]];
    // Without a branch: a one-byte start, or a lead byte whose second byte fits.
    if (((kind & kStartSingle) | (kind & trails[next])) == 0) return true;
    while (walked < i) walked += CharacterSize(p, n, walked);
    if (walked != i) return true;  // inside a two-byte character
    bool two = CharacterSize(p, n, i) == 2;
    if (!two && !(kind & kStartSingle)) return true;
    uint16_t code = two ? static_cast<uint16_t>(p[i] << 8 | p[i + 1]) : p[i];
    if (FoldCharacter(code, pattern.foldCase) == first) {
      Cursor c{record, i};
      if (MatchesAt(pattern, c) && !take(i)) return false;
    }
    return true;
  };
  if (!quick.on) {
    for (size_t i = from; i < before; ++i) {
      if (!look(i)) return;
    }
    return;
  }
  // Sixteen bytes at a time from a copy with zeros behind the text (no
  // character of a pattern is a zero byte), each byte only where the
  // sixteen hold a candidate.
  alignas(16) uint8_t copy[kScreenLineLimit + 32];
  std::memcpy(copy, p, n);
  std::memset(copy + n, 0, sizeof copy - n);
  for (size_t k = from; k < before; k += 16) {
    if (!AnyStart(quick, copy + k)) continue;
    size_t stop = k + 16 < before ? k + 16 : before;
    for (size_t i = k; i < stop; ++i) {
      if (!look(i)) return;
    }
  }
}

}  // namespace

uint16_t FoldCharacter(uint16_t code, bool foldCase) {
  if (code >= 0x8260 && code <= 0x8279) {
    code = static_cast<uint16_t>('A' + (code - 0x8260));
  } else if (code >= 0x8281 && code <= 0x829A) {
    code = static_cast<uint16_t>('a' + (code - 0x8281));
  } else if (code >= 0x824F && code <= 0x8258) {
    code = static_cast<uint16_t>('0' + (code - 0x824F));
  }
  if (foldCase && code >= 'A' && code <= 'Z') code = static_cast<uint16_t>(code + 0x20);
  return code;
}

bool CompileSearch(std::string_view text, SearchPattern& pattern) {
  pattern = SearchPattern();
  auto p = reinterpret_cast<const uint8_t*>(text.data());
  std::vector<uint16_t> codes;
  for (size_t i = 0; i < text.size();) {
    uint16_t code = 0;
    i += CharacterAt(p, text.size(), i, code) ? 2 : 1;
    codes.push_back(code);
  }
  if (codes.empty()) return false;
  pattern.foldCase = true;
  for (uint16_t code : codes) {
    uint16_t wide = FoldCharacter(code, false);
    if (wide >= 'A' && wide <= 'Z') pattern.foldCase = false;
  }
  for (uint16_t code : codes) pattern.chars.push_back(FoldCharacter(code, pattern.foldCase));
  // Every character that folds to the first one begins with one of these bytes.
  uint16_t first = pattern.chars[0];
  pattern.byteKinds = kByteKinds;
  auto startWith = [&](uint16_t code) {
    if (code < 0x100) {
      pattern.byteKinds[code] |= kStartSingle;
      if (pattern.singleCount < 4) {
        pattern.singles[pattern.singleCount++] = static_cast<uint8_t>(code);
      } else {
        pattern.quick = false;
      }
    } else {
      pattern.byteKinds[code >> 8] |= kStartLead;
      pattern.startTrails[code & 0xFF] = kStartLead;
      if (pattern.pairCount < 4) {
        pattern.pairLeads[pattern.pairCount] = static_cast<uint8_t>(code >> 8);
        pattern.pairTrails[pattern.pairCount++] = static_cast<uint8_t>(code & 0xFF);
      } else {
        pattern.quick = false;
      }
    }
  };
  for (uint32_t code = 0x20; code < 0x10000; ++code) {
    bool two = code >= 0x100;
    if (two && !(IsLeadByte(static_cast<unsigned char>(code >> 8)) && IsSjisTrail(static_cast<unsigned char>(code))))
      continue;
    if (!two && IsLeadByte(static_cast<unsigned char>(code))) continue;
    if (FoldCharacter(static_cast<uint16_t>(code), pattern.foldCase) == first) startWith(static_cast<uint16_t>(code));
  }
  // A lead byte without a second byte is a character of its own.
  if (first < 0x100 && IsLeadByte(static_cast<unsigned char>(first))) {
    pattern.byteKinds[first] |= kStartSingle;
    if (pattern.singleCount < 4) {
      pattern.singles[pattern.singleCount++] = static_cast<uint8_t>(first);
    } else {
      pattern.quick = false;
    }
  }
  return true;
}

bool FindForward(const SearchPattern& pattern, TextSpot from, TextSpot& found) {
  const QuickStarts quick = MakeQuickStarts(pattern);
  const LineRecord* record = from.record;
  size_t offset = from.offset;
  for (;;) {
    if (record == EndMarkerLine) return false;
    bool hit = false;
    ScanRecord(pattern, quick, record, offset, record->Length, [&](size_t at) {
      found = {record, at};
      hit = true;
      return false;
    });
    if (hit) return true;
    if (record == LastLine) return false;
    record = record->Next;
    offset = 0;
  }
}

bool FindBackward(const SearchPattern& pattern, TextSpot before, TextSpot& found) {
  const QuickStarts quick = MakeQuickStarts(pattern);
  const LineRecord* record = before.record;
  size_t limit = before.offset;
  // From inside the end's page: from the document's last record on
  // (records are in chain order in memory).
  if (!std::less<const LineRecord*>()(record, EndMarkerLine)) {
    if (EndMarkerLine == FirstLine) return false;
    record = EndMarkerLine->Prev;
    limit = record->Length;
  }
  for (;;) {
    bool hit = false;
    ScanRecord(pattern, quick, record, 0, limit, [&](size_t at) {
      found = {record, at};
      hit = true;
      return true;
    });
    if (hit) return true;
    if (record == FirstLine) return false;
    record = record->Prev;
    limit = record->Length;
  }
}

void FindMatchesOnPage(const SearchPattern& pattern, const LineRecord* start, std::vector<MarkedPart>& parts) {
  const QuickStarts quick = MakeQuickStarts(pattern);
  parts.clear();
  // The page's records, and the records before it whose matches may reach
  // into it (a match takes at most two records more than its own).
  const LineRecord* end = start;
  for (int i = 1; i < kPageRows && end != LastLine; ++i) end = end->Next;
  const LineRecord* scan = start;
  for (int i = 0; i < 2 && scan->Continues && scan != FirstLine; ++i) scan = scan->Prev;
  bool onPage = scan == start;
  for (const LineRecord* record = scan;; record = record->Next) {
    if (record == EndMarkerLine) break;
    if (record == start) onPage = true;
    ScanRecord(pattern, quick, record, 0, record->Length, [&](size_t at) {
      Cursor c{record, at};
      MatchesAt(pattern, c);
      // The match from its start to the cursor, one part per record.
      const LineRecord* r = record;
      size_t from = at;
      bool shown = onPage;
      for (;;) {
        size_t to = r == c.record ? c.offset : r->Length;
        if (shown && to > from) parts.push_back({r, from, to});
        if (r == c.record || r == end) break;
        r = r->Next;
        if (r == start) shown = true;
        from = 0;
      }
      return true;
    });
    if (record == end) break;
  }
}

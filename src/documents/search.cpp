#include "search.h"

#include <functional>

#include "charset.h"

namespace {

// The records of one text line, character by character.
struct Cursor {
  const LineRecord* record;
  size_t offset;
};

bool CharacterAt(const uint8_t* p, size_t n, size_t i, uint16_t& code) {
  uint8_t b = p[i];
  if (IsSjisLead(b) && i + 1 < n && IsSjisTrail(p[i + 1])) {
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

// The starts of matches in the record from byte `from` to before byte
// `before`, in order; each is given to take, which returns false to stop.
template <typename Take>
void ScanRecord(const SearchPattern& pattern, const LineRecord* record, size_t from, size_t before, Take take) {
  const uint8_t* p = Bytes(record);
  size_t n = record->Length;
  if (before > n) before = n;
  size_t i = from;
  const uint16_t first = pattern.chars[0];
  while (i < before) {
    uint16_t code = 0;
    bool two = CharacterAt(p, n, i, code);
    if (pattern.mayStart[p[i]] && FoldCharacter(code, pattern.foldCase) == first) {
      Cursor c{record, i};
      if (MatchesAt(pattern, c) && !take(i)) return;
    }
    i += two ? 2 : 1;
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
  if (first < 0x100) {
    pattern.mayStart[first] = true;
    if (first >= '0' && first <= '9') pattern.mayStart[0x82] = true;
    if ((first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z')) {
      pattern.mayStart[0x82] = true;
      if (pattern.foldCase) pattern.mayStart[first - 0x20] = true;
    }
  } else {
    pattern.mayStart[first >> 8] = true;
  }
  return true;
}

bool FindForward(const SearchPattern& pattern, TextSpot from, TextSpot& found) {
  const LineRecord* record = from.record;
  size_t offset = from.offset;
  for (;;) {
    if (record == EndMarkerLine) return false;
    bool hit = false;
    ScanRecord(pattern, record, offset, record->Length, [&](size_t at) {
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
    ScanRecord(pattern, record, 0, limit, [&](size_t at) {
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
    ScanRecord(pattern, record, 0, record->Length, [&](size_t at) {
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

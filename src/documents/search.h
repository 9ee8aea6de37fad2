// Finding a text in the loaded document, as a reader means it: by
// characters (a match never begins or ends inside a two-byte character),
// ASCII letters in either case unless the text has a capital, full-width
// and half-width letters and digits alike. A text line cut into several
// screen lines is searched as one line; the page of the end marker is not
// searched.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "documents/document.h"

struct SearchPattern {
  std::vector<uint16_t> chars;  // the text's characters, folded
  bool foldCase = true;
  // What each byte can be in the text: a lead byte, a second byte, a
  // character that folds to the pattern's first, the lead byte of one; and
  // the second bytes of those.
  std::array<uint8_t, 256> byteKinds{};
  std::array<uint8_t, 256> startTrails{};
  // The same as a short list, for the look at 16 bytes at once: the bytes
  // of one-byte starts and the lead and second bytes of two-byte ones
  // (quick false when there are more than fit).
  uint8_t singles[4] = {};
  uint8_t pairLeads[4] = {};
  uint8_t pairTrails[4] = {};
  int singleCount = 0;
  int pairCount = 0;
  bool quick = true;
};

// The code of a character (one byte, or lead << 8 | trail) with full-width
// letters and digits turned into ASCII and, with foldCase, capitals into
// small letters.
uint16_t FoldCharacter(uint16_t code, bool foldCase);
// The pattern of a Shift-JIS text; false when the text is empty.
bool CompileSearch(std::string_view text, SearchPattern& pattern);

// A place in the document: a record and a byte in it (the start of a
// character).
struct TextSpot {
  const LineRecord* record = nullptr;
  size_t offset = 0;
};

// The first match that begins at from or after it.
bool FindForward(const SearchPattern& pattern, TextSpot from, TextSpot& found);
// The last match that begins before `before`.
bool FindBackward(const SearchPattern& pattern, TextSpot before, TextSpot& found);

// A part of a record to be shown marked: bytes from to to.
struct MarkedPart {
  const LineRecord* record;
  size_t from, to;
};
// The parts of every match that is shown on the page starting at start.
void FindMatchesOnPage(const SearchPattern& pattern, const LineRecord* start, std::vector<MarkedPart>& parts);

#include "convert/prefilter.h"

#include <algorithm>

void BuildPrefilter(MatchIndex& index) {
  // Row 0 quiet everywhere, row 1 quiet after no control byte, row 2 never
  // quiet, then a row for each first byte with keys.
  index.quiet.assign(3 * 256, 0);
  index.singleByteKeys = false;
  index.pairMay.assign((size_t{1} << 16) / 8, 0);
  index.pairShort.assign((size_t{1} << 16) / 8, 0);
  std::fill_n(index.quiet.begin(), 256, 1);
  std::fill_n(index.quiet.begin() + 256 + 0x20, 256 - 0x20, 1);
  for (unsigned c = 0; c < 256; ++c) {
    bool lead = IsLeadByte(static_cast<uint8_t>(c));
    index.charLength[c] = lead ? 2 : 1;
    index.twoPolls[c] = false;
    index.leadWithKeys[c] = lead && index.root[c] != kNoNode ? 1 : 0;
    if (index.root[c] == kNoNode) {
      index.rowOf[c] = 0;
      // Polled: a CR is counted on the general path, also the one that
      // follows a lead byte as its second byte.
      index.rowOfPolled[c] = lead ? 1 : 0;
      continue;
    }
    if (!lead) index.singleByteKeys = true;
    auto row = static_cast<uint16_t>(index.quiet.size() / 256);
    index.quiet.resize(index.quiet.size() + 256, 0);
    for (unsigned b = 0x20; b < 256; ++b) {
      unsigned pair = (c << 8) | b;
      uint8_t bytes[2] = {static_cast<uint8_t>(c), static_cast<uint8_t>(b)};
      uint16_t inMemory;
      std::memcpy(&inMemory, bytes, 2);
      if (index.pairs[pair] != kPairNoMatch) SetBit(index.pairMay, inMemory);
      if (index.pairs[pair] == kPairSingleMatch) SetBit(index.pairShort, inMemory);
      if (index.pairs[pair] == kPairNoMatch) index.quiet[(size_t{row} << 8) | b] = 1;
      if (index.pairs[pair] == kPairWalk) {
        bool shortKey = EndText(index, index.root[c]) || PairText(index, pair) || index.threeByteStarts[pair];
        if (!shortKey) index.quiet[(size_t{row} << 8) | b] = kQuietUnlessFour;
        if (shortKey) SetBit(index.pairShort, inMemory);
      }
    }
    index.rowOf[c] = row;
    index.rowOfPolled[c] = row;
    index.twoPolls[c] = lead;  // the second byte is then dealt with at the top level
  }
  index.shortKeys = std::any_of(index.pairShort.begin(), index.pairShort.end(), [](uint8_t w) { return w != 0; });
}

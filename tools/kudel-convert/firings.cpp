#include "firings.h"

#include "text/leadbyte.h"

namespace {

constexpr uint32_t kNone = 0xFFFFFFFF;

size_t SlotOf(uint64_t key, size_t mask) { return static_cast<size_t>((key * 0x9E3779B97F4A7C15ULL) >> 24) & mask; }

bool CanMatch(std::string_view key) {
  if (key.empty()) return false;
  for (char ch : key) {
    if (static_cast<uint8_t>(ch) < 0x20) return false;
  }
  return true;
}

}  // namespace

uint32_t FiringIndex::Child(uint32_t node, uint8_t b) const {
  uint64_t key = ((uint64_t{node} << 8) | b) + 1;
  size_t mask = slotKeys.size() - 1;
  for (size_t i = SlotOf(key, mask);; i = (i + 1) & mask) {
    if (slotKeys[i] == key) return slotChildren[i];
    if (slotKeys[i] == 0) return kNone;
  }
}

FiringIndex BuildFiringIndex(const DictionaryText& text) {
  FiringIndex index;
  index.nodes.emplace_back();
  size_t bytes = 0;
  for (const DictionaryLine& e : text.entries) bytes += e.key.size();
  size_t size = 16;
  while (size < 2 * bytes + 16) size *= 2;
  index.slotKeys.assign(size, 0);
  index.slotChildren.assign(size, kNone);
  size_t mask = size - 1;
  for (size_t n = 0; n < text.entries.size(); ++n) {
    const std::string& key = text.entries[n].key;
    // A key with a control byte after its first byte never matches, but it
    // gives its first byte a match attempt (after which a control byte does
    // not end the character): only that first byte goes into the trie.
    bool matches = CanMatch(key);
    if (!matches && (key.empty() || static_cast<uint8_t>(key[0]) < 0x20)) continue;
    uint32_t node = 0;
    for (char ch : matches ? std::string_view(key) : std::string_view(key).substr(0, 1)) {
      uint64_t slotKey = ((uint64_t{node} << 8) | static_cast<uint8_t>(ch)) + 1;
      size_t i = SlotOf(slotKey, mask);
      while (index.slotKeys[i] != 0 && index.slotKeys[i] != slotKey) i = (i + 1) & mask;
      if (index.slotKeys[i] == 0) {
        index.slotKeys[i] = slotKey;
        index.slotChildren[i] = static_cast<uint32_t>(index.nodes.size());
        index.nodes.emplace_back();
      }
      node = index.slotChildren[i];
    }
    if (matches) index.nodes[node].entry = static_cast<int32_t>(n);  // a later line of the same key wins
  }
  return index;
}

void TraceConversion(const FiringIndex& index, const DictionaryText& text, std::string_view input,
                     std::string* output, std::vector<Firing>* firings) {
  auto in = [&](size_t i) { return static_cast<uint8_t>(input[i]); };
  const size_t n = input.size();
  size_t pos = 0;
  size_t copyFrom = 0;
  bool trailPending = false;
  auto flush = [&](size_t upTo) {
    if (output && upTo > copyFrom) output->append(input.substr(copyFrom, upTo - copyFrom));
    copyFrom = upTo;
  };
  while (pos < n) {
    uint8_t c = in(pos);
    if (c < 0x20) {
      ++pos;
      continue;
    }
    if (trailPending) {
      trailPending = false;
      ++pos;
      continue;
    }
    bool lead = IsLeadByte(c);
    uint32_t node = index.Child(0, c);
    if (node == kNone) {
      // The character is copied with its second byte, whatever that is.
      pos += lead ? 2 : 1;
      if (pos > n) pos = n;
      continue;
    }
    int32_t best = index.nodes[node].entry;
    size_t bestEnd = pos + 1;
    for (size_t q = pos + 1;;) {
      while (q < n && in(q) < 0x20) ++q;
      if (q == n) break;
      node = index.Child(node, in(q));
      if (node == kNone) break;
      ++q;
      if (index.nodes[node].entry >= 0) {
        best = index.nodes[node].entry;
        bestEnd = q;
      }
    }
    if (best < 0) {
      trailPending = lead;
      ++pos;
      continue;
    }
    flush(pos);
    if (output) {
      for (size_t i = pos + 1; i < bestEnd; ++i) {
        if (in(i) < 0x20) *output += input[i];
      }
      *output += text.entries[static_cast<size_t>(best)].replacement;
    }
    if (firings) firings->push_back({pos, bestEnd, static_cast<uint32_t>(best)});
    pos = copyFrom = bestEnd;
    trailPending = false;
  }
  flush(n);
}

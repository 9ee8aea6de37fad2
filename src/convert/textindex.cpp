#include "convert/textindex.h"

#include <algorithm>
#include <bitset>
#include <cstdint>
#include <memory>
#include <string_view>

#include "text/text.h"

void BuildIndexForText(MatchIndex& index, const std::vector<DictionaryEntry*>& entries, const uint8_t* text,
                       size_t size) {
  // The pairs a key may begin with here: each byte that is no control byte
  // with the byte after it, and with the first one behind the control bytes
  // after it (which a match steps over); a key of one byte by its byte.
  auto pairs = std::make_unique<std::bitset<size_t{1} << 16>>();
  std::bitset<256> singles;
  for (size_t i = 0; i < size; ++i) {
    if (IsControlChar(text[i])) continue;
    singles.set(text[i]);
    size_t next = i + 1;
    if (next < size) pairs->set((size_t{text[i]} << 8) | text[next]);
    while (next < size && IsControlChar(text[next])) ++next;
    if (next < size) pairs->set((size_t{text[i]} << 8) | text[next]);
  }
  // Whether a first byte has keys at all decides how the text goes on
  // where none matches (a lead byte with keys keeps its second byte): where
  // the text holds a first byte whose keys all begin with pairs it does not
  // hold, one of them is kept, which can match nowhere in it.
  // Likewise, where a first byte keeps no key longer than one byte but has
  // some, one of them is kept: an attempt there then steps over the control
  // bytes after the first byte to the next byte, as with every key, and
  // takes the same line ends before the keyboard is next looked at.
  // The entries lie in the arena in the file's order, not in the list's:
  // each is visited once, on its way into the cache ahead of its turn.
  enum : uint8_t { kLeftOut = 0, kKept = 1, kStandIn = 2 };
  std::vector<uint8_t> kept(entries.size(), kLeftOut);
  std::bitset<256> longerKept;
  size_t stand[256];
  std::fill(std::begin(stand), std::end(stand), SIZE_MAX);
  size_t keptCount = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (i + 16 < entries.size()) __builtin_prefetch(entries[i + 16]);
    std::string_view key = EntryKey(entries[i]);
    if (key.empty()) continue;
    auto first = static_cast<uint8_t>(key[0]);
    if (!singles.test(first)) continue;
    auto second = key.size() > 1 ? static_cast<uint8_t>(key[1]) : uint8_t{0};
    if (key.size() == 1 || IsControlChar(second) || pairs->test((size_t{first} << 8) | second)) {
      kept[i] = kKept;
      ++keptCount;
      if (key.size() > 1) longerKept.set(first);
    } else if (stand[first] == SIZE_MAX) {
      stand[first] = i;
      kept[i] = kStandIn;
    }
  }
  // The stand-ins of first bytes that kept a longer key are not needed.
  for (unsigned c = 0; c < 256; ++c) {
    if (stand[c] != SIZE_MAX && longerKept.test(c)) kept[stand[c]] = kLeftOut;
  }
  std::vector<DictionaryEntry*> list;
  list.reserve(keptCount + 256);
  for (size_t i = 0; i < entries.size(); ++i) {
    if (kept[i] != kLeftOut) list.push_back(entries[i]);
  }
  BuildMatchIndex(index, list);
}

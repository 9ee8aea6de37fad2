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
  std::vector<uint8_t> kept(entries.size(), 0);
  std::bitset<256> longerKept;
  size_t stand[256];
  std::fill(std::begin(stand), std::end(stand), SIZE_MAX);
  for (size_t i = 0; i < entries.size(); ++i) {
    std::string_view key = EntryKey(entries[i]);
    if (key.empty()) continue;
    auto first = static_cast<uint8_t>(key[0]);
    if (!singles.test(first)) continue;
    auto second = key.size() > 1 ? static_cast<uint8_t>(key[1]) : uint8_t{0};
    kept[i] = key.size() == 1 || IsControlChar(second) || pairs->test((size_t{first} << 8) | second);
    if (kept[i]) {
      if (key.size() > 1) longerKept.set(first);
    } else if (stand[first] == SIZE_MAX) {
      stand[first] = i;
    }
  }
  std::vector<DictionaryEntry*> list;
  for (size_t i = 0; i < entries.size(); ++i) {
    std::string_view key = EntryKey(entries[i]);
    if (key.empty()) continue;
    auto first = static_cast<uint8_t>(key[0]);
    if (kept[i] || (stand[first] == i && !longerKept.test(first))) list.push_back(entries[i]);
  }
  BuildMatchIndex(index, list);
}

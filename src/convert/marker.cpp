#include "convert/marker.h"

#include <algorithm>
#include <string_view>

#include "convert/dictionary.h"

uint8_t HighBytesIn(std::string_view bytes) {
  // Most files hold none: a pass that only asks whether any byte is FDh or
  // above, then a closer look where one is.
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  size_t n = bytes.size();
  uint8_t found = 0;
  size_t i = 0;
  while (i < n && found != 7) {
    size_t stop = std::min(n, i + 4096);
    uint8_t top = 0;
    for (size_t k = i; k < stop; ++k) top = std::max(top, p[k]);
    if (top >= 0xFD) {
      for (size_t k = i; k < stop; ++k) {
        if (p[k] >= 0xFD) found = static_cast<uint8_t>(found | (1u << (p[k] - 0xFD)));
      }
    }
    i = stop;
  }
  return found;
}

bool ChooseUtf8Marker(uint8_t& marker, uint8_t fileHighBytes) {
  if (fileHighBytes == 0) {
    marker = 0xFF;
    return true;
  }
  bool used[3] = {false, false, false};
  // The load noted them as it stored the entries.
  if (uint8_t loaded = 0; LoadedHighBytes(loaded)) {
    for (int i = 0; i < 3; ++i) used[i] = (loaded >> i) & 1;
  } else {
    for (const DictionaryEntry* e = EntryList; e; e = e->Next) {
      for (std::string_view text : {EntryKey(e), EntryReplacement(e)}) {
        for (char c : text) {
          auto b = static_cast<uint8_t>(c);
          if (b >= 0xFD) used[b - 0xFD] = true;
        }
      }
    }
  }
  for (int i = 2; i >= 0; --i) {
    if (!used[i]) {
      marker = static_cast<uint8_t>(0xFD + i);
      return true;
    }
  }
  return false;
}

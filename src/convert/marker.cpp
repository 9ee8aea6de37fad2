#include "convert/marker.h"

#include <string_view>

#include "convert/dictionary.h"

bool ChooseUtf8Marker(uint8_t& marker) {
  bool used[3] = {false, false, false};
  for (const DictionaryEntry* e = EntryList; e; e = e->Next) {
    for (std::string_view text : {EntryKey(e), EntryReplacement(e)}) {
      for (char c : text) {
        auto b = static_cast<uint8_t>(c);
        if (b >= 0xFD) used[b - 0xFD] = true;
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

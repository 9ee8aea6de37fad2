#include "ui/input.h"

#include "platform/keys/keyboard.h"
#include "platform/screen/vram.h"
#include "text/charset.h"
#include "text/text.h"
#include "ui/keys.h"

namespace {

// The size of the last character of a text made of whole characters.
size_t LastCharacterSize(std::string_view text) {
  size_t size = 0;
  for (size_t i = 0; i < text.size(); i += size) {
    size = IsLeadByte(static_cast<uint8_t>(text[i])) && i + 1 < text.size() ? 2 : 1;
  }
  return size;
}

}  // namespace

// The field holds whole characters: a two-byte character is taken with its
// second byte or not at all, BS takes back a whole character, and a
// character that would not fit is refused, so that a full field waits for
// Return, ESC or BS.
bool InputLine(int16_t limit, std::string& text) {
  text.clear();
  size_t room = limit > 0 ? static_cast<size_t>(limit) : 1;
  uint8_t next = 0;  // a byte read after a lead byte that was not its pair
  for (;;) {
    uint8_t b = next != 0 ? next : GetKey();
    next = 0;
    if (IsControlChar(b)) {
      if (b == kKeyEscape) return false;
      if (b == kKeyBackspace) {
        if (!text.empty()) {
          size_t n = LastCharacterSize(text);
          text.resize(text.size() - n);
          WriteText(n == 2 ? std::string_view("\x08\x08  \x08\x08") : std::string_view("\x08 \x08"));
        }
      } else if (b == kKeyReturn) {
        break;
      }
      continue;
    }
    std::string character(1, static_cast<char>(b));
    if (IsLeadByte(b)) {
      uint8_t trail = GetKey();
      if (!IsSjisTrail(trail)) {
        // A lead byte alone is no character: the byte after it is a key of
        // its own.
        next = trail;
        continue;
      }
      character += static_cast<char>(trail);
    }
    if (text.size() + character.size() > room) continue;
    WriteText(character);
    text += character;
  }
  return !text.empty();
}

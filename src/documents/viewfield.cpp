/*
 * Reads a short text on the message line, byte by byte from the keyboard, into the caller's
 * string. ReadMessageField runs the loop and edits that string in place, so ESC returns false but
 * leaves the edits made so far. DrawField repaints the whole field after a change, and
 * LastCharacterSize tells BS how many bytes to take.
 */
#include "documents/viewfield.h"

#include "platform/keys/keyboard.h"
#include "platform/screen/vram.h"
#include "text/charset.h"
#include "text/text.h"
#include "ui/frame.h"

namespace {

constexpr int kFieldRow = 12;

// Walks from the start because a Shift-JIS trail byte can have a lead byte's value, so the last
// bytes alone do not tell; an empty text gives 0.
size_t LastCharacterSize(std::string_view text) {
  size_t size = 0;
  for (size_t i = 0; i < text.size(); i += size) {
    size = IsLeadByte(static_cast<uint8_t>(text[i])) && i + 1 < text.size() ? 2 : 1;
  }
  return size;
}

void DrawField(int column, size_t limit, std::string_view text, bool fresh) {
  MoveCursor(column, kFieldRow);
  SetTextColor(kWhite);
  // The text that Return takes as it is stands out until it is edited.
  SetReverse(fresh && !text.empty() ? kReverseOn : kReverseOff);
  WriteText(text);
  SetReverse(kReverseOff);
  if (text.size() < limit) WriteText(std::string(limit - text.size(), ' '));
  MoveCursor(column + static_cast<int>(text.size()), kFieldRow);
}

}  // namespace

bool ReadMessageField(std::string_view prompt, size_t limit, std::string& text) {
  ShowMessage(std::string(prompt) + std::string(limit, ' '), kGreen);
  int column = 22 + static_cast<int>(prompt.size());
  bool fresh = true;
  if (text.size() > limit) text.clear();
  DrawField(column, limit, text, fresh);
  CursorOn();
  uint8_t next = 0;  // a byte read after a lead byte that was not its pair
  bool taken = false;
  for (;;) {
    uint8_t b = next != 0 ? next : GetKey();
    next = 0;
    if (IsControlChar(b)) {
      if (b == 0x1B) break;
      if (b == 0x0D) {
        taken = true;
        break;
      }
      if (b == 0x08 && !text.empty()) {
        text.resize(text.size() - LastCharacterSize(text));
        fresh = false;
        DrawField(column, limit, text, fresh);
      }
      continue;
    }
    std::string character(1, static_cast<char>(b));
    if (IsLeadByte(b)) {
      uint8_t trail = GetKey();
      if (!IsSjisTrail(trail)) {
        // The lead byte is dropped and this byte goes round the loop as a key of its own, so ESC
        // or Return still works here.
        next = trail;
        continue;
      }
      character += static_cast<char>(trail);
    }
    if (fresh) text.clear();
    fresh = false;
    if (text.size() + character.size() <= limit) text += character;
    DrawField(column, limit, text, fresh);
  }
  CursorOff();
  return taken;
}

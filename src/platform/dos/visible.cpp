/*
 * Copies text in one pass, widening control bytes to printable ASCII and passing other bytes
 * through.
 */
#include "platform/dos/visible.h"

std::string VisibleOnTerminal(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  auto caret = [&out](unsigned char b) {
    out += '^';
    // 1B + 40 gives 5B, "["; 7F + 40 would give BF, which is not ASCII.
    out += b == 0x7F ? '?' : static_cast<char>(b + 0x40);
  };
  for (size_t i = 0; i < text.size(); ++i) {
    auto b = static_cast<unsigned char>(text[i]);
    // The 0 past the end fails the range test, so a final lone C2 is copied as it is.
    auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
    if (b == 0xC2 && next >= 0x80 && next <= 0x9F) {
      caret(0x1B);
      out += static_cast<char>(next - 0x40);
      ++i;
    } else if (b < 0x20 || b == 0x7F) {
      caret(b);
    } else {
      out += static_cast<char>(b);
    }
  }
  return out;
}

// The key decoder on random terminal input.
//
// The first byte chooses the mode. Token mode: the input is read as a list
// of things a user can type (characters and keys); their terminal bytes are
// fed in random pieces and the decoder must give back exactly what was
// typed. Raw mode: any bytes, fed in random pieces; the decoder must not
// crash, and the characters it gives must be characters of the input, in
// their order.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/keys/keydecoder.h"
#include "text/charset.h"

namespace {

struct KeyToken {
  const char* bytes;
  Pc98Key key;
};
const KeyToken kKeys[] = {
    {"\x1bOP", Pc98Key::F1},
    {"\x1b[12~", Pc98Key::F2},
    {"\x1bOR", Pc98Key::F3},
    {"\x1b[14~", Pc98Key::F4},
    {"\x1b[15~", Pc98Key::F5},
    {"\x1b[17~", Pc98Key::F6},
    {"\x1b[18~", Pc98Key::F7},
    {"\x1b[19~", Pc98Key::F8},
    {"\x1b[20~", Pc98Key::F9},
    {"\x1b[21~", Pc98Key::F10},
    {"\x1b[1;2P", Pc98Key::ShiftF1},
    {"\x1b[17;2~", Pc98Key::ShiftF6},
    {"\x1b[6~", Pc98Key::RollUp},
    {"\x1b[5~", Pc98Key::RollDown},
    {"\x1b[2~", Pc98Key::Ins},
    {"\x1b[3~", Pc98Key::Del},
    {"\x1b[A", Pc98Key::Up},
    {"\x1bOD", Pc98Key::Left},
    {"\x1b[C", Pc98Key::Right},
    {"\x1b[B", Pc98Key::Down},
    {"\x1b[H", Pc98Key::HomeClr},
    {"\x1b[F", Pc98Key::Help},
    {"\x1b[1;2H", Pc98Key::ShiftHomeClr},
    // The keypad with NumLock off in the kitty keyboard protocol.
    {"\x1b[57425u", Pc98Key::Ins},
    {"\x1b[57424u", Pc98Key::Help},
    {"\x1b[57417u", Pc98Key::Left},
    {"\x1b[57422u", Pc98Key::RollUp},
    // rxvt's keys with Shift ("$"), Ctrl ("^"), Ctrl+Shift ("@"), and its modified arrows.
    {"\x1b[7$", Pc98Key::ShiftHomeClr},
    {"\x1b[8$", Pc98Key::Help},
    {"\x1b[3$", Pc98Key::Del},
    {"\x1b[2$", Pc98Key::Ins},
    {"\x1b[7^", Pc98Key::HomeClr},
    {"\x1b[7@", Pc98Key::ShiftHomeClr},
    {"\x1b[11^", Pc98Key::F1},
    {"\x1b[a", Pc98Key::Up},
    {"\x1bOd", Pc98Key::Left},
};
const char32_t kCharacters[] = {'a', 'Z', '0', ' ', '~', '[', 'O', '\r', '\t', 0x3042, 0x6F22, 0xFF71, 0x3000, 0x25A1};

std::string Describe(const std::vector<KeyEvent>& events) {
  std::string s;
  for (const KeyEvent& e : events) {
    if (e.kind == KeyEvent::Kind::Byte) {
      s += static_cast<char>(e.byte);
    } else if (e.kind == KeyEvent::Kind::Key) {
      s += '\xff';
      s += static_cast<char>(static_cast<int>(e.key));
    }
  }
  return s;
}

void TokenMode(const uint8_t* data, size_t size) {
  std::string typed;     // terminal bytes
  std::string expected;  // what the decoder must give
  std::vector<size_t> mustFlushAfter;
  for (size_t i = 0; i + 1 < size; i += 2) {
    uint8_t kind = data[i] % 3;
    uint8_t which = data[i + 1];
    if (kind == 0) {
      const KeyToken& k = kKeys[which % std::size(kKeys)];
      typed += k.bytes;
      expected += '\xff';
      expected += static_cast<char>(static_cast<int>(k.key));
    } else if (kind == 1) {
      char32_t cp = kCharacters[which % std::size(kCharacters)];
      AppendUtf8(typed, cp);
      int code = Cp932FromUnicode(cp);
      if (code > 0xFF) expected += static_cast<char>(code >> 8);
      expected += static_cast<char>(code & 0xFF);
    } else {
      // A lone ESC key: the terminal sends ESC and nothing for a while.
      typed += '\x1b';
      expected += '\x1b';
      mustFlushAfter.push_back(typed.size());
    }
  }
  KeyDecoder d;
  std::vector<KeyEvent> events;
  size_t pos = 0;
  size_t flushIndex = 0;
  size_t seed = size;
  while (pos < typed.size()) {
    seed = seed * 1103515245 + 12345;
    size_t piece = 1 + (seed >> 16) % 7;
    size_t end = pos + piece;
    if (flushIndex < mustFlushAfter.size() && end >= mustFlushAfter[flushIndex]) end = mustFlushAfter[flushIndex];
    if (end > typed.size()) end = typed.size();
    FeedKeyDecoder(d, std::string_view(typed).substr(pos, end - pos), events);
    pos = end;
    if (flushIndex < mustFlushAfter.size() && pos == mustFlushAfter[flushIndex]) {
      FlushKeyDecoder(d, events);
      ++flushIndex;
    }
  }
  FlushKeyDecoder(d, events);
  if (Describe(events) != expected) std::abort();
}

// The typed characters, in order, are characters of the input, each from a
// place after the one before: a code from a UTF-8 character with that CP932
// code, an ASCII byte also from itself, BS from DEL or BS, ESC from an ESC
// (a lone one, or one that starts no known sequence) and TAB from a TAB or
// an ESC (SHIFT+TAB is ESC "[Z"), a keypad label also from an ESC. Nothing
// is invented, doubled or put out of order.
void CheckTypedComeFromInput(const std::string& input, const std::vector<KeyEvent>& events) {
  // Keys given by their codes (ESC "[" code "u", ESC "[27;" m ";" code "~",
  // the separators ";" or ":") send characters and control codes that need
  // not stand in the input.
  if (input.find('u') != std::string::npos || input.find("27;") != std::string::npos ||
      input.find("27:") != std::string::npos) {
    return;
  }
  // The keypad in application mode (ESC "O" and a letter) sends its labels.
  constexpr std::string_view kKeypadLabels("0123456789.\r*+-/=,");
  std::vector<int> typed;  // CP932 codes, one a character
  for (size_t k = 0; k < events.size(); ++k) {
    if (events[k].kind != KeyEvent::Kind::Byte) continue;
    int code = events[k].byte;
    if (IsLeadByte(events[k].byte)) {
      if (k + 1 >= events.size() || events[k + 1].kind != KeyEvent::Kind::Byte) std::abort();  // a lead alone
      code = code << 8 | events[++k].byte;
    }
    typed.push_back(code);
  }
  size_t at = 0;
  for (int code : typed) {
    bool found = false;
    while (at < input.size() && !found) {
      auto b = static_cast<uint8_t>(input[at]);
      char32_t cp = DecodeUtf8(input, at);
      if (cp == 0xFFFFFFFF) continue;
      if (code == 0x08) {
        found = b == 0x7F || b == 0x08;
      } else if (code == 0x09) {
        found = b == 0x09 || b == 0x1B;
      } else if (b == 0x1B && kKeypadLabels.find(static_cast<char>(code)) != std::string_view::npos) {
        found = true;
      } else {
        // An ASCII byte from itself, or from a character whose CP932 code it
        // is ("¥" is 5Ch).
        found = cp == static_cast<char32_t>(code) || (cp >= 0x80 && Cp932FromUnicode(cp) == code);
      }
    }
    if (!found) std::abort();
  }
}

void RawMode(const uint8_t* data, size_t size) {
  KeyDecoder d;
  std::vector<KeyEvent> events;
  std::string input(reinterpret_cast<const char*>(data), size);
  size_t pos = 0;
  while (pos < input.size()) {
    size_t piece = 1 + static_cast<uint8_t>(input[pos]) % 9;
    if (pos + piece > input.size()) piece = input.size() - pos;
    FeedKeyDecoder(d, std::string_view(input).substr(pos, piece), events);
    pos += piece;
    if (input[pos - 1] == 'F') FlushKeyDecoder(d, events);
  }
  FlushKeyDecoder(d, events);
  CheckTypedComeFromInput(input, events);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  if (data[0] & 1) {
    TokenMode(data + 1, size - 1);
  } else {
    RawMode(data + 1, size - 1);
  }
  return 0;
}

// The key decoder on random terminal input.
//
// The first byte chooses the mode. Token mode: the input is read as a list
// of things a user can type (characters and keys); their terminal bytes are
// fed in random pieces and the decoder must give back exactly what was
// typed. Raw mode: any bytes, fed in random pieces; the decoder must not
// crash, and every typed byte it gives must come from the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "charset.h"
#include "keydecoder.h"

namespace {

struct KeyToken {
  const char* bytes;
  Pc98Key key;
};
const KeyToken kKeys[] = {
    {"\x1bOP", Pc98Key::F1},      {"\x1b[12~", Pc98Key::F2},   {"\x1bOR", Pc98Key::F3},    {"\x1b[14~", Pc98Key::F4},
    {"\x1b[15~", Pc98Key::F5},    {"\x1b[17~", Pc98Key::F6},   {"\x1b[18~", Pc98Key::F7},  {"\x1b[19~", Pc98Key::F8},
    {"\x1b[20~", Pc98Key::F9},    {"\x1b[21~", Pc98Key::F10},  {"\x1b[1;2P", Pc98Key::ShiftF1},
    {"\x1b[17;2~", Pc98Key::ShiftF6}, {"\x1b[6~", Pc98Key::RollUp}, {"\x1b[5~", Pc98Key::RollDown},
    {"\x1b[2~", Pc98Key::Ins},    {"\x1b[3~", Pc98Key::Del},   {"\x1b[A", Pc98Key::Up},    {"\x1bOD", Pc98Key::Left},
    {"\x1b[C", Pc98Key::Right},   {"\x1b[B", Pc98Key::Down},   {"\x1b[H", Pc98Key::HomeClr}, {"\x1b[F", Pc98Key::Help},
    {"\x1b[1;2H", Pc98Key::ShiftHomeClr},
    // The keypad with NumLock off in the kitty keyboard protocol.
    {"\x1b[57425u", Pc98Key::Ins}, {"\x1b[57424u", Pc98Key::Help}, {"\x1b[57417u", Pc98Key::Left},
    {"\x1b[57422u", Pc98Key::RollUp},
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
  // Every typed byte comes from the input: ASCII bytes (and BS for DEL) as
  // they stand, two-byte and katakana codes from a character of the input.
  std::string textOfInput = SjisFromUtf8(input);
  // Keys given by their codes (ESC "[" code "u", ESC "[27;" m ";" code "~")
  // send characters and control codes that need not stand in the input.
  if (input.find('u') != std::string::npos || input.find("27;") != std::string::npos) return;
  for (const KeyEvent& e : events) {
    if (e.kind != KeyEvent::Kind::Byte) continue;
    bool found = e.byte == 0x08 ? (input.find('\x7f') != std::string::npos || input.find('\x08') != std::string::npos)
                                : textOfInput.find(static_cast<char>(e.byte)) != std::string::npos;
    // ESC (a lone ESC, or the start of a broken sequence) and TAB (SHIFT+TAB)
    // are the only bytes a key sequence gives.
    // The keypad in application mode (ESC "O" and a letter) sends its labels.
    if (!found && input.find("\x1bO") != std::string::npos &&
        std::string_view("0123456789.\r*+-/=,").find(static_cast<char>(e.byte)) != std::string_view::npos) {
      found = true;
    }
    if (!found && e.byte != 0x1b && e.byte != 0x09) std::abort();
  }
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

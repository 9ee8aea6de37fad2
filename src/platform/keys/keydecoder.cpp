#include "platform/keys/keydecoder.h"

#include "text/charset.h"

namespace {

void EmitByte(std::vector<KeyEvent>& out, uint8_t b) {
  KeyEvent e{KeyEvent::Kind::Byte};
  e.byte = b;
  out.push_back(e);
}

void EmitKey(std::vector<KeyEvent>& out, Pc98Key k) {
  KeyEvent e{KeyEvent::Kind::Key};
  e.key = k;
  out.push_back(e);
}

Pc98Key Shifted(Pc98Key k, bool shift) {
  if (!shift) return k;
  auto n = static_cast<int>(k);
  if (n <= static_cast<int>(Pc98Key::F10)) return static_cast<Pc98Key>(n + 10);
  if (k == Pc98Key::HomeClr) return Pc98Key::ShiftHomeClr;
  return k;
}

// Parameters of a CSI sequence: the first number and the modifier after ";".
void ParseParams(std::string_view params, int& first, int& modifier) {
  first = 0;
  modifier = 1;
  size_t i = 0;
  bool any = false;
  while (i < params.size() && params[i] >= '0' && params[i] <= '9') {
    first = first * 10 + (params[i] - '0');
    if (first > 100000) first = 100000;
    any = true;
    ++i;
  }
  if (!any) first = 0;
  if (i < params.size() && params[i] == ';') {
    ++i;
    int m = 0;
    bool anyMod = false;
    while (i < params.size() && params[i] >= '0' && params[i] <= '9') {
      m = m * 10 + (params[i] - '0');
      if (m > 1000) m = 1000;
      anyMod = true;
      ++i;
    }
    if (anyMod) modifier = m;
  }
}

bool ShiftOf(int modifier) { return modifier >= 2 && ((modifier - 1) & 1) != 0; }

// The keys that CSI and SS3 sequences share, by their final letter; false
// for a letter that is none of them.
bool EmitLetterKey(char final, bool shift, std::vector<KeyEvent>& out) {
  switch (final) {
    case 'A': EmitKey(out, Pc98Key::Up); return true;
    case 'B': EmitKey(out, Pc98Key::Down); return true;
    case 'C': EmitKey(out, Pc98Key::Right); return true;
    case 'D': EmitKey(out, Pc98Key::Left); return true;
    case 'H': EmitKey(out, Shifted(Pc98Key::HomeClr, shift)); return true;
    case 'F': EmitKey(out, Pc98Key::Help); return true;
    case 'P': EmitKey(out, Shifted(Pc98Key::F1, shift)); return true;
    case 'Q': EmitKey(out, Shifted(Pc98Key::F2, shift)); return true;
    case 'R': EmitKey(out, Shifted(Pc98Key::F3, shift)); return true;
    case 'S': EmitKey(out, Shifted(Pc98Key::F4, shift)); return true;
    default: return false;
  }
}

void EmitCharacter(char32_t cp, std::vector<KeyEvent>& out);

// A key given by its code (kitty's ESC "[" code ";" modifier "u", xterm's
// modifyOtherKeys): a character, or one of the keys that have codes of
// their own. Alt and the lock modifiers change nothing; Ctrl with a letter
// or one of @[\]^_ sends its control code, Shift a letter in upper case.
void EmitCodedKey(int code, int modifier, std::vector<KeyEvent>& out) {
  int mods = modifier >= 1 ? modifier - 1 : 0;
  bool shift = (mods & 1) != 0;
  bool ctrl = (mods & 4) != 0;
  switch (code) {
    case 27: EmitByte(out, 0x1B); return;
    case 13: EmitByte(out, 0x0D); return;
    case 9: EmitByte(out, 0x09); return;
    case 8:
    case 127: EmitByte(out, 0x08); return;
    default: break;
  }
  if (code >= 57399 && code <= 57408) {  // keypad 0-9 (NumLock on)
    EmitByte(out, static_cast<uint8_t>('0' + (code - 57399)));
    return;
  }
  if (code >= 57344 && code <= 63743) {
    // Keypad keys with NumLock off, and the other keys of the private range.
    static constexpr struct {
      int code;
      char byte;
      int key;  // a Pc98Key, or -1 for the byte
    } kKeypad[] = {
        {57409, '.', -1},
        {57410, '/', -1},
        {57411, '*', -1},
        {57412, '-', -1},
        {57413, '+', -1},
        {57414, '\r', -1},
        {57415, '=', -1},
        {57416, ',', -1},
        {57417, 0, static_cast<int>(Pc98Key::Left)},
        {57418, 0, static_cast<int>(Pc98Key::Right)},
        {57419, 0, static_cast<int>(Pc98Key::Up)},
        {57420, 0, static_cast<int>(Pc98Key::Down)},
        {57421, 0, static_cast<int>(Pc98Key::RollDown)},
        {57422, 0, static_cast<int>(Pc98Key::RollUp)},
        {57423, 0, static_cast<int>(Pc98Key::HomeClr)},
        {57424, 0, static_cast<int>(Pc98Key::Help)},
        {57425, 0, static_cast<int>(Pc98Key::Ins)},
        {57426, 0, static_cast<int>(Pc98Key::Del)},
    };
    for (const auto& k : kKeypad) {
      if (k.code != code) continue;
      if (k.key < 0) {
        EmitByte(out, static_cast<uint8_t>(k.byte));
      } else {
        EmitKey(out, Shifted(static_cast<Pc98Key>(k.key), shift));
      }
      return;
    }
    return;  // the keypad's middle key (Begin), media and modifier keys: nothing
  }
  if (code < 0x20 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return;
  if (ctrl) {
    if (code >= 'a' && code <= 'z') code -= 0x20;
    if (code >= '@' && code <= '_') {
      if (code != '@') EmitByte(out, static_cast<uint8_t>(code - '@'));  // ^@ is 0, no key
      return;
    }
    if (code == '?') {
      EmitByte(out, 0x08);
      return;
    }
  }
  if (shift && code >= 'a' && code <= 'z') code -= 0x20;
  EmitCharacter(static_cast<char32_t>(code), out);
}

// A complete CSI sequence: params are the bytes between "[" and the final byte.
void DecodeCsi(KeyDecoder& d, std::string_view params, char final, std::vector<KeyEvent>& out) {
  int first = 0;
  int modifier = 1;
  bool privateParams = !params.empty() && (params[0] < '0' || params[0] > ';');
  if (privateParams) {
    // An answer of the terminal; never a key.
    KeyEvent e{KeyEvent::Kind::Report};
    e.report.assign(params.data(), params.size());
    e.report += final;
    out.push_back(e);
    return;
  }
  ParseParams(params, first, modifier);
  bool shift = ShiftOf(modifier);
  switch (final) {
    case 'R':
      if (d.expectCursorReport) {
        KeyEvent e{KeyEvent::Kind::CursorReport};
        e.row = first;
        int col = 0;
        size_t semi = params.find(';');
        if (semi != std::string_view::npos) {
          for (size_t i = semi + 1; i < params.size() && params[i] >= '0' && params[i] <= '9'; ++i) {
            col = col * 10 + (params[i] - '0');
            if (col > 100000) col = 100000;
          }
        }
        e.column = col;
        d.expectCursorReport = false;
        out.push_back(e);
        return;
      }
      break;
    case 'Z': EmitByte(out, 0x09); return;  // Shift+TAB
    default: break;
  }
  // rxvt's modified arrows: Shift as ESC "[" and a lower-case letter.
  if (params.empty() && final >= 'a' && final <= 'd') {
    EmitLetterKey(static_cast<char>(final - 'a' + 'A'), false, out);
    return;
  }
  // rxvt's modified editing and function keys end with "$" (Shift), "^"
  // (Ctrl) or "@" (Ctrl+Shift) where the others end with "~".
  if (final == '$' || final == '^' || final == '@') {
    shift = final != '^';
    final = '~';
  }
  // Keys given by their code: only digits and separators in between.
  bool plainNumbers = params.find_first_not_of("0123456789;:") == std::string_view::npos;
  if (final == 'u') {
    if (plainNumbers) EmitCodedKey(first, modifier, out);
    return;
  }
  if (final != '~') {
    EmitLetterKey(final, shift, out);
    return;
  }
  if (first == 27) {
    // modifyOtherKeys: ESC "[27;" modifier ";" code "~".
    if (!plainNumbers) return;
    int code = 0;
    size_t second = params.find(';');
    size_t third = second == std::string_view::npos ? second : params.find(';', second + 1);
    if (third != std::string_view::npos) {
      for (size_t i = third + 1; i < params.size() && params[i] >= '0' && params[i] <= '9'; ++i) {
        code = code * 10 + (params[i] - '0');
        if (code > 0x10FFFF) code = 0x10FFFF + 1;
      }
    }
    EmitCodedKey(code, modifier, out);
    return;
  }
  switch (first) {
    case 1:
    case 7: EmitKey(out, Shifted(Pc98Key::HomeClr, shift)); return;
    case 2: EmitKey(out, Pc98Key::Ins); return;
    case 3: EmitKey(out, Pc98Key::Del); return;
    case 4:
    case 8: EmitKey(out, Pc98Key::Help); return;
    case 5: EmitKey(out, Pc98Key::RollDown); return;  // PageUp
    case 6: EmitKey(out, Pc98Key::RollUp); return;    // PageDown
    case 11:
    case 12:
    case 13:
    case 14:
    case 15: EmitKey(out, Shifted(static_cast<Pc98Key>(first - 11), shift)); return;
    case 17:
    case 18:
    case 19:
    case 20:
    case 21: EmitKey(out, Shifted(static_cast<Pc98Key>(first - 12), shift)); return;
    // rxvt sends SHIFT+F1-F10 as F11-F20.
    case 23: EmitKey(out, Pc98Key::ShiftF1); return;
    case 24: EmitKey(out, Pc98Key::ShiftF2); return;
    case 25: EmitKey(out, Pc98Key::ShiftF3); return;
    case 26: EmitKey(out, Pc98Key::ShiftF4); return;
    case 28: EmitKey(out, Pc98Key::ShiftF5); return;
    case 29: EmitKey(out, Pc98Key::ShiftF6); return;
    case 31: EmitKey(out, Pc98Key::ShiftF7); return;
    case 32: EmitKey(out, Pc98Key::ShiftF8); return;
    case 33: EmitKey(out, Pc98Key::ShiftF9); return;
    case 34: EmitKey(out, Pc98Key::ShiftF10); return;
    default: return;
  }
}

void DecodeSs3(std::string_view params, char final, std::vector<KeyEvent>& out) {
  int first = 0;
  int modifier = 1;
  ParseParams(params, first, modifier);
  // rxvt's Ctrl+arrows: ESC "O" and a lower-case letter.
  if (params.empty() && final >= 'a' && final <= 'd') {
    EmitLetterKey(static_cast<char>(final - 'a' + 'A'), false, out);
    return;
  }
  // "ESC O 2 P": some terminals put the modifier straight after the O.
  if (first > 1 && params.find(';') == std::string_view::npos) modifier = first;
  if (EmitLetterKey(final, ShiftOf(modifier), out)) return;
  // The keypad in application mode sends its labels' characters.
  static constexpr std::string_view kKeypadFinals = "pqrstuvwxynMjkmoXl";
  static constexpr std::string_view kKeypadBytes = "0123456789.\r*+-/=,";
  size_t k = kKeypadFinals.find(final);
  if (k != std::string_view::npos) EmitByte(out, static_cast<uint8_t>(kKeypadBytes[k]));
}

// One typed character (already complete) as Shift-JIS bytes.
void EmitCharacter(char32_t cp, std::vector<KeyEvent>& out) {
  if (cp == 0x7F) {
    EmitByte(out, 0x08);  // the Backspace key is the PC-98 BS
    return;
  }
  if (cp < 0x80) {
    EmitByte(out, static_cast<uint8_t>(cp));
    return;
  }
  int code = Cp932FromUnicode(cp);
  if (code < 0) return;  // no Shift-JIS form
  if (code > 0xFF) EmitByte(out, static_cast<uint8_t>(static_cast<unsigned>(code) >> 8));
  EmitByte(out, static_cast<uint8_t>(code & 0xFF));
}

int Utf8Length(uint8_t b) {
  if (b < 0x80) return 1;
  if ((b & 0xE0) == 0xC0) return 2;
  if ((b & 0xF0) == 0xE0) return 3;
  if ((b & 0xF8) == 0xF0) return 4;
  return 0;
}

enum class Step { Done, NeedMore };

// Decodes the sequence at the start of s. Sets used to the bytes consumed.
Step DecodeOne(KeyDecoder& d, std::string_view s, size_t& used, std::vector<KeyEvent>& out, bool final) {
  auto b = static_cast<uint8_t>(s[0]);
  if (b != 0x1B) {
    int n = Utf8Length(b);
    if (n == 0) {
      used = 1;  // not text: a stray continuation byte or an invalid lead
      return Step::Done;
    }
    if (static_cast<size_t>(n) > s.size()) {
      // Unfinished character: wait unless every byte so far fits.
      for (size_t i = 1; i < s.size(); ++i) {
        if ((static_cast<uint8_t>(s[i]) & 0xC0) != 0x80) {
          used = 1;
          return Step::Done;
        }
      }
      if (final) {
        used = s.size();
        return Step::Done;
      }
      return Step::NeedMore;
    }
    size_t i = 0;
    char32_t cp = DecodeUtf8(s.substr(0, static_cast<size_t>(n)), i);
    if (cp == 0xFFFFFFFF) {
      used = 1;
      return Step::Done;
    }
    used = i;
    EmitCharacter(cp, out);
    return Step::Done;
  }
  // ESC
  if (s.size() == 1) {
    if (final) {
      // Where the ESC key is a sequence of its own, a lone ESC byte that
      // nothing followed is still taken as the key.
      EmitByte(out, 0x1B);
      used = 1;
      return Step::Done;
    }
    return Step::NeedMore;
  }
  auto b1 = static_cast<uint8_t>(s[1]);
  if (b1 == '[' || b1 == 'O') {
    size_t i = 2;
    // The Linux console sends F1-F5 as ESC "[[" and a letter.
    if (b1 == '[' && i < s.size() && s[i] == '[') {
      if (i + 1 >= s.size()) {
        if (!final) return Step::NeedMore;
      } else {
        char f = s[i + 1];
        if (f >= 'A' && f <= 'E') {
          EmitKey(out, static_cast<Pc98Key>(f - 'A'));
          used = i + 2;
          return Step::Done;
        }
      }
      EmitByte(out, 0x1B);
      used = 1;
      return Step::Done;
    }
    while (i < s.size()) {
      auto c = static_cast<uint8_t>(s[i]);
      // "$" after plain numbers ends one of rxvt's Shift keys ("ESC [ 7 $");
      // elsewhere it is an intermediate byte (the terminal's answers "$y").
      bool rxvtShift = c == '$' && b1 == '[' && i > 2 &&
                       s.substr(2, i - 2).find_first_not_of("0123456789;") == std::string_view::npos;
      if (c >= 0x20 && c <= 0x3F && !rxvtShift) {
        ++i;
        if (i - 2 > 32) break;  // far too long for a key: not a sequence
        continue;
      }
      if ((c >= 0x40 && c <= 0x7E) || rxvtShift) {
        std::string_view params = s.substr(2, i - 2);
        if (b1 == '[') {
          DecodeCsi(d, params, static_cast<char>(c), out);
        } else {
          DecodeSs3(params, static_cast<char>(c), out);
        }
        used = i + 1;
        return Step::Done;
      }
      break;  // a byte that cannot be part of the sequence
    }
    if (i >= s.size() && !final) return Step::NeedMore;
    if (s.size() == 2) {
      // ESC "[" or ESC "O" and nothing after it for a long while: Alt+[, Alt+O.
      used = 1;
      return Step::Done;
    }
    if (i >= s.size()) {
      // A sequence with parameters that never ended (a key the decoder does
      // not know, or its rest lost): dropped whole, never the ESC key.
      used = s.size();
      return Step::Done;
    }
    if (i > 2 && s[i] == 0x1B) {
      // The same, cut off by the next key's ESC: dropped, and the next key
      // decoded as it comes.
      used = i;
      return Step::Done;
    }
    // Not a sequence after all: the ESC key, and the bytes after it as text.
    EmitByte(out, 0x1B);
    used = 1;
    return Step::Done;
  }
  if (b1 >= 0x20 && b1 != 0x7F) {
    // Alt and a character: the character alone.
    used = 1;
    return Step::Done;
  }
  if (b1 == 0x7F) {
    // Alt+Backspace: BS.
    used = 1;
    return Step::Done;
  }
  // ESC followed by a control byte: the ESC key, then that byte as typed.
  EmitByte(out, 0x1B);
  used = 1;
  return Step::Done;
}

void Decode(KeyDecoder& d, std::vector<KeyEvent>& out, bool final) {
  std::string_view s = d.pending;
  size_t pos = 0;
  while (pos < s.size()) {
    size_t used = 0;
    if (DecodeOne(d, s.substr(pos), used, out, final) == Step::NeedMore) break;
    pos += used;
  }
  d.pending.erase(0, pos);
}

}  // namespace

void FeedKeyDecoder(KeyDecoder& decoder, std::string_view bytes, std::vector<KeyEvent>& out) {
  decoder.pending.append(bytes.data(), bytes.size());
  Decode(decoder, out, false);
}

void FlushKeyDecoder(KeyDecoder& decoder, std::vector<KeyEvent>& out) { Decode(decoder, out, true); }

int64_t KeyDecoderTimeoutMicros(const KeyDecoder& decoder) {
  if (decoder.pending == "\x1b" && !decoder.escapeIsSequence) return kEscapeTimeoutMicros;
  return kSequenceTimeoutMicros;
}

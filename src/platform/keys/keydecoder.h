// Turns the bytes that a terminal sends into PC-98 keys and typed bytes.
//
// Key sequences (xterm, VTE, rxvt, the Linux console, tmux and screen) become
// PC-98 keys; typed text arrives as UTF-8 and becomes Shift-JIS bytes (ASCII
// as it is, a two-byte character as its two bytes, half-width katakana as one
// byte; a character without a Shift-JIS form is dropped). A lone ESC is told
// from the start of a sequence by a short timeout, or, where the terminal
// speaks it, by the kitty keyboard protocol (the ESC key arrives as a
// sequence of its own; so do the keypad keys). Keys with modifiers in the
// forms of that protocol and of xterm's modifyOtherKeys become the bytes
// the key sends without them (Ctrl+letter its control code). Alt+key (ESC
// and a character, or a sequence with the Alt modifier) sends the key as if
// Alt were not held: it is never the ESC key.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum class Pc98Key : uint8_t {
  F1,
  F2,
  F3,
  F4,
  F5,
  F6,
  F7,
  F8,
  F9,
  F10,
  ShiftF1,
  ShiftF2,
  ShiftF3,
  ShiftF4,
  ShiftF5,
  ShiftF6,
  ShiftF7,
  ShiftF8,
  ShiftF9,
  ShiftF10,
  RollUp,
  RollDown,
  Ins,
  Del,
  Up,
  Left,
  Right,
  Down,
  HomeClr,
  Help,
  ShiftHomeClr,
};
constexpr int kPc98KeyCount = 31;

struct KeyEvent {
  enum class Kind : uint8_t { Byte, Key, CursorReport, Report } kind;
  uint8_t byte = 0;           // Kind::Byte: one byte of typed text (Shift-JIS)
  Pc98Key key = Pc98Key::F1;  // Kind::Key
  int row = 0, column = 0;    // Kind::CursorReport (answer to ESC "[6n")
  std::string report = {};    // Kind::Report: the terminal's answer to a question,
                              // the bytes after ESC "[" of a private CSI ("?1;2c")
};

struct KeyDecoder {
  std::string pending;  // bytes of an unfinished sequence or character
  bool expectCursorReport = false;
  bool escapeIsSequence = false;  // the terminal sends the ESC key as a sequence
};

// How long what is pending may wait for the rest of its bytes before it is
// taken as it stands: short for a lone ESC that may be the ESC key, long for
// the rest of a sequence (which may come in another read).
constexpr int64_t kEscapeTimeoutMicros = 25000;
constexpr int64_t kSequenceTimeoutMicros = 400000;
int64_t KeyDecoderTimeoutMicros(const KeyDecoder& decoder);

// Decodes as much of decoder.pending + bytes as is complete; an unfinished
// escape sequence or UTF-8 character stays pending.
void FeedKeyDecoder(KeyDecoder& decoder, std::string_view bytes, std::vector<KeyEvent>& out);
// The timeout has passed: what is pending is taken as it stands (a lone ESC
// becomes the ESC key; an unfinished sequence becomes ESC and the bytes
// after it as text).
void FlushKeyDecoder(KeyDecoder& decoder, std::vector<KeyEvent>& out);
inline bool KeyDecoderWaiting(const KeyDecoder& decoder) { return !decoder.pending.empty(); }

// The PC-98 keyboard: a buffer of key bytes, the function-key table of the
// emulated operating system, and the two ways the program reads keys.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/keys/keydecoder.h"

// The 386-byte table of the PC-98 function-key service: F1-F10 and
// SHIFT+F1-F10 in 16-byte entries, then 11 six-byte entries for ROLL UP,
// ROLL DOWN, INS, DEL, the four arrows, HOME/CLR, HELP and SHIFT+HOME/CLR.
// A function-key entry that begins with FEh carries a four-byte label for
// the function-key line ahead of the bytes the key sends.
constexpr size_t kFunctionKeyTableSize = 386;
using FunctionKeyTable = std::array<uint8_t, kFunctionKeyTableSize>;

// The table the operating system holds before any program changes it.
const FunctionKeyTable& Pc98DefaultKeyTable();
// The function-key service (INT DCh, CL = 0Ch reads, CL = 0Dh writes).
void ReadFunctionKeyTable(FunctionKeyTable& out);
void WriteFunctionKeyTable(const FunctionKeyTable& table);
// The bytes a PC-98 key sends under the installed table.
std::string_view BytesOfKey(Pc98Key key);

// Waits for a key and returns its byte (the screen is drawn first; waiting
// uses no processor time).
uint8_t GetKey();

// Returns a waiting key's byte, or 0; never waits. The terminal itself is
// looked at only every few thousand calls or after the program slept, so a
// call costs next to nothing.
namespace keyboard_detail {
extern int keysWaiting;
extern int pollCountdown;
}  // namespace keyboard_detail
uint8_t PollKeyFromInput();
inline uint8_t PollKey() {
  if (keyboard_detail::keysWaiting == 0 && --keyboard_detail::pollCountdown > 0) return 0;
  return PollKeyFromInput();
}
// For long work that ESC gives up (a load): looks at the terminal, and takes
// an ESC waiting among the keys if there is one; the other keys stay for
// the program, in their order. Meant to be called rarely (it always looks).
bool TakeEscapeKey();
// The next PollKey looks at the terminal (called after every sleep).
inline void PollKeySoon() { keyboard_detail::pollCountdown = 1; }
// Whether the next PollKey looks at the keys (and with them the screen may
// be drawn or read): the poll that does more than count down.
inline bool PollKeyLooks() { return keyboard_detail::keysWaiting != 0 || keyboard_detail::pollCountdown <= 1; }
// n polls at once where none of them would look (each would only count
// down and give 0); false, and nothing done, otherwise.
inline bool SkipQuietPolls(int n) {
  if (keyboard_detail::keysWaiting != 0 || keyboard_detail::pollCountdown <= n) return false;
  keyboard_detail::pollCountdown -= n;
  return true;
}
// Whether a look at the keyboard has to be made now: a key is waiting, or a
// test's poll hook wants to see every look.
bool KeyLookDue();
// Sleeps until a key is waiting or the monotonic clock reaches the deadline,
// using no processor time: true when it ended before the deadline (a key,
// or the terminal was resized or continued and wants a look). Typed input
// goes into the key buffer as it arrives; a lone ESC after its timeout.
bool WaitForKeyUntil(int64_t deadlineMicros);

// Waits without using the processor until a key is waiting, and leaves it
// there for PollKey; the screen is drawn first, and again whenever the
// terminal asks. Without a terminal it returns at once (tests give their
// keys from hooks); every call counts as one wait (KeyPressWaits).
void WaitForKeyPress();
uint64_t KeyPressWaits();

// Waits without using the processor until the terminal is large enough to
// show the screen again (the game's passes stop meanwhile). Returns at once
// when it is.
void WaitUntilScreenFits();

// Echoed line input until Return, as the console's own line input does it;
// the line is returned in Shift-JIS.
std::string ReadConsoleLine();

// Input from the terminal (platform start connects the terminal's input to
// these) and from tests.
void FeedTerminalInput(std::string_view bytes);  // raw bytes through the key decoder
void FlushTerminalInput();                       // the ESC timeout has passed
bool TerminalInputPending();                     // the decoder waits for more bytes
// The terminal layer's cursor probe: the next cursor position report is kept
// instead of being read as a key.
void ExpectCursorReport();
bool TakeCursorReport(int& row, int& column);
// The terminal's other answers (private CSI sequences such as "?1;2c"), in
// the order they came; they never reach the program as keys.
bool TakeTerminalReport(std::string& report);
// The terminal sends the ESC key as a sequence of its own (kitty keyboard
// protocol), so a lone ESC byte is the start of a sequence.
void SetEscapeKeyIsSequence(bool on);
void PushKeyBytes(std::string_view bytes);  // bytes as typed keys
void PushPc98Key(Pc98Key key);              // a PC-98 key through the installed table
// Whether the byte that GetKey or PollKey returned last was sent by the
// given PC-98 key (and not typed, or sent by another key with the same
// code): the viewer tells End (the HELP key) from the left arrow so.
bool LastKeyCameFrom(Pc98Key key);
void ClearKeyboard();  // empty buffer, default table, no hooks

// Headless tests: called when GetKey finds no key; it should push keys and
// return true, or return false to end the test run (the program then stops
// with a message). Called on every PollKey too when a poll hook is set.
void SetIdleKeySource(std::function<bool()> source);
// The poll hook sees every look at the keyboard; with everyLook false it
// sees only the looks that are made, and the game may sleep through passes
// that would look and find nothing (benchmarks of the real pace).
void SetPollHook(std::function<void()> hook, bool everyLook = true);

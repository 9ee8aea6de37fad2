#include <gtest/gtest.h>

#include <string>

#include "headless.h"
#include "platform/keys/keyboard.h"
#include "platform/keys/keydecoder.h"
#include "ui/keys.h"

using namespace std::string_literals;

namespace {

// What the decoder makes of the bytes, with keys written as <name>.
std::string Decode(const std::vector<std::string>& reads, bool timeout = true) {
  KeyDecoder d;
  std::vector<KeyEvent> events;
  for (const std::string& r : reads) FeedKeyDecoder(d, r, events);
  if (timeout) FlushKeyDecoder(d, events);
  static const char* kNames[] = {"F1",   "F2",   "F3",    "F4",    "F5",     "F6",       "F7",    "F8",
                                 "F9",   "F10",  "S-F1",  "S-F2",  "S-F3",   "S-F4",     "S-F5",  "S-F6",
                                 "S-F7", "S-F8", "S-F9",  "S-F10", "RollUp", "RollDown", "Ins",   "Del",
                                 "Up",   "Left", "Right", "Down",  "Home",   "Help",     "S-Home"};
  std::string out;
  for (const KeyEvent& e : events) {
    if (e.kind == KeyEvent::Kind::Byte) {
      out += static_cast<char>(e.byte);
    } else if (e.kind == KeyEvent::Kind::Key) {
      out += "<" + std::string(kNames[static_cast<int>(e.key)]) + ">";
    } else if (e.kind == KeyEvent::Kind::Report) {
      out += "<answer " + e.report + ">";
    } else {
      out += "<report " + std::to_string(e.row) + "," + std::to_string(e.column) + ">";
    }
  }
  return out;
}

TEST(KeyDecoder, TerminalSequencesBecomePc98Keys) {
  struct Case {
    std::string bytes;
    std::string keys;
  };
  const Case cases[] = {
      {"\x1bOP", "<F1>"},
      {"\x1b[11~", "<F1>"},
      {"\x1b[[A", "<F1>"},
      {"\x1bOS", "<F4>"},
      {"\x1b[15~", "<F5>"},
      {"\x1b[17~", "<F6>"},
      {"\x1b[21~", "<F10>"},
      {"\x1b[1;2P", "<S-F1>"},
      {"\x1bO2Q", "<S-F2>"},
      {"\x1b[15;2~", "<S-F5>"},
      {"\x1b[23~", "<S-F1>"},
      {"\x1b[34~", "<S-F10>"},
      {"\x1b[6~", "<RollUp>"},
      {"\x1b[5~", "<RollDown>"},
      {"\x1b[2~", "<Ins>"},
      {"\x1b[3~", "<Del>"},
      {"\x1b[A", "<Up>"},
      {"\x1bOB", "<Down>"},
      {"\x1b[1;5C", "<Right>"},
      {"\x1b[D", "<Left>"},
      {"\x1b[H", "<Home>"},
      {"\x1b[1~", "<Home>"},
      {"\x1b[7~", "<Home>"},
      {"\x1bOH", "<Home>"},
      {"\x1b[1;2H", "<S-Home>"},
      {"\x1b[F", "<Help>"},
      {"\x1b[4~", "<Help>"},
      {"\x1b[1;2R", "<S-F3>"},
      // rxvt: "$" Shift, "^" Ctrl, "@" Ctrl+Shift; arrows with Shift and Ctrl.
      {"\x1b[7$", "<S-Home>"},
      {"\x1b[8$", "<Help>"},
      {"\x1b[3$", "<Del>"},
      {"\x1b[2$", "<Ins>"},
      {"\x1b[5$", "<RollDown>"},
      {"\x1b[6$", "<RollUp>"},
      {"\x1b[7^", "<Home>"},
      {"\x1b[7@", "<S-Home>"},
      {"\x1b[8^", "<Help>"},
      {"\x1b[3^", "<Del>"},
      {"\x1b[11^", "<F1>"},
      {"\x1b[23@", "<S-F1>"},
      {"\x1b[23$", "<S-F1>"},
      {"\x1b[15$", "<S-F5>"},
      {"\x1b[a", "<Up>"},
      {"\x1b[b", "<Down>"},
      {"\x1b[c", "<Right>"},
      {"\x1b[d", "<Left>"},
      {"\x1bOa", "<Up>"},
      {"\x1bOb", "<Down>"},
      {"\x1bOc", "<Right>"},
      {"\x1bOd", "<Left>"},
  };
  for (const Case& c : cases) EXPECT_EQ(Decode({c.bytes}), c.keys) << c.bytes.substr(1);
}

TEST(KeyDecoder, TypedText) {
  EXPECT_EQ(Decode({"aZ\r\t"}), "aZ\r\t");
  EXPECT_EQ(Decode({"\x7f"}), "\x08");  // the Backspace key is the PC-98 BS
  EXPECT_EQ(Decode({"あ"}), "\x82\xa0"s);
  EXPECT_EQ(Decode({"ｱ"}), "\xb1"s);                     // half-width katakana: one byte
  EXPECT_EQ(Decode({"x😀y"}), "xy");                      // no Shift-JIS form: dropped
  EXPECT_EQ(Decode({"\xe3\x81", "\x82"}), "\x82\xa0"s);  // split between reads
  EXPECT_EQ(Decode({"\x80\xffq"}), "q");                 // not UTF-8
  EXPECT_EQ(Decode({"\x03\x11"s}), "\x03\x11"s);
}

TEST(KeyDecoder, EscapeAloneAndEscapeThenText) {
  EXPECT_EQ(Decode({"\x1b"}, false), "");  // waits for the timeout
  EXPECT_EQ(Decode({"\x1b"}), "\x1b");
  EXPECT_EQ(Decode({"\x1b\r"}), "\x1b\r");
  EXPECT_EQ(Decode({"\x1b\x1b[A"}), "\x1b<Up>");
  // A sequence with parameters unfinished at the timeout is dropped, never
  // the ESC key (which would start the game from the menu).
  EXPECT_EQ(Decode({"\x1b[1"}), "");
  EXPECT_EQ(Decode({"\x1b[7", "$"}), "<S-Home>");
  EXPECT_EQ(Decode({"\x1b[15;2"}), "");
  EXPECT_EQ(Decode({"\x1bO2"}), "");
  EXPECT_EQ(Decode({"\x1b[1"}, false), "");          // still waiting
  EXPECT_EQ(Decode({"\x1b[1;", "x"}), "");           // ends at a final byte: no key, no text
  EXPECT_EQ(Decode({"\x1b[1;", "\x1b[A"}), "<Up>");  // cut off by the next key: that key alone
  EXPECT_EQ(Decode({"\x1b[7", "\x1b"}), "\x1b");     // ... also when it is the ESC key
  EXPECT_EQ(Decode({"\x1b[", "A"}), "<Up>");         // split between reads
  EXPECT_EQ(Decode({"\x1b[1;2", "P"}), "<S-F1>");
}

// Alt and a key sends the key as if Alt were not held; it is never ESC.
TEST(KeyDecoder, AltAndAKeyIsTheKeyAlone) {
  struct Case {
    std::vector<std::string> reads;
    std::string keys;
  } cases[] = {
      {{"\x1bx"}, "x"},
      {{"\x1bQ"}, "Q"},
      {{"\x1b"
        "5"},
       "5"},
      {{"\x1b\x1b"
        "x"},
       "\x1b"
       "x"},                   // ESC, then Alt+x
      {{"\x1b\x7f"}, "\x08"},  // Alt+Backspace
      {{"\x1b\xe3\x81\x82"}, "\x82\xa0"s},
      {{"\x1b["}, "["},
      {{"\x1bO"}, "O"},  // Alt+[ and Alt+O at the timeout
      {{"\x1b[120;3u"}, "x"},
      {{"\x1b[27;3;120~"}, "x"},  // kitty and modifyOtherKeys forms
  };
  for (const Case& c : cases) EXPECT_EQ(Decode(c.reads), c.keys) << c.reads[0];
}

// The kitty keyboard protocol (disambiguate) and xterm's modifyOtherKeys.
TEST(KeyDecoder, KeysWithCodes) {
  struct Case {
    std::string bytes;
    std::string keys;
  } cases[] = {
      {"\x1b[27u", "\x1b"},         {"\x1b[13u", "\r"},        {"\x1b[9;2u", "\t"},     {"\x1b[127u", "\x08"},
      {"\x1b[99;5u", "\x03"},       {"\x1b[113;5u", "\x11"},   {"\x1b[91;5u", "\x1b"},  {"\x1b[97;2u", "A"},
      {"\x1b[12354u", "\x82\xa0"s}, {"\x1b[27;5;99~", "\x03"}, {"\x1b[27;2;13~", "\r"}, {"\x1b[64;5u", ""},
      {"\x1b[99;133u", "\x03"},  // with NumLock and Ctrl
      {"\x1b[57441u", ""},       // a modifier key alone
      {"\x1b[1;5P", "<F1>"},        {"\x1b[13~", "<F3>"},      {"\x1b[1;2A", "<Up>"},
  };
  for (const Case& c : cases) EXPECT_EQ(Decode({c.bytes}), c.keys) << c.bytes;
}

// Keypad keys send what their labels say: with NumLock off the editing
// keys, and the middle key (KP5) nothing.
TEST(KeyDecoder, KeypadKeys) {
  struct Case {
    const char* terminal;
    std::string bytes;
    std::string keys;
  } cases[] = {
      {"xterm KP0", "\x1b[2~", "<Ins>"},
      {"xterm KP1", "\x1b[F", "<Help>"},
      {"xterm KP5", "\x1b[E", ""},
      {"xterm KP7", "\x1b[H", "<Home>"},
      {"xterm KP.", "\x1b[3~", "<Del>"},
      {"xterm KP3", "\x1b[6~", "<RollUp>"},
      {"xterm S-KP5", "\x1b[1;2E", ""},
      {"xterm app KP5", "\x1bOE", ""},
      {"rxvt KP1", "\x1b[8~", "<Help>"},
      {"rxvt KP7", "\x1b[7~", "<Home>"},
      {"console KP5", "\x1b[G", ""},
      {"console KP1", "\x1b[4~", "<Help>"},
      {"kitty KP0", "\x1b[57425u", "<Ins>"},
      {"kitty KP1", "\x1b[57424u", "<Help>"},
      {"kitty KP5", "\x1b[57427u", ""},
      {"kitty KP2", "\x1b[57420u", "<Down>"},
      {"kitty KP9", "\x1b[57421u", "<RollDown>"},
      {"kitty KP7", "\x1b[57423u", "<Home>"},
      {"kitty KP. ", "\x1b[57426u", "<Del>"},
      {"kitty KP4", "\x1b[57417u", "<Left>"},
      {"kitty NumLock on KP5", "\x1b[57404;129u", "5"},
      {"kitty KP Enter", "\x1b[57414u", "\r"},
      {"application keypad 0", "\x1bOp", "0"},
      {"application keypad 5", "\x1bOu", "5"},
      {"application keypad Enter", "\x1bOM", "\r"},
      {"application keypad -", "\x1bOm", "-"},
  };
  for (const Case& c : cases) EXPECT_EQ(Decode({c.bytes}), c.keys) << c.terminal;
}

// A sequence cut between two reads waits for its rest much longer than a
// lone ESC does; where the ESC key is a sequence, a lone ESC waits as long.
TEST(KeyDecoder, HowLongPendingBytesWait) {
  KeyDecoder d;
  std::vector<KeyEvent> events;
  FeedKeyDecoder(d, "\x1b", events);
  EXPECT_EQ(KeyDecoderTimeoutMicros(d), kEscapeTimeoutMicros);
  FeedKeyDecoder(d, "[1", events);
  EXPECT_EQ(KeyDecoderTimeoutMicros(d), kSequenceTimeoutMicros);
  EXPECT_GE(kSequenceTimeoutMicros, 100000);
  FeedKeyDecoder(d, "3~", events);
  EXPECT_TRUE(events.size() == 1 && events[0].kind == KeyEvent::Kind::Key && events[0].key == Pc98Key::F3);
  KeyDecoder kitty;
  kitty.escapeIsSequence = true;
  FeedKeyDecoder(kitty, "\x1b", events);
  EXPECT_EQ(KeyDecoderTimeoutMicros(kitty), kSequenceTimeoutMicros);
}

TEST(KeyDecoder, TerminalAnswersAreNotKeys) {
  EXPECT_EQ(Decode({"\x1b[?1;2c\x1b[?25;2$y\x1b[?0u\x1b[>4;1m"}),
            "<answer ?1;2c><answer ?25;2$y><answer ?0u><answer >4;1m>");
}

TEST(KeyDecoder, SequencesThatAreNotKeysLoseNoText) {
  EXPECT_EQ(Decode({"\x1b[200~hi\x1b[201~"}), "hi");  // bracketed paste markers
  EXPECT_EQ(Decode({"\x1b[?1;2c"
                    "a"}),
            "<answer ?1;2c>a");  // a device attribute report
  EXPECT_EQ(Decode({"\x1b[99~b"}), "b");
  EXPECT_EQ(Decode({"\x1b[1\x01z"}), "\x1b[1\x01z");  // broken off: nothing is lost
}

TEST(KeyDecoder, CursorReportOnlyWhenAskedFor) {
  KeyDecoder d;
  d.expectCursorReport = true;
  std::vector<KeyEvent> events;
  FeedKeyDecoder(d, "q\x1b[1;3R\x1b[1;3R", events);
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[1].kind, KeyEvent::Kind::CursorReport);
  EXPECT_EQ(events[1].column, 3);
  EXPECT_EQ(events[2].kind, KeyEvent::Kind::Key);  // the next one is SHIFT+F3 again
}

class FunctionKeyTableTest : public ::testing::Test {
 protected:
  HeadlessTest headless;
};

TEST_F(FunctionKeyTableTest, ThePc98DefaultTable) {
  EXPECT_EQ(BytesOfKey(Pc98Key::F1), "\x1bS");
  EXPECT_EQ(BytesOfKey(Pc98Key::F10), "\x1bZ");
  EXPECT_EQ(BytesOfKey(Pc98Key::ShiftF1), "dir a:\r");
  EXPECT_EQ(BytesOfKey(Pc98Key::ShiftF10), "time");
  EXPECT_EQ(BytesOfKey(Pc98Key::RollUp), "");
  EXPECT_EQ(BytesOfKey(Pc98Key::Ins), "\x1bP");
  EXPECT_EQ(BytesOfKey(Pc98Key::HomeClr), "CLS\r");
  EXPECT_EQ(BytesOfKey(Pc98Key::ShiftHomeClr), "\x1e");
  const FunctionKeyTable& t = Pc98DefaultKeyTable();
  EXPECT_EQ(t[0], 0xFE);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&t[1]), 4), "C1  ");
}

TEST_F(FunctionKeyTableTest, TheProgramsTableAndBack) {
  SaveFunctionKeys();
  SetFunctionKeys(AppKeyTable);
  struct Case {
    Pc98Key key;
    std::string bytes;
  };
  const Case cases[] = {
      {Pc98Key::F1, "\x12"},       {Pc98Key::F2, "\x03"},           {Pc98Key::F3, "\x06"},   {Pc98Key::F4, "\x18"},
      {Pc98Key::F5, "\x0e"},       {Pc98Key::F6, "\x0e"},           {Pc98Key::F7, "\x04"},   {Pc98Key::F8, "\x07"},
      {Pc98Key::F9, "\x10"},       {Pc98Key::F10, "\x11"},          {Pc98Key::ShiftF3, ""},  {Pc98Key::RollUp, "\x03"},
      {Pc98Key::RollDown, "\x12"}, {Pc98Key::Ins, "\x0a"},          {Pc98Key::Del, "\x0b"},  {Pc98Key::Up, "\x0b"},
      {Pc98Key::Left, "\x08"},     {Pc98Key::Right, "\x0c"},        {Pc98Key::Down, "\x0a"}, {Pc98Key::HomeClr, "\x14"},
      {Pc98Key::Help, "\x08"},     {Pc98Key::ShiftHomeClr, "\x1e"},
  };
  for (const Case& c : cases) EXPECT_EQ(BytesOfKey(c.key), c.bytes) << static_cast<int>(c.key);
  // SHIFT and a function key sends nothing at all in the program.
  for (int k = static_cast<int>(Pc98Key::ShiftF1); k <= static_cast<int>(Pc98Key::ShiftF10); ++k) {
    EXPECT_EQ(BytesOfKey(static_cast<Pc98Key>(k)), "") << "SHIFT+F" << k - static_cast<int>(Pc98Key::ShiftF1) + 1;
  }
  // Terminal input goes through the installed table.
  FeedTerminalInput("\x1b[15~\x1b[17~");
  EXPECT_EQ(GetKey(), 0x0e);
  EXPECT_EQ(GetKey(), 0x0e);
  RestoreFunctionKeys();
  EXPECT_EQ(BytesOfKey(Pc98Key::F1), "\x1bS");
  EXPECT_EQ(BytesOfKey(Pc98Key::HomeClr), "CLS\r");
}

TEST_F(FunctionKeyTableTest, TheKeyThatSentAByteIsKnown) {
  SetFunctionKeys(AppKeyTable);
  // End (xterm, the Linux console, keypad 1 in kitty), the left arrow and a
  // typed ^H all send 08h; only End is the HELP key.
  struct Case {
    std::string terminal;
    bool help;
  };
  const Case cases[] = {{"\x1b[F", true}, {"\x1b[4~", true}, {"\x1b[57424u", true}, {"\x1b[D", false}, {"\x08", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.terminal));
    FeedTerminalInput(c.terminal);
    FlushTerminalInput();
    EXPECT_EQ(GetKey(), 0x08);
    EXPECT_EQ(LastKeyCameFrom(Pc98Key::Help), c.help);
    EXPECT_EQ(LastKeyCameFrom(Pc98Key::Left), c.terminal == "\x1b[D");
  }
  // Each byte keeps its own key, through PollKey too.
  FeedTerminalInput("\x1b[Fa\x1b[D");
  EXPECT_EQ(PollKey(), 0x08);
  EXPECT_TRUE(LastKeyCameFrom(Pc98Key::Help));
  EXPECT_EQ(PollKey(), 'a');
  EXPECT_FALSE(LastKeyCameFrom(Pc98Key::Help));
  EXPECT_EQ(GetKey(), 0x08);
  EXPECT_TRUE(LastKeyCameFrom(Pc98Key::Left));
  RestoreFunctionKeys();
}

TEST_F(FunctionKeyTableTest, PollKeyUntilZeroEmptiesTheBuffer) {
  PushKeyBytes("abc");
  EXPECT_EQ(PollKey(), 'a');
  while (PollKey() != 0) {
  }
  EXPECT_EQ(keyboard_detail::keysWaiting, 0);
  EXPECT_EQ(PollKey(), 0);
}

// ESC that gives up a load is taken from among the typed keys; the keys
// around it stay, in order, and without an ESC nothing is taken.
TEST_F(FunctionKeyTableTest, TakeEscapeKeyLeavesTheOtherKeys) {
  PushKeyBytes(
      "\x09"
      "a");
  EXPECT_FALSE(TakeEscapeKey());
  PushKeyBytes(
      "\x1b"
      "b\x1b");
  EXPECT_TRUE(TakeEscapeKey());
  std::string rest;
  for (uint8_t key; (key = PollKey()) != 0;) rest += static_cast<char>(key);
  EXPECT_EQ(rest,
            "\x09"
            "ab\x1b");
  EXPECT_FALSE(TakeEscapeKey());
}

}  // namespace

#include "platform/dos/visible.h"

#include <gtest/gtest.h>

namespace {

// What a name may hold and how it is shown: nothing of it reaches the
// terminal as a command.
TEST(VisibleOnTerminalTest, ShowsEveryControlInCaretNotation) {
  struct Case {
    std::string_view text;
    std::string_view shown;
  };
  for (const Case& c : {Case{"plain name.dic", "plain name.dic"}, Case{"名古屋.dic", "名古屋.dic"},
                        Case{"a\x1b[31mb", "a^[[31mb"}, Case{"tab\there\n", "tab^Ihere^J"}, Case{"del\x7f", "del^?"},
                        Case{"csi\xc2\x9b"
                             "2J",
                             "csi^[[2J"},
                        Case{"osc\xc2\x9d"
                             "0;t\xc2\x9c",
                             "osc^[]0;t^[\\"},
                        Case{"nel\xc2\x85", "nel^[E"}, Case{"latin \xc2\xa0\xc2\xa9", "latin \xc2\xa0\xc2\xa9"},
                        Case{"cut \xc2", "cut \xc2"}, Case{std::string_view("nul\0x", 5), "nul^@x"}}) {
    EXPECT_EQ(VisibleOnTerminal(c.text), c.shown) << c.text;
  }
}

}  // namespace

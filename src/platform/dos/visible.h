// Host text (a file name, a command-line argument, a message that holds one)
// as it may be written to a terminal: no byte of it can send the terminal a
// command. Control bytes show in caret notation ("^[" for ESC, "^?" for
// DEL), and the C1 controls in their UTF-8 form (C2 80 to C2 9F) as the ESC
// sequence they stand for ("^[[" for U+009B, the CSI).
#pragma once

#include <string>
#include <string_view>

std::string VisibleOnTerminal(std::string_view text);

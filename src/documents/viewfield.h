// The viewer's own fields (search text, line to go to), read on the
// message line over the page.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Shows a green message box with the prompt and a field of limit bytes and
// reads the field at its place: typed characters (a two-byte character
// whole, a character that does not fit refused), BS takes back a whole
// character, Return takes the field, ESC gives up (false). The text given
// is shown first and Return takes it as it is; a typed character begins a
// new text instead, BS edits it.
bool ReadMessageField(std::string_view prompt, size_t limit, std::string& text);

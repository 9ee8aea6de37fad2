// The document viewer: loads a text file into screen lines and pages
// through it in the work area.
#pragma once

#include <string_view>

// What the viewer's keys open above it: the game behind the boss key, and
// the dictionary dialog (^N and the menu's dictionary item). The program
// sets them when it starts (ConnectScreens); a call not set does nothing.
struct ViewerCalls {
  void (*playGame)() = nullptr;
  void (*chooseDictionary)() = nullptr;
};
extern ViewerCalls ViewerHooks;

void ViewDocument(std::string_view fileName);
void DiscardDocument();
// The viewer keeps the text of its last search from document to document;
// this forgets it (as at start).
void ForgetSearchText();

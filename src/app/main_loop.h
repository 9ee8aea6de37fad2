// The program: start-up, the main menu loop and the shutdown.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Start-up steps after the platform has started, the menu loop, and the
// shutdown up to the reset of the console. The arguments are in Shift-JIS.
// A document to open (a DOS path) is chosen at start, its directory taken
// as the document directory, and shown in the viewer before the menu.
// What the screens below open above them (the viewer's boss key and
// dictionary dialog); RunKudel does it first.
void ConnectScreens();
void RunKudel(const std::vector<std::string>& arguments, std::string_view openDocument = {});
// One command of the main loop.
void RunCommand(int16_t command);
// The main loop alone, until MenuItem reaches 8.
void RunMainLoop();

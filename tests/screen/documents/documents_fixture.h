// The headless screen with a temporary current directory, the program's
// function-key table, and scripted key steps with a picture of the screen
// before each step.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "headless.h"
#include "platform/screen/vram.h"

// The screen as it was: rows as UTF-8 with trailing blanks removed, and
// the cells.
struct Shot {
  std::vector<std::string> rows;  // rows[0] is row 1
  TextScreen screen;
  const std::string& Row(int row) const { return rows[static_cast<size_t>(row - 1)]; }
  const Cell& At(int column, int row) const { return screen.cells[row - 1][column - 1]; }
  // Rows 2 to 23.
  std::vector<std::string> Page() const { return {rows.begin() + 1, rows.begin() + 23}; }
};
Shot TakeShot();

struct DocumentsTest : ::testing::Test {
  HeadlessTest platform;
  TempDir dir;
  DocumentsTest();
  ~DocumentsTest() override;

  // Runs the action; each time it waits for a key, the screen is taken and
  // the next step's keys are typed (beforeStep, if given, is called with the
  // step's number first). The last step must end the action.
  std::vector<Shot> Run(const std::function<void()>& action, const std::vector<std::string>& steps,
                        const std::function<void(size_t)>& beforeStep = {});
  // The document directory of the start directory (it ends in "\").
  std::string StartDir() const;
};

// The bytes a PC-98 key sends under the program's key table.
std::string KeyBytes(Pc98Key key);
// From now on a game that runs ends at once: when a poll of the keyboard
// finds it empty, ESC is typed (but never at two polls in a row, so that
// emptying the keyboard ends).
void LeaveGameWithEscape();

/*
 * Sets up the shared screen state for each test and plays scripted keys into the running action.
 * Run feeds one step per wait for a key and collects a picture before each. The key source and
 * poll hook are global, so they are cleared after use.
 */
#include "documents_fixture.h"

#include <memory>

#include "documents/document.h"
#include "documents/selector.h"
#include "platform/dos/dosfs.h"
#include "ui/frame.h"
#include "ui/keys.h"
#include "ui/state.h"

Shot TakeShot() {
  Shot shot;
  for (int row = 1; row <= kScreenRows; ++row) shot.rows.push_back(RowTrimmed(row));
  shot.screen = Screen();
  return shot;
}

DocumentsTest::DocumentsTest() {
  InitScreenTexts();
  SetFunctionKeys(AppKeyTable);
  // A kept listing would otherwise show the previous test's directory.
  FileListStale = true;
  DocumentDir = StartDir();
  MenuItem = 2;
  DrawMainScreen();
}

DocumentsTest::~DocumentsTest() {
  SetIdleKeySource(nullptr);
  SetPollHook(nullptr);
}

std::vector<Shot> DocumentsTest::Run(const std::function<void()>& action, const std::vector<std::string>& steps,
                                     const std::function<void(size_t)>& beforeStep) {
  std::vector<Shot> shots;
  size_t next = 0;
  SetIdleKeySource([&] {
    shots.push_back(TakeShot());
    // The picture comes first, so a wait after the last step adds one: two steps, three shots.
    if (next >= steps.size()) return false;
    if (beforeStep) beforeStep(next);
    PushKeyBytes(steps[next++]);
    return true;
  });
  action();
  // The source refers to locals of this call, so it must go before they do.
  SetIdleKeySource(nullptr);
  EXPECT_EQ(next, steps.size()) << "the action ended before every step was typed";
  return shots;
}

std::string DocumentsTest::StartDir() const { return DocumentDirOf(DosCurrentDirectory()); }

std::string KeyBytes(Pc98Key key) { return std::string(BytesOfKey(key)); }

void LeaveGameWithEscape() {
  auto typed = std::make_shared<bool>(false);
  SetPollHook([typed] {
    // With the keyboard empty at each poll, ESC is typed at the first, third and fifth.
    bool empty = keyboard_detail::keysWaiting == 0;
    *typed = empty && !*typed;
    if (*typed) PushKeyBytes("\x1b");
  });
}

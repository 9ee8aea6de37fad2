/*
 * Sets up the process-wide state that one test needs and takes it down again. HeadlessTest starts
 * the platform first, then fixes the clock and random seed and puts every screen's globals back to
 * their start values. TempDir moves the process into a fresh directory and initialises the DOS
 * file layer after each change of directory. The small functions at the end pass screen text,
 * character sets and typed keys through to the platform, so tests can queue keys before they call
 * the code that reads them.
 */
#include "headless.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/main_loop.h"
#include "documents/document.h"
#include "documents/listing.h"
#include "documents/selector.h"
#include "documents/viewer.h"
#include "game/game_rules.h"
#include "game/game_state.h"
#include "platform/base/heap.h"
#include "platform/base/random.h"
#include "platform/dos/dosfs.h"
#include "platform/dos/environment.h"
#include "platform/platform.h"
#include "ui/state.h"

HeadlessTest::HeadlessTest() {
  std::string error;
  StartPlatform(PlatformMode::Headless, error);
  SetSleepEnabled(false);
  SetFakeClock({1993, 9, 12}, {10, 0, 0, 0});
  SetFixedRandomSeed(12345);
  SetHeapCapacity(size_t{256} << 20);
  ResetEnvironment();
  // Every screen's state as at start, then what the tests start from: the
  // start of the run at the fixed clock, the root of drive A, the bundled
  // dictionary's name.
  ResetApplicationState();
  ResetViewerState();
  ForgetSearchText();
  ResetSelectorState();
  ResetGameState();
  ClearBoard();
  // 36000 seconds are 10 * 3600, the 10:00:00 of the fake clock set above.
  StartTime = 36000;
  StartDate = {1993, 9, 12};
  DocumentDir = "A:\\";
  DictionaryName = "NAGOYA.DIC";
  ConnectScreens();
}

HeadlessTest::~HeadlessTest() {
  ClearKeyboard();
  ClearFakeClock();
  ClearFixedRandomSeed();
  StopPlatform();
}

TempDir::TempDir() {
  char buf[] = "/tmp/kudel-test-XXXXXX";
  char* p = mkdtemp(buf);
  if (!p) std::abort();
  // mkdtemp has written the final name into buf itself, so the path is copied before buf goes
  // away.
  path_ = p;
  char cwd[4096];
  if (getcwd(cwd, sizeof cwd)) previous_ = cwd;
  if (chdir(path_.c_str()) != 0) std::abort();
  InitDosFileSystem();
}

TempDir::~TempDir() {
  if (!previous_.empty() && chdir(previous_.c_str()) != 0) {
  }
  // With an error code the filesystem calls below don't throw, which would end the process inside
  // a destructor.
  std::error_code ec;
  // Give write permission back so that everything can be removed.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // The mode changes before increment() steps into a directory, so one that a test locked can
    // still be walked.
    chmod(it->path().c_str(), 0755);
  }
  chmod(path_.c_str(), 0755);
  std::filesystem::remove_all(path_, ec);
  InitDosFileSystem();
}

std::string TempDir::Host(std::string_view name) const { return path_ + "/" + std::string(name); }

void TempDir::Write(std::string_view name, std::string_view bytes) const {
  std::filesystem::path p = Host(name);
  std::filesystem::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A missing file reads as an empty string, just as an empty one does; Exists tells them apart.
std::string TempDir::Read(std::string_view name) const {
  std::ifstream in(Host(name), std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool TempDir::Exists(std::string_view name) const { return std::filesystem::exists(Host(name)); }

void TempDir::MakeDir(std::string_view name) const { std::filesystem::create_directories(Host(name)); }

std::string RowText(int row, int column, int count) { return ScreenTextUtf8(row, column, count); }

// Only ASCII spaces are dropped, so a blank row gives an empty string.
std::string RowTrimmed(int row) {
  std::string s = ScreenTextUtf8(row);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

std::string U8(std::string_view sjis) { return Utf8FromSjis(sjis); }

std::string SJ(std::string_view utf8) { return SjisFromUtf8(utf8); }

void Type(std::string_view bytes) { PushKeyBytes(bytes); }

// Helpers for tests on the headless screen: a started platform without a
// terminal, a scripted keyboard, a fixed clock, and a temporary directory
// that is the program's current directory.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/base/clock.h"
#include "platform/delay.h"
#include "platform/keys/keyboard.h"
#include "platform/screen/vram.h"
#include "text/charset.h"

// Starts the platform headless for one test: blank screen, empty keyboard
// with the PC-98 default key table, no sleeping, a fixed clock at
// 1993-09-12 10:00:00, a fixed random seed, a fresh heap of the default
// capacity, and the shell's state as at start.
class HeadlessTest {
 public:
  HeadlessTest();
  ~HeadlessTest();
  HeadlessTest(const HeadlessTest&) = delete;
  HeadlessTest& operator=(const HeadlessTest&) = delete;
};

// A new empty directory under /tmp that is the process's (and so the
// program's) current directory while the object lives.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  // Host path of a name inside the directory.
  std::string Host(std::string_view name) const;
  // Writes bytes into a file (directories created as needed).
  void Write(std::string_view name, std::string_view bytes) const;
  std::string Read(std::string_view name) const;
  bool Exists(std::string_view name) const;
  void MakeDir(std::string_view name) const;

 private:
  std::string path_;
  std::string previous_;
};

// The text of a screen row (or part of it) as UTF-8, and with trailing
// blanks removed.
std::string RowText(int row, int column = 1, int count = kScreenColumns);
std::string RowTrimmed(int row);
// Shift-JIS bytes as UTF-8 for readable assertions.
std::string U8(std::string_view sjis);
// UTF-8 as Shift-JIS bytes.
std::string SJ(std::string_view utf8);
// Typed keys (bytes as the installed function-key table sends them).
void Type(std::string_view bytes);

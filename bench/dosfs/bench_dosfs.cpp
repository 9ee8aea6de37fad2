// Times the DOS file layer on large inputs: listing and opening every file
// of a directory of 10,000 files (aliases and plain names mixed), and reading
// and writing a text document of about 200 MB through the text-file layer.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/dos/dosfs.h"
#include "platform/dos/files.h"

namespace {

// A reading has no meaning alone; the figures are differences of two.
double Seconds() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

}  // namespace

int main() {
  char pattern[] = "/tmp/kudel-bench-XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  std::string dir = pattern;
  if (chdir(dir.c_str()) != 0) return 1;
  std::filesystem::create_directory(dir + "/many");
  constexpr int kFiles = 10000;
  for (int i = 0; i < kFiles; ++i) {
    // Odd numbers get names that fit 8.3, even ones names that need an alias. file9999 fills the 8
    // characters exactly, so a larger kFiles would turn plain names into long ones too.
    std::string name = "file" + std::to_string(i) + (i % 2 ? ".txt" : "_with_a_long_name.txt");
    std::ofstream(dir + "/many/" + name) << "x\r\n";
  }
  InitDosFileSystem();

  double start = Seconds();
  std::vector<std::string> names;
  DosSearch search;
  // The names are collected first and opened afterwards, so that the listing time holds no opens.
  for (int err = DosFindFirst("MANY\\*.*", 0x10, search); err == 0; err = DosFindNext(search)) {
    names.push_back(search.found.name);
  }
  double listing = Seconds() - start;
  start = Seconds();
  size_t opened = 0;
  for (const std::string& name : names) {
    int handle = -1;
    // The name is the one the search returned, so long names are opened through their aliases.
    // Closing at once keeps a single handle in use.
    if (DosOpen("MANY\\" + name, DosOpenMode::Read, handle) == 0) {
      ++opened;
      DosClose(handle);
    }
  }
  double opening = Seconds() - start;
  std::printf("directory of %d files: listed in %.3f s, %zu entries opened by DOS name in %.3f s\n", kFiles, listing,
              opened, opening);

  {
    // The block ends the stream's life, which flushes the file before it is read below. 78
    // characters and CR LF make 80 bytes, times 2,600,000 lines is 208 MB.
    std::ofstream out(dir + "/BIG.TXT", std::ios::binary);
    std::string line = std::string(78, 'a') + "\r\n";
    for (int i = 0; i < 2600000; ++i) out << line;
  }
  start = Seconds();
  TextFile file;
  if (OpenTextForReading(file, "BIG.TXT") != 0) return 1;
  std::string line;
  size_t lines = 0;
  while (!TextAtEnd(file)) {
    ReadTextLine(file, line);
    ++lines;
  }
  CloseTextFile(file);
  double reading = Seconds() - start;
  start = Seconds();
  if (CreateTextFile(file, "OUT.TXT") != 0) return 1;
  std::string text(78, 'b');
  // As many lines as were read, so both figures cover the same amount of text.
  for (size_t i = 0; i < lines; ++i) WriteTextLine(file, text);
  // The close is inside the timed span, and its result decides whether the failure note is
  // printed.
  int err = CloseTextFile(file);
  double writing = Seconds() - start;
  std::printf("text document of %zu lines (208 MB): read in %.3f s, written in %.3f s%s\n", lines, reading, writing,
              err ? " (write failed)" : "");

  // With an error code remove_all reports a failed clean-up there instead of throwing.
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return 0;
}

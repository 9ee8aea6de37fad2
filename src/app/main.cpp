// kudel: Japanese documents into Nagoya dialect, a document viewer, and a
// game behind the boss key.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/arguments.h"
#include "app/main_loop.h"
#include "platform/dos/dosfs.h"
#include "platform/platform.h"
#include "platform/screen/renderer.h"

namespace {

constexpr char kUsage[] =
    "usage: kudel [DICTIONARY] [/S=N]\n"
    "       kudel -h | --help | -V | --version\n"
    "\n"
    "KUDEL converts Japanese documents into Nagoya dialect, shows documents page\n"
    "by page, and hides a falling-block game behind the boss key. Documents and\n"
    "dictionaries are Shift-JIS or UTF-8 text (UTF-8: a byte order mark, or valid\n"
    "UTF-8 with non-ASCII characters in the first 64 KiB) with CR LF, CR or LF\n"
    "line ends; the converted file (NAME.KDL in the current directory) keeps the\n"
    "document's encoding and line ends. For pipes and many files at once, use\n"
    "kudel-convert (kudel-convert --help).\n"
    "\n"
    "  DICTIONARY  the dictionary file (default NAGOYA.DIC; \".DIC\" is added to a\n"
    "              name without a dot). A bare name is looked for in the current\n"
    "              directory, then along PATH, then in the installed data; a path\n"
    "              (~/dics/mine.dic, ../x/NAGOYA.DIC) names the file itself\n"
    "  /S=N        slows the game down: every pass of the game waits N / 76\n"
    "              (rounded down) passes more, so 0 to 75 (the default is 70)\n"
    "              change nothing, 76 doubles the time a piece takes per row,\n"
    "              152 triples it; a value that is not a number counts as 65535\n"
    "  -h, --help     this text\n"
    "  -V, --version  the version\n"
    "\n"
    "Needs a terminal of at least 80 x 24 (80 x 25 shows the title bar too).\n"
    "F10 or ^Q, then Return, ends it.\n";

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> hostArguments;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (std::strcmp(argv[i], "--version") == 0 || std::strcmp(argv[i], "-V") == 0) {
      std::fputs("kudel 1.41 (KUDEL Jr. with PILKOTA Jr. 1.19)\n", stdout);
      return 0;
    }
    hostArguments.emplace_back(argv[i]);
  }
  // The dictionary named on the command line is found through the file
  // layer before the screen is taken, so that a name that cannot be held
  // is told on standard error.
  InitDosFileSystem();
  std::vector<std::string> arguments;
  std::string error;
  if (!PrepareArguments(hostArguments, arguments, error)) {
    std::fprintf(stderr, "kudel: %s\n", error.c_str());
    return 2;
  }
  if (!StartPlatform(PlatformMode::Terminal, error)) {
    std::fprintf(stderr, "kudel: %s\n", error.c_str());
    return 1;
  }
  RunKudel(arguments);
  RendererStats stats = GetRendererStats();
  StopPlatform();
  // KUDEL_STATS=1: how much was drawn, for measurements.
  if (const char* want = std::getenv("KUDEL_STATS"); want && *want) {
    std::fprintf(stderr, "kudel: %llu frames, %llu bytes written to the terminal\n",
                 static_cast<unsigned long long>(stats.frames), static_cast<unsigned long long>(stats.bytes));
  }
  return 0;
}

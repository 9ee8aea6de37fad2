// kudel: Japanese documents into Nagoya dialect, a document viewer, and a
// game behind the boss key.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "charset.h"
#include "main_loop.h"
#include "platform.h"
#include "renderer.h"

namespace {

constexpr char kUsage[] =
    "usage: kudel [DICTIONARY] [/S=N]\n"
    "\n"
    "KUDEL converts Japanese documents into Nagoya dialect, shows documents page\n"
    "by page, and hides a falling-block game behind the boss key. Documents and\n"
    "dictionaries are Shift-JIS or UTF-8 text (UTF-8: a byte order mark, or valid\n"
    "UTF-8 with non-ASCII characters in the first 64 KiB) with CR LF, CR or LF\n"
    "line ends; the converted file (NAME.KDL in the current directory) keeps the\n"
    "document's encoding and line ends. For pipes and many files at once, use\n"
    "kudel-convert (kudel-convert --help).\n"
    "\n"
    "  DICTIONARY  the dictionary file to use (default NAGOYA.DIC; \".DIC\" is\n"
    "              added to a name without a dot); looked for in the current\n"
    "              directory, then along PATH, then in the installed data\n"
    "  /S=N        the game waits N more milliseconds in every pass\n"
    "  --help      this text\n"
    "  --version   the version\n"
    "\n"
    "Needs a terminal of at least 80 x 25. F10 or ^Q, then Return, ends it.\n";

// A command-line argument in Shift-JIS: UTF-8 is converted; bytes that are
// not valid UTF-8 are taken as Shift-JIS already.
std::string ArgumentInSjis(const char* argument) {
  // Any dropped count above zero rejects the whole conversion and hands back the original bytes,
  // so the result never mixes converted and raw text.
  std::string_view s(argument);
  size_t dropped = 0;
  std::string sjis = SjisFromUtf8(s, &dropped);
  return dropped == 0 ? sjis : std::string(s);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> arguments;
  // The options are handled before the platform starts, so their text goes to plain standard
  // output without the terminal being taken over. The first one found wins: with "--help
  // --version" only the help is printed. Everything else, /S=N included, is passed on
  // uninterpreted.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::fputs("kudel 1.41 (KUDEL Jr. with PILKOTA Jr. 1.19)\n", stdout);
      return 0;
    }
    arguments.push_back(ArgumentInSjis(argv[i]));
  }
  std::string error;
  // On failure the reason is in error and the exit status is 1; neither RunKudel nor StopPlatform
  // is reached.
  if (!StartPlatform(PlatformMode::Terminal, error)) {
    std::fprintf(stderr, "kudel: %s\n", error.c_str());
    return 1;
  }
  RunKudel(arguments);
  // The counts are copied while the platform is still up; the report itself waits until
  // StopPlatform has run, so that it does not land on the program's screen.
  RendererStats stats = GetRendererStats();
  StopPlatform();
  // KUDEL_STATS=1: how much was drawn, for measurements.
  if (const char* want = std::getenv("KUDEL_STATS"); want && *want) {
    // Any non-empty value prints the line, "0" included; an unset or empty variable prints
    // nothing.
    std::fprintf(stderr, "kudel: %llu frames, %llu bytes written to the terminal\n",
                 static_cast<unsigned long long>(stats.frames), static_cast<unsigned long long>(stats.bytes));
  }
  return 0;
}

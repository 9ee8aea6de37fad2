// kudel: Japanese documents into Nagoya dialect, a document viewer, and a
// game behind the boss key.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/arguments.h"
#include "app/command_line.h"
#include "app/main_loop.h"
#include "platform/dos/dosfs.h"
#include "platform/dos/textdetect.h"
#include "platform/dos/visible.h"
#include "platform/platform.h"
#include "platform/screen/renderer.h"

namespace {

constexpr char kUsage[] =
    "usage: kudel [DICTIONARY] [/S=N]\n"
    "       kudel -o FILE | --open FILE [DICTIONARY] [/S=N]\n"
    "       kudel -h | --help | -V | --version\n"
    "\n"
    "KUDEL converts Japanese documents into Nagoya dialect, shows documents page\n"
    "by page, and hides a falling-block game behind the boss key. Documents and\n"
    "dictionaries are Shift-JIS, UTF-8, EUC-JP, ISO-2022-JP or UTF-16 text with\n"
    "CR LF, CR or LF line ends; the whole file decides its encoding (UTF-8 when it\n"
    "holds 8 well-formed UTF-8 characters for every stray byte; see the manual).\n"
    "The converted file (the document's name with the extension kdl, in the case\n"
    "of the name: notes.txt gives notes.kdl, MEMO.TXT MEMO.KDL; in the current\n"
    "directory) keeps the document's encoding and line ends. For pipes and many\n"
    "files at once, use kudel-convert (kudel-convert --help).\n"
    "\n"
    "  DICTIONARY  the dictionary file (default NAGOYA.DIC; \".DIC\" is added to a\n"
    "              name without a dot). A bare name is looked for in the current\n"
    "              directory, then along PATH, then in the installed data; a path\n"
    "              (~/dics/mine.dic, ../x/NAGOYA.DIC) names the file itself. A\n"
    "              file in which no line holds the separator (;) is refused: to\n"
    "              read a document, use --open\n"
    "  -o, --open FILE  starts with FILE chosen and shown in the viewer; its\n"
    "              directory is the document directory (F3 lists it)\n"
    "  /S=N        slows the game down: every pass of the game waits N / 76\n"
    "              (rounded down) passes more, so 0 to 75 (the default is 70)\n"
    "              change nothing, 76 doubles the time a piece takes per row,\n"
    "              152 triples it; a value that is not a number counts as 65535\n"
    "  --encoding NAME  reads every document in NAME (utf-8, shift-jis, euc-jp,\n"
    "              iso-2022-jp, utf-16, utf-16le, utf-16be) instead of deciding;\n"
    "              the dictionary and the help are still decided. KUDEL_ENCODING=NAME\n"
    "              does the same; the option wins\n"
    "  -h, --help     this text\n"
    "  -V, --version  the version\n"
    "  --             ends the options (a dictionary whose name begins with -)\n"
    "\n"
    "A directory whose DOS path would pass 64 bytes gets a drive letter of its own\n"
    "(E:, F:, ...); F7 takes a DOS path or a host path (~ is the home directory).\n"
    "\n"
    "\n"
    "In the viewer, beside the paging keys of the menu (space, PageUp, PageDown,\n"
    "Home, Tab, E and Q to leave):\n"
    "  /TEXT Return  search from the top of the page (ASCII letters in either\n"
    "                case unless TEXT has a capital; full-width and half-width\n"
    "                letters and digits alike); n the next match, N the one before\n"
    "  :N Return     go to line N; :N% Return to N percent of the document\n"
    "  G, End        the last page; g, Home the first\n"
    "  c             in a converted file: mark what the dictionary replaced\n"
    "                (c again: off)\n"
    "The status line shows the lines on the page, the line count and how far the\n"
    "page reaches (1201-1220/48213 2%).\n"
    "\n"
    "Needs a terminal of at least 80 x 24 (80 x 25 shows the title bar too).\n"
    "F10 or ^Q, then Return, ends it.\n";

// Forces the encoding of documents; false (with a message) for an unknown name.
bool ForceEncoding(const char* name, const char* from) {
  TextEncoding encoding;
  if (name == nullptr || !TextEncodingFromName(name, encoding)) {
    std::fprintf(stderr, "kudel: %s: unknown encoding \"%s\" (one of %s)\n", from, name ? name : "",
                 std::string(kTextEncodingNames).c_str());
    return false;
  }
  SetForcedDocumentEncoding(true, encoding);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  CommandLine line;
  std::string error;
  if (!ParseCommandLineOptions(std::vector<std::string>(argv + 1, argv + argc), line, error)) {
    std::fprintf(stderr, "kudel: %s\n", error.c_str());
    return 2;
  }
  if (line.help) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (line.version) {
    std::fputs("kudel 1.41 (KUDEL Jr. with PILKOTA Jr. 1.19)\n", stdout);
    return 0;
  }
  // The encoding of documents: KUDEL_ENCODING, or --encoding over it.
  if (const char* name = std::getenv("KUDEL_ENCODING");
      line.encoding.empty() && name && *name && !ForceEncoding(name, "KUDEL_ENCODING")) {
    return 2;
  }
  if (!line.encoding.empty() && !ForceEncoding(line.encoding.c_str(), "--encoding")) {
    return 2;
  }
  // The dictionary named on the command line and the document to open are
  // found through the file layer before the screen is taken, so that what
  // cannot be used is told on standard error.
  InitDosFileSystem();
  std::vector<std::string> arguments;
  std::string openPath;
  if (!PrepareArguments(line.hostArguments, arguments, error) ||
      !CheckDictionaryArgument(line.hostArguments, arguments, error) ||
      (!line.openHost.empty() && !PrepareOpenDocument(line.openHost, openPath, error))) {
    // The message holds the argument as it was typed.
    std::fprintf(stderr, "kudel: %s\n", VisibleOnTerminal(error).c_str());
    return 2;
  }
  if (!StartPlatform(PlatformMode::Terminal, error)) {
    std::fprintf(stderr, "kudel: %s\n", error.c_str());
    return 1;
  }
  // The drives are set up again with the platform: the dictionary's and the
  // document's DOS paths are taken once more, in the same order, so that a
  // directory too deep for DOS paths gets the same drive of its own.
  if (!PrepareArguments(line.hostArguments, arguments, error)) arguments.clear();
  if (!line.openHost.empty() && !PrepareOpenDocument(line.openHost, openPath, error)) openPath.clear();
  RunKudel(arguments, openPath);
  RendererStats stats = GetRendererStats();
  StopPlatform();
  // KUDEL_STATS=1: how much was drawn, for measurements.
  if (const char* want = std::getenv("KUDEL_STATS"); want && *want) {
    std::fprintf(stderr, "kudel: %llu frames, %llu bytes written to the terminal\n",
                 static_cast<unsigned long long>(stats.frames), static_cast<unsigned long long>(stats.bytes));
  }
  return 0;
}

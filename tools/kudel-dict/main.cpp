// kudel-dict: tools for the authors of a dictionary.
//
//   kudel-dict lint [--utf8 | --sjis] [--contexts N] [--no-words] [--sources DIR] DICTIONARY [CORPUS...]
//   kudel-dict build [--check] [--verbose] SOURCES OUTPUT
//
// The build writes the dictionary (UTF-8) from its sources: the grammar,
// the lexicon and the hand-written entries of SOURCES (data/nagoya); with
// --check it only compares the result with OUTPUT.
//
// The lint reports what is wrong with a dictionary file by itself, lists
// its keys of one or two characters, and with a corpus shows how often
// each entry fires there, with a few contexts, and which firings begin or
// end inside a word (word boundaries by MeCab, where the tool was built
// with it).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "dictlines.h"
#include "explain.h"
#include "firings.h"
#include "generate.h"
#include "lint_corpus.h"
#include "lint_format.h"
#include "lint_report.h"
#include "platform/dos/transcode.h"
#include "words.h"

namespace {

const char* g_program = "kudel-dict";

// The caller chooses the stream: standard output when help was asked for, standard error after a
// wrong call. The first three arguments are the program's name for the usage lines; the fourth is
// chosen by the first letter of WordSplitterName, so a renamed splitter must still begin with M to
// be described as MeCab.
void PrintUsage(FILE* to) {
  std::fprintf(to,
               "usage: %s lint [--utf8 | --sjis] [--contexts N] [--no-words] [--sources DIR] DICTIONARY [CORPUS...]\n"
               "       %s build [--check] [--verbose] SOURCES OUTPUT\n"
               "       %s -h | --help | -V | --version\n"
               "Checks a dictionary for kudel and kudel-convert and writes a report in UTF-8.\n"
               "A file named - is standard input.\n"
               "\n"
               "The dictionary file: duplicate keys (the later line wins), lines over 255\n"
               "bytes, keys that never match (empty, a control byte) or that longer keys\n"
               "always cover, replacements that hold their own key, keys cut inside a\n"
               "character (a separator that is a character's second byte), lines without a\n"
               "separator (they delete their key). Keys of one or two characters are listed\n"
               "for review.\n"
               "With CORPUS files: for every entry, how often it fires and a few contexts;\n"
               "firings that begin or end inside a word are marked \"!\" and listed first.\n"
               "\n"
               "  --utf8, --sjis   the encoding of the files (default: UTF-8 where a file is\n"
               "                   well-formed UTF-8 beyond ASCII, else Shift-JIS); a UTF-8\n"
               "                   dictionary may end its lines with LF only\n"
               "  --contexts N     contexts shown per entry (default 3)\n"
               "  --no-words       do not look for word boundaries\n"
               "  --sources DIR    the dictionary's sources (data/nagoya): which hand-written\n"
               "                   entries replace generated ones\n"
               "  -h, --help       this text\n"
               "  -V, --version    the version\n"
               "\n"
               "Word boundaries: %s.\n"
               "Exit status: 0 without problems in the dictionary file, 1 with some, 2 when\n"
               "a file cannot be read.\n"
               "\n"
               "build: the dictionary from SOURCES/grammar/*.txt, SOURCES/lexicon.tsv and\n"
               "SOURCES/entries.txt, written to OUTPUT (UTF-8, LF). A key made twice: the\n"
               "hand-written entry wins over a generated one; among generated ones the first\n"
               "made wins (dialect words, then the fixed rules, then the lexicon), except that\n"
               "a key two words of the lexicon make differently keeps its standard form. The counts\n"
               "and the keys where hand-written entries win go to standard error.\n"
               "  --check          write nothing: exit 1 when OUTPUT differs from the result\n"
               "  --verbose        list every key made twice\n",
               g_program, g_program, g_program,
               WordSplitterName()[0] == 'M' ? "MeCab with its dictionary (mecab-ipadic-utf8)"
                                            : "none (built without MeCab)");
}

// A file, or standard input for "-": a pipe or a device is read to its end
// like a file; only a directory is refused.
bool ReadWholeFile(const std::string& path, std::string& bytes, std::string& error) {
  // The bytes are appended to what the string already holds, so callers pass an empty one; after a
  // failure it may hold a part of the file.
  bool standardInput = path == "-";
  int fd = standardInput ? STDIN_FILENO : open(path.c_str(), O_RDONLY);
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  // Closes only what was opened here and leaves standard input open. Errors are turned into text
  // before this runs, because close may change errno.
  auto finish = [&](bool ok) {
    if (!standardInput) close(fd);
    return ok;
  };
  struct stat st;
  // Asks the open descriptor rather than the path, which also works for standard input.
  if (fstat(fd, &st) != 0) {
    error = std::strerror(errno);
    return finish(false);
  }
  if (S_ISDIR(st.st_mode)) {
    error = "is a directory";
    return finish(false);
  }
  // The size only saves reallocations. The loop below reads until read gives 0, so a file that
  // grows, or a pipe without a size, is still read to its end.
  if (S_ISREG(st.st_mode)) bytes.reserve(static_cast<size_t>(st.st_size));
  char buffer[1 << 16];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    // A signal that interrupts the read is no error: the same read is tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = std::strerror(errno);
      return finish(false);
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
  }
  return finish(true);
}

// Auto judges each file by itself, so a dictionary and its corpus may differ; the other two hold
// for all files of the run.
enum class Encoding { Auto, Utf8, Sjis };

bool IsUtf8(Encoding e, std::string_view bytes) {
  return e == Encoding::Utf8 || (e == Encoding::Auto && LooksLikeUtf8(bytes));
}

// EUC-JP, ISO-2022-JP and UTF-16 files are read as their UTF-8.
void UseUtf8OfOtherEncodings(Encoding e, std::string& bytes) {
  // An encoding given by option is taken at its word, and the bytes stay as they are.
  if (e != Encoding::Auto) return;
  TextEncoding found = DetectTextEncoding(bytes, true);
  // UTF-8 itself needs no change. This must run before IsUtf8 is asked, which then sees the
  // converted text.
  if (ReadsThroughUtf8(found) && found != TextEncoding::Utf8) bytes = Utf8OfText(found, bytes);
}

// "data/nagoya/a.txt" gives "a.txt", and a path without a slash is returned whole.
std::string BaseName(const std::string& path) {
  if (path == "-") return "standard input";
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// These three give the splitter functions the signatures that WordSource takes, with the splitter
// as a void pointer. The casts hold only for pointers that came from OpenSplitter.
void* OpenSplitter() { return OpenWordSplitter(); }
void CloseSplitter(void* s) { CloseWordSplitter(static_cast<WordSplitter*>(s)); }
void MarkWords(void* s, std::string_view utf8, std::vector<uint8_t>& inside) {
  MarkInsideWords(static_cast<WordSplitter*>(s), utf8, inside);
}

// write may take fewer bytes than offered, so the view shrinks by what was written until nothing
// is left. A result of 0 counts as a failure, as the loop might otherwise never end.
bool WriteAll(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// BuildDictionary runs only when the inputs could be read, so error belongs to the step that
// failed. The message is printed here, and callers only have to return 2.
bool BuildFromSources(const std::string& dir, BuildResult& result) {
  BuildInputs inputs;
  std::string error;
  if (!ReadBuildInputs(dir, inputs, error) || !BuildDictionary(inputs, result, error)) {
    std::fprintf(stderr, "%s: %s\n", g_program, ShowControls(error).c_str());
    return false;
  }
  return true;
}

// The arguments begin after the command's name. Returns 0 when the output was written or matches,
// 1 when --check finds a difference, and 2 for a wrong call or a failure.
int Build(int argc, char** argv) {
  bool check = false, verbose = false;
  std::vector<std::string> files;
  for (int i = 0; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--check") {
      check = true;
    } else if (a == "--verbose") {
      // A lone "-" is no option and falls through to the file names.
      verbose = true;
    } else if (a.size() > 1 && a[0] == '-') {
      std::fprintf(stderr, "%s: unknown option %s\n", g_program, ShowControls(a).c_str());
      return 2;
    } else {
      files.push_back(a);
    }
  }
  if (files.size() != 2) {
    std::fprintf(stderr, "%s: build needs SOURCES and OUTPUT\n", g_program);
    PrintUsage(stderr);
    return 2;
  }
  BuildResult result;
  if (!BuildFromSources(files[0], result)) return 2;
  std::string text = FormatDictionary(result);
  // Printed before the output is compared or written, so the counts appear in both modes.
  std::fputs(FormatBuildReport(result, verbose).c_str(), stderr);
  if (check) {
    std::string old, error;
    if (!ReadWholeFile(files[1], old, error)) {
      std::fprintf(stderr, "%s: %s: %s\n", g_program, ShowControls(files[1]).c_str(), error.c_str());
      return 2;
    }
    // The comparison is byte for byte, so a difference in line ends alone counts too.
    if (old != text) {
      std::fprintf(stderr, "%s: %s is not what its sources make: run kudel-dict build %s %s\n", g_program,
                   ShowControls(files[1]).c_str(), ShowControls(files[0]).c_str(), ShowControls(files[1]).c_str());
      return 1;
    }
    std::fprintf(stderr, "%s: %s is what its sources make\n", g_program, ShowControls(files[1]).c_str());
    return 0;
  }
  // Written beside the old file and renamed over it, so that a failed
  // build leaves the old dictionary whole.
  std::string temp = files[1] + ".new";
  // The new name only adds a suffix, so both files lie in one directory and rename need not cross
  // file systems.
  FILE* out = std::fopen(temp.c_str(), "wb");
  bool ok = out && std::fwrite(text.data(), 1, text.size(), out) == text.size();
  // Buffered bytes may reach the disk only at fclose, so a full disk can show up here after fwrite
  // has succeeded.
  if (out && std::fclose(out) != 0) ok = false;
  // The rename is tried only after a complete write; in either failure the partial file is removed
  // and the old one stays.
  if (!ok || std::rename(temp.c_str(), files[1].c_str()) != 0) {
    std::fprintf(stderr, "%s: %s: %s\n", g_program, ShowControls(files[1]).c_str(), std::strerror(errno));
    std::remove(temp.c_str());
    return 2;
  }
  return 0;
}

// Reads the options, then the dictionary, then any corpus files, and writes the report only at the
// end, so a file that cannot be read gives an error message and no partial report. The first file
// name is the dictionary, the others are the corpus.
int Lint(int argc, char** argv) {
  Encoding encoding = Encoding::Auto;
  std::string sources;
  size_t contexts = 3;
  bool words = true;
  std::vector<std::string> files;
  // Turned off by "--", after which names that begin with "-" are taken as files.
  bool options = true;
  for (int i = 0; i < argc; ++i) {
    std::string a = argv[i];
    if (options && (a == "-h" || a == "--help")) {
      PrintUsage(stdout);
      return 0;
    }
    if (options && a == "--") {
      options = false;
    } else if (options && a == "--utf8") {
      encoding = Encoding::Utf8;
    } else if (options && a == "--sjis") {
      encoding = Encoding::Sjis;
    } else if (options && a == "--no-words") {
      words = false;
    } else if (options && a == "--sources") {
      // Checked before i moves on, so argv is not read past its end.
      if (i + 1 >= argc) {
        std::fprintf(stderr, "%s: --sources needs a directory\n", g_program);
        return 2;
      }
      sources = argv[++i];
    } else if (options && a == "--contexts") {
      char* end = nullptr;
      long n = i + 1 < argc ? std::strtol(argv[i + 1], &end, 10) : -1;
      // Without a next argument end is still null, so that case must be tested before *end. "12x"
      // stops at the x and is refused; a number too large for long comes back as the largest long
      // and fails the upper limit.
      if (i + 1 >= argc || *end != '\0' || n < 0 || n > 1000) {
        std::fprintf(stderr, "%s: --contexts needs a number from 0 to 1000\n", g_program);
        return 2;
      }
      contexts = static_cast<size_t>(n);
      // Steps over the number, which would otherwise be taken as a file name.
      ++i;
    } else if (options && a.size() > 1 && a[0] == '-') {
      std::fprintf(stderr, "%s: unknown option %s\n", g_program, ShowControls(a).c_str());
      PrintUsage(stderr);
      return 2;
    } else {
      files.push_back(a);
    }
  }
  if (files.empty()) {
    std::fprintf(stderr, "%s: lint needs a dictionary file\n", g_program);
    PrintUsage(stderr);
    return 2;
  }
  // The first reading takes standard input to its end, so a second would find nothing.
  if (std::count(files.begin(), files.end(), "-") > 1) {
    std::fprintf(stderr, "%s: standard input (-) can be read only once\n", g_program);
    return 2;
  }

  std::string bytes;
  std::string error;
  if (!ReadWholeFile(files[0], bytes, error)) {
    std::fprintf(stderr, "%s: %s: %s\n", g_program, ShowControls(files[0]).c_str(), error.c_str());
    return 2;
  }
  UseUtf8OfOtherEncodings(encoding, bytes);
  if (IsUtf8(encoding, bytes)) {
    std::string sjis;
    size_t badLine = 0;
    // A dictionary character without a Shift-JIS form ends the run with its line, while the
    // conversion of a corpus below has no such exit.
    if (!ConvertDictionaryFromUtf8(bytes, sjis, badLine)) {
      std::fprintf(stderr, "%s: %s:%zu: a character has no Shift-JIS form\n", g_program, ShowControls(files[0]).c_str(),
                   badLine);
      return 2;
    }
    // From here on the bytes are Shift-JIS, whatever the file was.
    bytes = std::move(sjis);
  }
  DictionaryText text = ReadDictionaryText(bytes);
  // The entries now live in text. Assigning a new string, unlike clear(), lets the memory of the
  // file go before the corpus is loaded.
  bytes = std::string();
  // Built once and used twice: for the covered keys here and for the firings in TallyCorpus.
  FiringIndex index = BuildFiringIndex(text);
  std::vector<Finding> findings = FindFormatProblems(text, index);

  LintReportInput report;
  // The name is printed in the report, so its control bytes are made visible first.
  report.dictionaryName = ShowControls(BaseName(files[0]));
  // The report only points at these objects, so they must outlive FormatLintReport.
  report.text = &text;
  report.findings = &findings;
  report.contexts = contexts;
  // Declared outside the block below because report.corpus still points to it after the block
  // ends.
  CorpusUse use;
  if (files.size() > 1) {
    std::vector<CorpusText> corpora;
    for (size_t k = 1; k < files.size(); ++k) {
      CorpusText corpus;
      corpus.name = ShowControls(BaseName(files[k]));
      if (!ReadWholeFile(files[k], corpus.sjis, error)) {
        std::fprintf(stderr, "%s: %s: %s\n", g_program, ShowControls(files[k]).c_str(), error.c_str());
        return 2;
      }
      UseUtf8OfOtherEncodings(encoding, corpus.sjis);
      // The field holds the file's bytes as read until this line makes them Shift-JIS.
      if (IsUtf8(encoding, corpus.sjis)) corpus.sjis = ConvertCorpusFromUtf8(corpus.sjis, text);
      corpora.push_back(std::move(corpus));
    }
    WordSource source{OpenSplitter, CloseSplitter, MarkWords};
    // With --no-words the model is not loaded at all. When loading fails, the reason lands in
    // wordsNote and the lint goes on without word boundaries.
    bool splitting = words && StartWordSplitting(report.wordsNote);
    if (!words) report.wordsNote = "--no-words";
    // The word boundaries on as many threads as the machine has (at most
    // 8), or KUDEL_THREADS, as for kudel-convert.
    unsigned threads = std::thread::hardware_concurrency();
    // hardware_concurrency may return 0 when the number is unknown, hence the 1; a machine with 16
    // gives 8.
    threads = threads == 0 ? 1 : std::min(threads, 8u);
    if (const char* forced = std::getenv("KUDEL_THREADS"); forced && *forced) {
      long n = std::strtol(forced, nullptr, 10);
      // The variable may go beyond the 8 above: 100 gives 64, while 0 or a word that is no number
      // leaves the machine's count.
      if (n >= 1) threads = static_cast<unsigned>(std::min<long>(n, 64));
    }
    // A null source tells the tally that there are no word boundaries to look at.
    use = TallyCorpus(text, index, corpora, contexts, splitting ? &source : nullptr, threads);
    // Must follow the tally, whose splitters are made from the shared model. It does nothing when
    // no model was loaded.
    StopWordSplitting();
    report.corpus = &use;
    report.corpusFiles = corpora.size();
  }
  std::string reportText = FormatLintReport(report);
  if (!sources.empty()) {
    BuildResult built;
    // A failed build of the sources also drops the finished report, since nothing has been written
    // yet.
    if (!BuildFromSources(sources, built)) return 2;
    reportText += "\nSources " + ShowControls(sources) + ":\n" + FormatBuildReport(built, true);
  }
  if (!WriteAll(reportText)) {
    std::fprintf(stderr, "%s: write error: %s\n", g_program, std::strerror(errno));
    return 2;
  }
  // Only findings in the dictionary file decide the status; firings inside words do not make the
  // lint fail.
  for (const Finding& f : findings) {
    if (IsProblem(f)) return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Without this a reader that closes the pipe early would kill the process. Now write fails
  // instead, and Lint reports the error and returns 2.
  std::signal(SIGPIPE, SIG_IGN);
  // argc is tested first, so argv[1] is read only when it exists. Help that was asked for is a
  // success, a missing command a wrong call.
  if (argc < 2 || std::string(argv[1]) == "-h" || std::string(argv[1]) == "--help") {
    PrintUsage(argc < 2 ? stderr : stdout);
    return argc < 2 ? 2 : 0;
  }
  std::string command = argv[1];
  if (command == "-V" || command == "--version") {
    std::printf("%s 1.41 (the dictionary tool of KUDEL Jr.)\n", g_program);
    return 0;
  }
  // Drops the program's name and the command, so both functions count their arguments from 0.
  if (command == "lint") return Lint(argc - 2, argv + 2);
  if (command == "build") return Build(argc - 2, argv + 2);
  std::fprintf(stderr, "%s: unknown command %s\n", g_program, ShowControls(command).c_str());
  PrintUsage(stderr);
  return 2;
}

// kudel-dict: tools for the authors of a dictionary.
//
//   kudel-dict lint [--utf8 | --sjis] [--contexts N] [--no-words] DICTIONARY [CORPUS...]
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
#include "lint_corpus.h"
#include "lint_format.h"
#include "lint_report.h"
#include "platform/dos/transcode.h"
#include "words.h"

namespace {

const char* g_program = "kudel-dict";

void PrintUsage(FILE* to) {
  std::fprintf(to,
               "usage: %s lint [--utf8 | --sjis] [--contexts N] [--no-words] DICTIONARY [CORPUS...]\n"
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
               "  -h, --help       this text\n"
               "  -V, --version    the version\n"
               "\n"
               "Word boundaries: %s.\n"
               "Exit status: 0 without problems in the dictionary file, 1 with some, 2 when\n"
               "a file cannot be read.\n",
               g_program, g_program, WordSplitterName()[0] == 'M' ? "MeCab with its dictionary (mecab-ipadic-utf8)"
                                                        : "none (built without MeCab)");
}

// A file, or standard input for "-": a pipe or a device is read to its end
// like a file; only a directory is refused.
bool ReadWholeFile(const std::string& path, std::string& bytes, std::string& error) {
  bool standardInput = path == "-";
  int fd = standardInput ? STDIN_FILENO : open(path.c_str(), O_RDONLY);
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  auto finish = [&](bool ok) {
    if (!standardInput) close(fd);
    return ok;
  };
  struct stat st;
  if (fstat(fd, &st) != 0) {
    error = std::strerror(errno);
    return finish(false);
  }
  if (S_ISDIR(st.st_mode)) {
    error = "is a directory";
    return finish(false);
  }
  if (S_ISREG(st.st_mode)) bytes.reserve(static_cast<size_t>(st.st_size));
  char buffer[1 << 16];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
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

enum class Encoding { Auto, Utf8, Sjis };

bool IsUtf8(Encoding e, std::string_view bytes) { return e == Encoding::Utf8 || (e == Encoding::Auto && LooksLikeUtf8(bytes)); }

// EUC-JP, ISO-2022-JP and UTF-16 files are read as their UTF-8.
void UseUtf8OfOtherEncodings(Encoding e, std::string& bytes) {
  if (e != Encoding::Auto) return;
  TextEncoding found = DetectTextEncoding(bytes, true);
  if (ReadsThroughUtf8(found) && found != TextEncoding::Utf8) bytes = Utf8OfText(found, bytes);
}

std::string BaseName(const std::string& path) {
  if (path == "-") return "standard input";
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

void* OpenSplitter() { return OpenWordSplitter(); }
void CloseSplitter(void* s) { CloseWordSplitter(static_cast<WordSplitter*>(s)); }
void MarkWords(void* s, std::string_view utf8, std::vector<uint8_t>& inside) {
  MarkInsideWords(static_cast<WordSplitter*>(s), utf8, inside);
}

bool WriteAll(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

int Lint(int argc, char** argv) {
  Encoding encoding = Encoding::Auto;
  size_t contexts = 3;
  bool words = true;
  std::vector<std::string> files;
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
    } else if (options && a == "--contexts") {
      char* end = nullptr;
      long n = i + 1 < argc ? std::strtol(argv[i + 1], &end, 10) : -1;
      if (i + 1 >= argc || *end != '\0' || n < 0 || n > 1000) {
        std::fprintf(stderr, "%s: --contexts needs a number from 0 to 1000\n", g_program);
        return 2;
      }
      contexts = static_cast<size_t>(n);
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
    if (!ConvertDictionaryFromUtf8(bytes, sjis, badLine)) {
      std::fprintf(stderr, "%s: %s:%zu: a character has no Shift-JIS form\n", g_program,
                   ShowControls(files[0]).c_str(), badLine);
      return 2;
    }
    bytes = std::move(sjis);
  }
  DictionaryText text = ReadDictionaryText(bytes);
  bytes = std::string();
  FiringIndex index = BuildFiringIndex(text);
  std::vector<Finding> findings = FindFormatProblems(text, index);

  LintReportInput report;
  report.dictionaryName = ShowControls(BaseName(files[0]));
  report.text = &text;
  report.findings = &findings;
  report.contexts = contexts;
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
      if (IsUtf8(encoding, corpus.sjis)) corpus.sjis = ConvertCorpusFromUtf8(corpus.sjis, text);
      corpora.push_back(std::move(corpus));
    }
    WordSource source{OpenSplitter, CloseSplitter, MarkWords};
    bool splitting = words && StartWordSplitting(report.wordsNote);
    if (!words) report.wordsNote = "--no-words";
    // The word boundaries on as many threads as the machine has (at most
    // 8), or KUDEL_THREADS, as for kudel-convert.
    unsigned threads = std::thread::hardware_concurrency();
    threads = threads == 0 ? 1 : std::min(threads, 8u);
    if (const char* forced = std::getenv("KUDEL_THREADS"); forced && *forced) {
      long n = std::strtol(forced, nullptr, 10);
      if (n >= 1) threads = static_cast<unsigned>(std::min<long>(n, 64));
    }
    use = TallyCorpus(text, index, corpora, contexts, splitting ? &source : nullptr, threads);
    StopWordSplitting();
    report.corpus = &use;
    report.corpusFiles = corpora.size();
  }
  if (!WriteAll(FormatLintReport(report))) {
    std::fprintf(stderr, "%s: write error: %s\n", g_program, std::strerror(errno));
    return 2;
  }
  for (const Finding& f : findings) {
    if (IsProblem(f)) return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  if (argc < 2 || std::string(argv[1]) == "-h" || std::string(argv[1]) == "--help") {
    PrintUsage(argc < 2 ? stderr : stdout);
    return argc < 2 ? 2 : 0;
  }
  std::string command = argv[1];
  if (command == "-V" || command == "--version") {
    std::printf("%s 1.41 (the dictionary tool of KUDEL Jr.)\n", g_program);
    return 0;
  }
  if (command == "lint") return Lint(argc - 2, argv + 2);
  std::fprintf(stderr, "%s: unknown command %s\n", g_program, ShowControls(command).c_str());
  PrintUsage(stderr);
  return 2;
}

// Loads a document into the viewer on the headless screen and times the
// load with the first page, the jump to the last page, page turns, a search
// that finds nothing (forward from the first page, backward from the last),
// the jump to 50 %, and with --marks the change marks of its conversion
// (the conversion with the dictionary, the first c, page turns with marks).
//   kudel_bench_viewer FILE [TURNS]
//   kudel_bench_viewer --marks DICTIONARY FILE [TURNS]
// Prints one "name value unit" line per figure.
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/run.h"
#include "documents/viewer.h"
#include "platform/base/heap.h"
#include "platform/dos/dosfs.h"
#include "platform/dos/fileutil.h"
#include "platform/keys/keyboard.h"
#include "platform/platform.h"
#include "platform/screen/vram.h"
#include "text/charset.h"
#include "ui/frame.h"
#include "ui/state.h"

namespace {

// Only the difference between two readings means anything; the steady clock keeps it right even
// when the system time is set during a run.
double Seconds() {
  using Clock = std::chrono::steady_clock;
  return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

// ru_maxrss is the highest resident size the process has had so far, in KiB on Linux. It never
// falls, so a later reading includes whatever ran before it.
long PeakRssKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// The marks of the file's conversion: the conversion into a directory of
// its own, the viewer on the result, the first c, and page turns with the
// marks shown against page turns without them.
int BenchMarks(const std::string& dictionary, const std::string& host, const std::string& dosPath, int turns) {
  std::string dictionaryDos;
  if (!DosPathOfHost(dictionary, dictionaryDos)) return 1;
  size_t cut = dictionaryDos.rfind('\\');
  DictionaryDir = dictionaryDos.substr(0, cut + 1);
  DictionaryName = dictionaryDos.substr(cut + 1);
  size_t slash = dosPath.rfind('\\');
  DocumentDir = dosPath.substr(0, slash + 1);
  DocumentName = dosPath.substr(slash + 1);
  (void)host;
  // mkdtemp writes the real name over the X's, so this has to be a writable array; the clean-up at
  // the end reads the name from it.
  char scratch[] = "/tmp/kudel-bench-marks-XXXXXX";
  if (!mkdtemp(scratch) || chdir(scratch) != 0) return 1;
  double t0 = Seconds();
  if (!RunConversion(';', DictionaryName, DocumentName)) {
    std::fprintf(stderr, "the conversion failed\n");
    return 1;
  }
  double converted = Seconds();
  int phase = 0;
  double loaded = 0, marked = 0, turnedWith = 0, turnedWithout = 0;
  // The key source drives the whole measurement. Each call stamps the moment the previous batch of
  // keys was used up, then pushes the next batch, so a figure is the gap between two neighbouring
  // stamps. That holds only while the source is asked when no pushed key is left.
  SetIdleKeySource([&] {
    double now = Seconds();
    switch (phase++) {
      case 0:
        loaded = now;
        PushKeyBytes("c");
        return true;
      case 1:
        marked = now;
        // Forward first, since the viewer has just opened at the beginning, then back by as many
        // pages. With turns = 7 each loop pushes 3 keys, 6 in all.
        for (int i = 0; i < turns / 2; ++i) PushKeyBytes(" ");
        for (int i = 0; i < turns / 2; ++i) PushKeyBytes("\x12");
        return true;
      case 2:
        turnedWith = now;
        // The second c hides the marks again; its own time falls into the turns without marks.
        PushKeyBytes("c");
        for (int i = 0; i < turns / 2; ++i) PushKeyBytes(" ");
        for (int i = 0; i < turns / 2; ++i) PushKeyBytes("\x12");
        return true;
      case 3:
        turnedWithout = now;
        PushKeyBytes("Q");
        return true;
      default: return false;
    }
  });
  std::string result = ChangeExtension(DocumentName, "KDL");
  ViewDocument(result);
  int pages = (turns / 2) * 2;
  std::printf("conversion %.3f s\n", converted - t0);
  std::printf("marks_first_c %.3f s (the document converted again and checked against the file)\n", marked - loaded);
  std::printf("page_turn_with_marks %.2f us (mean of %d)\n", (turnedWith - marked) * 1e6 / pages, pages);
  std::printf("page_turn_without_marks %.2f us (mean of %d)\n", (turnedWithout - turnedWith) * 1e6 / pages, pages);
  std::printf("peak_rss %.1f MiB\n", static_cast<double>(PeakRssKiB()) / 1024);
  // rmdir removes only an empty directory, so the converted file has to go first.
  std::string kdl = std::string(scratch) + "/";
  std::remove((kdl + result).c_str());
  rmdir(scratch);
  StopPlatform();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string dictionary;
  // argc > 3 makes sure a FILE follows the dictionary. After the shift FILE is argv[1] in both
  // forms: for --marks D F 100, argc goes from 5 to 3 and argv[2] is 100.
  if (argc > 3 && std::string(argv[1]) == "--marks") {
    char dict[PATH_MAX];
    // Both paths are made absolute before the chdir below, after which a relative one would point
    // elsewhere.
    if (!realpath(argv[2], dict)) {
      std::perror(argv[2]);
      return 1;
    }
    dictionary = dict;
    argv += 2;
    argc -= 2;
  }
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s [--marks DICTIONARY] FILE [TURNS]\n", argv[0]);
    return 2;
  }
  int turns = argc > 2 ? std::atoi(argv[2]) : 20000;
  char real[PATH_MAX];
  if (!realpath(argv[1], real)) {
    std::perror(argv[1]);
    return 1;
  }
  std::string host = real;
  // For a file in the root, such as /A.TXT, the last slash is at 0 and the cut leaves an empty
  // string, hence the next line.
  std::string directory = host.substr(0, host.rfind('/'));
  if (directory.empty()) directory = "/";
  if (chdir(directory.c_str()) != 0) {
    std::perror(directory.c_str());
    return 1;
  }
  std::string error;
  StartPlatform(PlatformMode::Headless, error);
  std::string dosPath;
  if (!DosPathOfHost(host, dosPath)) {
    std::fprintf(stderr, "%s: no DOS path\n", real);
    return 1;
  }
  InitScreenTexts();
  DrawMainScreen();
  MenuItem = 2;
  if (!dictionary.empty()) return BenchMarks(dictionary, host, dosPath, turns);
  // Taken after the platform has started and before the document is read, so that the last line
  // printed can show both.
  long rssBefore = PeakRssKiB();

  int phase = 0;
  double start = 0, firstPage = 0, lastPage = 0, turned = 0;
  double missForward = 0, missForwardJapanese = 0, missBackward = 0, atFirst = 0, atHalf = 0;
  SetIdleKeySource([&] {
    double now = Seconds();
    switch (phase++) {
      case 0:
        firstPage = now;
        PushKeyBytes("\t");
        return true;
      case 1:
        lastPage = now;
        // Back towards the start, then forward again: every key turns a page.
        for (int i = 0; i < turns / 2; ++i) PushKeyBytes("\x12");
        for (int i = 0; i < turns / 2; ++i) PushKeyBytes(" ");
        return true;
      case 2:
        turned = now;
        // The g returns to the first page before the search starts, so that jump is part of the
        // figure. The text must not occur in the document, or the search would stop at the hit.
        PushKeyBytes("g/KUDEL-NOT-THERE\r");
        return true;
      case 3:
        missForward = now;
        PushKeyBytes("g/"_sj);
        PushKeyBytes("どこにもあらせん言葉"_sj);
        PushKeyBytes("\r");
        return true;
      case 4:
        missForwardJapanese = now;
        // No text is typed here: N repeats the last search backward, so this is the Japanese text
        // again, after G has gone to the last page.
        PushKeyBytes("GN");
        return true;
      case 5:
        missBackward = now;
        // A step of its own, so that the way back to the first page stays out of the 50 % figure.
        PushKeyBytes("g");
        return true;
      case 6:
        atFirst = now;
        PushKeyBytes(":50%\r");
        return true;
      case 7:
        atHalf = now;
        PushKeyBytes("Q");
        return true;
      default: return false;
    }
  });
  // ViewDocument returns only after the Q of the last step, so the key source has to be in place
  // before it is called.
  start = Seconds();
  ViewDocument(dosPath);

  // An odd count loses one turn to the halving, and turns below 2 leave no pages, which the
  // page_turn line guards against.
  int pages = (turns / 2) * 2;
  std::printf("document_lines %d lines\n", DocumentLineCount);
  std::printf("load_and_first_page %.3f s\n", firstPage - start);
  std::printf("last_page_after_load %.3f ms\n", (lastPage - firstPage) * 1e3);
  std::printf("page_turn %.2f us (mean of %d)\n", pages > 0 ? (turned - lastPage) * 1e6 / pages : 0.0, pages);
  std::printf("search_miss_forward %.1f ms (an ASCII text, from the first page)\n", (missForward - turned) * 1e3);
  std::printf("search_miss_forward_japanese %.1f ms (a Japanese text)\n", (missForwardJapanese - missForward) * 1e3);
  std::printf("search_miss_backward %.1f ms (from the last page)\n", (missBackward - missForwardJapanese) * 1e3);
  std::printf("go_to_50_percent %.3f ms (from the first page)\n", (atHalf - atFirst) * 1e3);
  std::printf("arena_in_use %.1f MiB\n", static_cast<double>(HeapPeakUse()) / (1 << 20));
  std::printf("peak_rss %.1f MiB (%.1f MiB before the load)\n", static_cast<double>(PeakRssKiB()) / 1024,
              static_cast<double>(rssBefore) / 1024);
  StopPlatform();
  return 0;
}

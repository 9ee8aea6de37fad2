// Loads a document into the viewer on the headless screen and times the
// load with the first page, the jump to the last page, and page turns.
//   kudel_bench_viewer FILE [TURNS]
// Prints one "name value unit" line per figure.
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "documents/viewer.h"
#include "platform/base/heap.h"
#include "platform/dos/dosfs.h"
#include "platform/keys/keyboard.h"
#include "platform/platform.h"
#include "platform/screen/vram.h"
#include "ui/frame.h"
#include "ui/state.h"

namespace {

double Seconds() {
  using Clock = std::chrono::steady_clock;
  return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

long PeakRssKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FILE [TURNS]\n", argv[0]);
    return 2;
  }
  int turns = argc > 2 ? std::atoi(argv[2]) : 20000;
  char real[PATH_MAX];
  if (!realpath(argv[1], real)) {
    std::perror(argv[1]);
    return 1;
  }
  std::string host = real;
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
  long rssBefore = PeakRssKiB();

  int phase = 0;
  double start = 0, firstPage = 0, lastPage = 0, turned = 0;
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
        PushKeyBytes("Q");
        return true;
      default:
        return false;
    }
  });
  start = Seconds();
  ViewDocument(dosPath);

  int pages = (turns / 2) * 2;
  std::printf("document_lines %d lines\n", DocumentLineCount);
  std::printf("load_and_first_page %.3f s\n", firstPage - start);
  std::printf("last_page_after_load %.3f ms\n", (lastPage - firstPage) * 1e3);
  std::printf("page_turn %.2f us (mean of %d)\n", pages > 0 ? (turned - lastPage) * 1e6 / pages : 0.0, pages);
  std::printf("arena_in_use %.1f MiB\n", static_cast<double>(HeapPeakUse()) / (1 << 20));
  std::printf("peak_rss %.1f MiB (%.1f MiB before the load)\n", static_cast<double>(PeakRssKiB()) / 1024,
              static_cast<double>(rssBefore) / 1024);
  StopPlatform();
  return 0;
}

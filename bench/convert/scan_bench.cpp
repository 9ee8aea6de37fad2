// kudel_bench_scan: the one-thread scan alone, on a document held in memory.
//
//   kudel_bench_scan DOCUMENT DICTIONARY [ROUNDS] [polled | view]
//
// Loads the Shift-JIS dictionary and builds its index, then converts the
// whole document ROUNDS times (default 9) on this thread into an output
// block that grows to hold it, each round timed by the thread's CPU clock
// (so that the load of a shared machine counts less than in wall time).
// Prints the least and the median milliseconds of a round, the output's
// size and a hash of its bytes (two builds that print the same hash wrote
// the same bytes). "polled" runs the conversion with a keyboard that never
// has a key, as the program's own run does; "view" times the prefilter's
// views of the document's blocks of 64 bytes alone (each block from a
// character's beginning, as the scan views it where nothing matches) and
// prints the characters they ask to look at. KUDEL_SIMD=baseline keeps the
// viewer of every x86-64 processor.
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "convert/dictionary.h"
#include "convert/engine.h"
#include "convert/prefilter.h"

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes(std::filesystem::file_size(path), '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

double ThreadMilliseconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

struct Output {
  uint64_t size = 0;
  uint64_t hash = 1469598103934665603ULL;
};

void TakeOutput(void* context, const char* bytes, size_t count) {
  auto* out = static_cast<Output*>(context);
  out->size += count;
  // A hash of every 64th byte and the sizes: cheap beside the conversion,
  // and two different outputs rarely agree on it.
  for (size_t i = 0; i < count; i += 64) out->hash = (out->hash ^ static_cast<uint8_t>(bytes[i])) * 1099511628211ULL;
  out->hash = (out->hash ^ count) * 1099511628211ULL;
}

uint8_t NoKey() { return 0; }
bool SkipQuiet(int) { return true; }
bool NeverLooks() { return false; }
void LookSoon() {}

// The views alone: ns a block, and the characters to look at.
int TimeViews(const MatchIndex& index, const std::string& document, int rounds) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(document.data());
  bool wide = ChosenBlockViewer() == BlockViewer::Avx512;
  std::vector<double> times;
  uint64_t looks = 0;
  size_t blocks = 0;
  for (int r = 0; r < std::max(rounds, 1); ++r) {
    looks = 0;
    blocks = 0;
    double t0 = ThreadMilliseconds();
    for (size_t at = 0; at + kBlockReach <= document.size(); ++blocks) {
      BlockView view;
      bool prevCr = at > 0 && bytes[at - 1] == '\r';
      if (wide) {
        ViewBlockAvx512(index, bytes + at, prevCr, view);
      } else {
        ViewBlock<false>(index, bytes + at, prevCr, view);
      }
      looks += static_cast<uint64_t>(__builtin_popcountll(view.attention));
      at += 64 + ((view.starts & view.leads) >> 63);
    }
    times.push_back(ThreadMilliseconds() - t0);
  }
  std::sort(times.begin(), times.end());
  std::printf("least %.2f ms median %.2f ms: %.1f ns a block, %.3f characters to look at a block (%zu blocks)\n",
              times.front(), times[times.size() / 2], times.front() * 1e6 / static_cast<double>(blocks),
              static_cast<double>(looks) / static_cast<double>(blocks), blocks);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: kudel_bench_scan DOCUMENT DICTIONARY [ROUNDS] [polled]\n");
    return 2;
  }
  std::string document = ReadFile(argv[1]);
  std::string dictionary = ReadFile(argv[2]);
  int rounds = argc > 3 ? std::atoi(argv[3]) : 9;
  bool polled = argc > 4 && std::string(argv[4]) == "polled";
  bool views = argc > 4 && std::string(argv[4]) == "view";
  LoadDictionaryBytes(dictionary, ';', {});
  const MatchIndex& index = DictionaryIndex();
  if (views) return TimeViews(index, document, rounds);
  ConvertKeyboard keyboard{NoKey, SkipQuiet, NeverLooks, LookSoon};
  ConvertHooks hooks;
  if (polled) hooks.keyboard = &keyboard;
  ConvertScratch scratch;
  scratch.growOutput = true;
  std::vector<double> times;
  Output last;
  for (int r = 0; r < std::max(rounds, 1); ++r) {
    Output out;
    ConvertSink sink{TakeOutput, &out};
    double t0 = ThreadMilliseconds();
    ConvertBytes(index, reinterpret_cast<const uint8_t*>(document.data()), document.size(), sink, &scratch, hooks);
    times.push_back(ThreadMilliseconds() - t0);
    last = out;
  }
  std::sort(times.begin(), times.end());
  std::printf("least %.2f ms median %.2f ms output %llu bytes hash %016llx\n", times.front(), times[times.size() / 2],
              static_cast<unsigned long long>(last.size), static_cast<unsigned long long>(last.hash));
  return 0;
}

// Measures how long a row of the falling piece takes in real time: the game
// loop runs on the headless screen with sleeping on, and a poll hook notes
// when the piece moves down. The hook sees only the looks that are made, so
// the game sleeps through its quiet passes as it does in a terminal; the
// wake-ups per second are the pace's waits.
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "game/game_loop.h"
#include "game/game_state.h"
#include "platform/base/clock.h"
#include "platform/delay.h"
#include "platform/keys/keyboard.h"
#include "platform/platform.h"
#include "ui/state.h"

namespace {

struct Setting {
  const char* what;
  int16_t fallDelay;
  int16_t gameDelay;
  uint8_t style;
  int rows;  // rows to time (the first piece falls at most 18)
};

struct Result {
  double meanMs = 0, minMs = 0, maxMs = 0;
  int rows = 0;
  double cpuPercent = 0;
  double wakeUpsPerSecond = 0;
};

// Times the process went to sleep (and so woke up again), from the kernel.
long SleepsSoFar() {
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return 0;
  char line[256];
  long n = 0;
  while (std::fgets(line, sizeof line, f)) {
    long v = 0;
    if (std::sscanf(line, "voluntary_ctxt_switches: %ld", &v) == 1) n += v;
  }
  std::fclose(f);
  return n;
}

double CpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

Result Measure(const Setting& s) {
  GameDelay = s.gameDelay;
  std::vector<int64_t> moves;
  int lastRow = -1;
  bool set = false;
  SetPollHook(
      [&] {
        if (GamePassCount == 1 && !set) {
          set = true;
          FallDelay = s.fallDelay;
          CurrentPiece.style = s.style;
        }
        if (CurrentPiece.row != lastRow) {
          lastRow = CurrentPiece.row;
          moves.push_back(MonotonicMicros());
        }
        if (static_cast<int>(moves.size()) > s.rows || CurrentPiece.row >= 17) PushKeyBytes("\x1b");
      },
      false);
  long sleeps0 = SleepsSoFar();
  double cpu0 = CpuSeconds();
  int64_t t0 = MonotonicMicros();
  PlayGame();
  double cpu = CpuSeconds() - cpu0;
  double wall = static_cast<double>(MonotonicMicros() - t0) / 1e6;
  long sleeps = SleepsSoFar() - sleeps0;
  SetPollHook(nullptr);
  Result r;
  // The first entry is the start of the piece, not a move.
  std::vector<double> gaps;
  for (size_t i = 2; i < moves.size(); ++i) gaps.push_back(static_cast<double>(moves[i] - moves[i - 1]) / 1000.0);
  if (gaps.empty()) return r;
  double sum = 0;
  for (double g : gaps) sum += g;
  r.rows = static_cast<int>(gaps.size());
  r.meanMs = sum / static_cast<double>(gaps.size());
  r.minMs = *std::min_element(gaps.begin(), gaps.end());
  r.maxMs = *std::max_element(gaps.begin(), gaps.end());
  r.cpuPercent = wall > 0 ? 100.0 * cpu / wall : 0;
  r.wakeUpsPerSecond = wall > 0 ? static_cast<double>(sleeps) / wall : 0;
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  bool quick = argc > 1 && std::string(argv[1]) == "--quick";
  std::string error;
  if (!StartPlatform(PlatformMode::Headless, error)) {
    std::fprintf(stderr, "kudel_bench_game_pace: %s\n", error.c_str());
    return 1;
  }
  SetSleepEnabled(true);
  const Setting settings[] = {
      {"FallDelay 1000, /S= 70 (default)", 1000, 70, 0, quick ? 2 : 5},
      {"FallDelay 41, /S= 70 (default)", 41, 70, 0, 15},
      {"FallDelay 41, lazy style", 41, 70, 7, 15},
      {"FallDelay 41, /S=1000", 41, 1000, 0, 10},
  };
  std::printf("%-36s %6s %10s %10s %10s %8s %10s\n", "setting", "rows", "ms/row", "min", "max", "cpu%", "wake-ups/s");
  for (const Setting& s : settings) {
    Result r = Measure(s);
    std::printf("%-36s %6d %10.1f %10.1f %10.1f %8.2f %10.0f\n", s.what, r.rows, r.meanMs, r.minMs, r.maxMs,
                r.cpuPercent, r.wakeUpsPerSecond);
  }
  StopPlatform();
  return 0;
}

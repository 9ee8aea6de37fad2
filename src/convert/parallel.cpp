#include "convert/parallel.h"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "convert/dictionary.h"
#include "platform/screen/present.h"
#include "text/leadbyte.h"

namespace {

constexpr size_t kDefaultWindow = size_t{8} << 20;  // bytes read before they are cut and converted
constexpr size_t kDefaultMinimum = size_t{4} << 20;  // smaller inputs are converted on one thread
constexpr unsigned kMostThreads = 8;

unsigned g_threads = 0;
size_t g_window = kDefaultWindow;
size_t g_minimum = kDefaultMinimum;

// The engine's buffers for piece k of a round (the pieces of one round
// are converted at the same time, those of two rounds never), kept from
// round to round and from one conversion to the next.
std::vector<ConvertScratch> g_scratch;
// The same for the conversions on the calling thread.
ConvertScratch g_ownScratch;

// Byte pairs that stand next to each other in some key (a bit each), and the
// bytes that begin a key.
std::vector<uint8_t> g_pairInKey;
bool g_beginsKey[256];
uint64_t g_cutGeneration = ~uint64_t{0};

unsigned ThreadCount() {
  if (g_threads != 0) return g_threads;
  if (const char* forced = std::getenv("KUDEL_THREADS"); forced && *forced) {
    long n = std::strtol(forced, nullptr, 10);
    if (n >= 1) return static_cast<unsigned>(std::min<long>(n, 64));
  }
  unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : std::min(n, kMostThreads);
}

// The source's bytes, read ahead (in a buffer that is not cleared first).
struct Window {
  std::unique_ptr<uint8_t[]> bytes;
  size_t capacity = 0;
  size_t size = 0;
  bool atEnd = false;
  bool failed = false;
  uint8_t* data() { return bytes.get(); }
};

void Reserve(Window& w, size_t target) {
  if (w.capacity >= target) return;
  std::unique_ptr<uint8_t[]> bigger(new uint8_t[target]);
  if (w.size) std::memcpy(bigger.get(), w.bytes.get(), w.size);
  w.bytes = std::move(bigger);
  w.capacity = target;
}

// Reads until the window holds target bytes or the source ends.
void Fill(Window& w, const ConvertSource& source, size_t target) {
  Reserve(w, target);
  while (!w.atEnd && w.size < target) {
    size_t got = 0;
    if (!source.read(source.context, reinterpret_cast<char*>(w.data()) + w.size, target - w.size, got)) {
      w.failed = true;
      w.atEnd = true;
    } else if (got == 0) {
      w.atEnd = true;
    }
    w.size += got;
  }
}

// Bytes from memory, then (optionally) the rest of another source.
struct Replay {
  const uint8_t* bytes = nullptr;
  size_t size = 0;
  size_t pos = 0;
  bool failAtEnd = false;              // a read error after the bytes
  const ConvertSource* rest = nullptr;  // or the rest of this source
};

bool ReadReplay(void* context, char* buffer, size_t capacity, size_t& got) {
  auto& r = *static_cast<Replay*>(context);
  got = 0;
  if (r.pos < r.size) {
    got = std::min(capacity, r.size - r.pos);
    std::memcpy(buffer, r.bytes + r.pos, got);
    r.pos += got;
    return true;
  }
  if (r.failAtEnd) return false;
  if (r.rest) return r.rest->read(r.rest->context, buffer, capacity, got);
  return true;
}

void WriteToString(void* context, const char* bytes, size_t count) {
  static_cast<std::string*>(context)->append(bytes, count);
}

// The countdown of a conversion that goes on after lines counted before.
struct ShiftedCount {
  const ConvertHooks* hooks;
  int32_t before;
};

void ReportShifted(void* context, int32_t lineCount) {
  auto& s = *static_cast<ShiftedCount*>(context);
  s.hooks->lineRead(s.hooks->context, s.before + lineCount);
}

// The rest on this thread, from a point where the conversion stands at the
// top level: the replayed bytes first, then the rest of the source.
ConvertResult ConvertRestSerially(Replay& replay, const ConvertSink& sink, const ConvertHooks& hooks, int32_t linesBefore) {
  ConvertSource source{ReadReplay, &replay};
  ShiftedCount shifted{&hooks, linesBefore};
  ConvertHooks inner = hooks;
  if (hooks.lineRead) {
    inner.lineRead = ReportShifted;
    inner.context = &shifted;
  }
  return ConvertStreamSerial(source, sink, inner, &g_ownScratch);
}

// One piece of a window: what it converts to and the line ends in it.
struct Piece {
  std::string output;
  int32_t lineCount = 0;
};

// The pieces of one window.
struct Batch {
  std::vector<Piece> pieces;
  size_t count = 0;
  const uint8_t* data = nullptr;  // the window
  std::vector<size_t> cuts;        // piece k is data[cuts[k], cuts[k + 1])
};

// The threads that convert the pieces: started when a conversion first
// needs them and kept, asleep, for the program's life. Each round hands out
// its jobs, one to each thread that is free.
struct Crew {
  std::mutex lock;
  std::condition_variable wake;
  std::condition_variable done;
  unsigned threadCount = 0;
  std::function<void(size_t)> job;
  size_t jobs = 0;      // in this round
  size_t next = 0;      // the next to take
  size_t finished = 0;  // of this round
};

void RunCrewThread(Crew& crew) {
  std::unique_lock<std::mutex> held(crew.lock);
  for (;;) {
    crew.wake.wait(held, [&crew] { return crew.next < crew.jobs; });
    size_t k = crew.next++;
    held.unlock();
    crew.job(k);
    held.lock();
    if (++crew.finished == crew.jobs) crew.done.notify_all();
  }
}

// The crew with at least this many threads (called between rounds only).
// It is never destroyed: its threads are detached and end with the program.
// The threads take no signal sent to the program (the terminal's, the
// user's): those go to the program's own thread, as they did before there
// were others. Faults of their own still reach them.
Crew& SharedCrew(unsigned threads) {
  static Crew* crew = new Crew;
  if (crew->threadCount >= threads) return *crew;
  sigset_t blocked;
  sigset_t before;
  sigfillset(&blocked);
  for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS}) sigdelset(&blocked, fault);
  pthread_sigmask(SIG_BLOCK, &blocked, &before);
  // A thread the system refuses (an address-space or process limit) leaves
  // the crew smaller; the conversion gets by with fewer, or on its own thread.
  while (crew->threadCount < threads) {
    pthread_t thread;
    auto run = [](void* c) -> void* {
      RunCrewThread(*static_cast<Crew*>(c));
      return nullptr;
    };
    if (pthread_create(&thread, nullptr, run, crew) != 0) break;
    pthread_detach(thread);
    ++crew->threadCount;
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return *crew;
}

void StartRound(Crew& crew, size_t jobs, std::function<void(size_t)> job) {
  {
    std::lock_guard<std::mutex> held(crew.lock);
    crew.job = std::move(job);
    crew.jobs = jobs;
    crew.next = 0;
    crew.finished = 0;
  }
  crew.wake.notify_all();
}

void WaitForRound(Crew& crew) {
  std::unique_lock<std::mutex> held(crew.lock);
  crew.done.wait(held, [&crew] { return crew.finished == crew.jobs; });
}

// The line ends of a piece: its CRs, and its LFs that follow no CR (a piece
// begins behind bytes that are no control bytes).
int32_t CountLineEnds(const uint8_t* from, const uint8_t* to) {
  int32_t count = 0;
  uint8_t before = 0;
  for (const uint8_t* p = from; p < to; ++p) {
    if (*p == '\r' || (*p == '\n' && before != '\r')) ++count;
    before = *p;
  }
  return count;
}

// Converts piece k of the batch.
void ConvertPiece(Batch& batch, size_t k, bool countLines) {
  Piece& piece = batch.pieces[k];
  const uint8_t* from = batch.data + batch.cuts[k];
  const uint8_t* to = batch.data + batch.cuts[k + 1];
  Replay bytes{from, static_cast<size_t>(to - from), 0, false, nullptr};
  ConvertStreamSerial({ReadReplay, &bytes}, {WriteToString, &piece.output}, ConvertHooks{}, &g_scratch[k]);
  piece.lineCount = countLines ? CountLineEnds(from, to) : 0;
}

// The first point at or after from (and before to) where the input may be cut.
size_t FindCut(const uint8_t* data, size_t from, size_t to) {
  for (size_t p = std::max<size_t>(from, 2); p < to; ++p) {
    if (MayCutAt(data, p)) return p;
  }
  return SIZE_MAX;
}

// The last point before to (and after from) where the input may be cut.
size_t FindLastCut(const uint8_t* data, size_t from, size_t to) {
  for (size_t p = to; p > from + 2; --p) {
    if (MayCutAt(data, p - 1)) return p - 1;
  }
  return SIZE_MAX;
}

}  // namespace

void BuildCutTable() {
  if (g_cutGeneration == DictionaryGeneration && !g_pairInKey.empty()) return;
  g_pairInKey.assign((size_t{1} << 16) / 8, 0);
  std::memset(g_beginsKey, 0, sizeof g_beginsKey);
  const std::vector<DictionaryEntry*>& entries = EntriesInOrder();
  for (size_t n = 0; n < entries.size(); ++n) {
    if (n + 16 < entries.size()) __builtin_prefetch(entries[n + 16]);
    std::string_view key = EntryKey(entries[n]);
    if (key.empty()) continue;
    g_beginsKey[static_cast<uint8_t>(key[0])] = true;
    for (size_t i = 0; i + 1 < key.size(); ++i) {
      unsigned pair = (static_cast<unsigned>(static_cast<uint8_t>(key[i])) << 8) | static_cast<uint8_t>(key[i + 1]);
      g_pairInKey[pair >> 3] = static_cast<uint8_t>(g_pairInKey[pair >> 3] | (1u << (pair & 7)));
    }
  }
  g_cutGeneration = DictionaryGeneration;
}

bool MayCutAt(const uint8_t* data, size_t p) {
  if (p < 2) return false;
  uint8_t first = data[p - 2];
  uint8_t second = data[p - 1];
  if (first < 0x20 || second < 0x20) return false;
  if (IsLeadByte(second)) return false;
  if (g_beginsKey[second]) return false;
  unsigned pair = (static_cast<unsigned>(first) << 8) | second;
  return ((g_pairInKey[pair >> 3] >> (pair & 7)) & 1) == 0;
}

void SetParallelConversion(unsigned threads, size_t windowBytes, size_t minimumBytes) {
  g_threads = threads;
  g_window = windowBytes;
  g_minimum = minimumBytes;
}

void ResetParallelConversion() {
  g_threads = 0;
  g_window = kDefaultWindow;
  g_minimum = kDefaultMinimum;
}

ConvertResult ConvertStream(const ConvertSource& source, const ConvertSink& sink, const ConvertHooks& hooks) {
  unsigned threads = ThreadCount();
  if (threads <= 1) return ConvertStreamSerial(source, sink, hooks, &g_ownScratch);
  Crew& crew = SharedCrew(threads);
  if (crew.threadCount == 0) return ConvertStreamSerial(source, sink, hooks, &g_ownScratch);
  // Two windows: while the pieces of one are converted, the next is read
  // and the outputs of the one before are written.
  Window windows[2];
  Window* w = &windows[0];
  Window* next = &windows[1];
  Batch batches[2];
  Batch* converting = &batches[0];
  Batch* written = &batches[1];  // converted, not written yet
  for (Batch& b : batches) b.pieces.resize(threads);
  if (g_scratch.size() < threads) g_scratch.resize(threads);
  int32_t lines = 0;
  Fill(*w, source, g_window);
  if (w->size == 0) {
    // An empty input needs neither the index nor the cut table.
    Replay replay{w->data(), 0, 0, w->failed, nullptr};
    return ConvertRestSerially(replay, sink, hooks, 0);
  }
  // The table of cut points is built on the crew while the index is built.
  EntriesInOrder();  // made here, read by both
  StartRound(crew, 1, [](size_t) { BuildCutTable(); });
  DictionaryIndex();
  WaitForRound(crew);
  bool first = true;

  // The outputs of the batch before, in order; false when ESC stopped the
  // conversion (its closing lines written).
  auto writeBatch = [&](Batch& batch) {
    for (size_t k = 0; k < batch.count; ++k) {
      Piece& piece = batch.pieces[k];
      if (hooks.keyboard) {
        // The keyboard between pieces: ESC stops where this piece begins.
        hooks.keyboard->lookSoon();
        for (uint8_t key; (key = hooks.keyboard->poll()) != 0;) {
          if (key == 0x1B) {
            std::string_view closing = StopLines(hooks.stopLineEnd);
            sink.write(sink.context, closing.data(), closing.size());
            return false;
          }
        }
      }
      if (!piece.output.empty()) sink.write(sink.context, piece.output.data(), piece.output.size());
      if (hooks.lineRead) {
        lines += piece.lineCount;
        hooks.lineRead(hooks.context, lines);
      }
    }
    batch.count = 0;
    return true;
  };

  for (;;) {
    // A small input, a read error, or nothing to cut at: the rest on this thread.
    size_t last = w->atEnd ? w->size : FindLastCut(w->data(), 0, w->size);
    bool serial = (first && w->atEnd && w->size < g_minimum) || w->failed || last == SIZE_MAX;
    first = false;
    // The pieces of data[0, last): cut near equal shares.
    std::vector<size_t> cuts{0};
    if (!serial) {
      for (unsigned k = 1; k < threads; ++k) {
        size_t from = std::max(cuts.back() + 1, last / threads * k);
        if (from >= last) break;
        size_t cut = FindCut(w->data(), from, last);
        if (cut == SIZE_MAX) break;
        cuts.push_back(cut);
      }
      cuts.push_back(last);
      serial = cuts.size() == 2;  // nowhere to cut but at the end
    }
    if (serial) {
      if (!writeBatch(*written)) return ConvertResult::Stopped;
      Replay replay{w->data(), w->size, 0, w->failed, w->atEnd ? nullptr : &source};
      return ConvertRestSerially(replay, sink, hooks, lines);
    }
    // What is on the screen (the progress note) is drawn before the work.
    if (hooks.keyboard) FlushScreen();
    // The pieces on the crew's threads.
    converting->count = cuts.size() - 1;
    converting->data = w->data();
    converting->cuts = cuts;
    for (size_t k = 0; k < converting->count; ++k) {
      Piece& piece = converting->pieces[k];
      piece.output.clear();
      piece.output.reserve((cuts[k + 1] - cuts[k]) + (cuts[k + 1] - cuts[k]) / 8);
    }
    bool countLines = hooks.lineRead != nullptr;
    StartRound(crew, converting->count, [batch = converting, countLines](size_t k) { ConvertPiece(*batch, k, countLines); });
    // Meanwhile the next window is read, beginning with what lies after the
    // last cut, and the outputs of the window before are written.
    bool more = !(last == w->size && w->atEnd);
    if (more) {
      size_t tail = w->size - last;
      size_t target = std::max(g_window, tail + 1);
      next->size = 0;
      Reserve(*next, target);
      std::memcpy(next->data(), w->data() + last, tail);
      next->size = tail;
      next->atEnd = false;
      next->failed = false;
      Fill(*next, source, target);
    }
    bool going = writeBatch(*written);
    WaitForRound(crew);
    if (!going) return ConvertResult::Stopped;
    std::swap(converting, written);
    if (!more) return writeBatch(*written) ? ConvertResult::Complete : ConvertResult::Stopped;
    std::swap(w, next);
  }
}

#include "convert/parallel.h"

#include <malloc.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <condition_variable>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <string_view>
#include <thread>
#include <vector>

#include "convert/dictionary.h"
#include "text/leadbyte.h"
#include "text/lineends.h"
#include "platform/base/threads.h"

namespace {

// The bytes of a piece, once under way: small enough that a piece and the
// engine's blocks stay in a core's own cache (1 MiB pieces measured slower
// and touched twice the memory).
constexpr size_t kDefaultPiece = size_t{256} << 10;
// Pieces in hand for each thread: one being converted, one done and waiting
// for its turn to be written, so that a thread goes on with the next piece
// while the pieces before it are written (with one each, the threads waited
// for the writes; three each measured no faster and touched more memory).
constexpr size_t kSlotsPerThread = 2;
constexpr size_t kFirstPiece = size_t{64} << 10;       // the first piece: output starts at once
constexpr size_t kDefaultMinimum = size_t{512} << 10;  // smaller documents are converted on one thread
constexpr size_t kLongestPiece = 4;                    // pieces without a cut: at most this many times a piece
constexpr size_t kLookBehind = 8;                      // bytes before a share that its first cut may look at
constexpr size_t kLookAhead = size_t{64} << 10;        // bytes after a share read at a time, where no cut came
// Bytes after a share read with it: the first point to cut at is mostly a
// few bytes behind the share (more is read where it is not).
constexpr size_t kReadAhead = size_t{4} << 10;
constexpr unsigned kMostThreads = 8;
constexpr size_t kThreadStack = size_t{2} << 20;
// Address space kept free beside the threads' buffers and stacks.
constexpr size_t kSpareAddressSpace = size_t{64} << 20;
// The engine's own buffers of a piece (its input and output blocks).
constexpr size_t kEngineBuffers = size_t{1} << 19;

unsigned g_threads = 0;
size_t g_piece = kDefaultPiece;
size_t g_minimum = kDefaultMinimum;
size_t g_addressSpace = 0;
unsigned g_lastThreads = 0;

// The engine's buffers of the conversions on the calling thread.
ConvertScratch g_ownScratch;

// Byte pairs that stand next to each other in some key (a bit each), and the
// bytes that begin a key.
std::vector<uint8_t> g_pairInKey;
bool g_beginsKey[256];
uint64_t g_cutGeneration = ~uint64_t{0};

bool MayCutBetween(uint8_t first, uint8_t second) {
  if (first < 0x20 || second < 0x20) return false;
  if (IsLeadByte(second)) return false;
  if (g_beginsKey[second]) return false;
  unsigned pair = (static_cast<unsigned>(first) << 8) | second;
  return ((g_pairInKey[pair >> 3] >> (pair & 7)) & 1) == 0;
}

unsigned ThreadCount() {
  if (g_threads != 0) return g_threads;
  if (const char* forced = std::getenv("KUDEL_THREADS"); forced && *forced) {
    long n = std::strtol(forced, nullptr, 10);
    if (n >= 1) return static_cast<unsigned>(std::min<long>(n, 64));
  }
  unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : std::min(n, kMostThreads);
}

// The address space the process may still take under its limit (ulimit
// -v), or SIZE_MAX when it has none.
size_t AddressSpaceLeft() {
  if (g_addressSpace != 0) return g_addressSpace;
  struct rlimit limit;
  if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return SIZE_MAX;
  size_t used = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    unsigned long pages = 0;
    if (std::fscanf(f, "%lu", &pages) == 1) used = pages * static_cast<size_t>(sysconf(_SC_PAGESIZE));
    std::fclose(f);
  }
  auto cap = static_cast<size_t>(limit.rlim_cur);
  return cap > used ? cap - used : 0;
}

// Bytes of a buffer that is kept: made without clearing, grown when a piece
// needs more.
struct Buffer {
  std::unique_ptr<uint8_t[]> bytes;
  size_t capacity = 0;
  uint8_t* data() { return bytes.get(); }
};

// Room for at least size bytes, the first keep bytes kept; false when the
// memory cannot be had.
bool Reserve(Buffer& b, size_t size, size_t keep = 0) {
  if (b.capacity >= size) return true;
  size_t target = std::max(size, b.capacity + b.capacity / 2);
  std::unique_ptr<uint8_t[]> bigger(new (std::nothrow) uint8_t[target]);
  if (!bigger && target > size) bigger.reset(new (std::nothrow) uint8_t[target = size]);
  if (!bigger) return false;
  if (keep) std::memcpy(bigger.get(), b.bytes.get(), keep);
  b.bytes = std::move(bigger);
  b.capacity = target;
  return true;
}

// The same, or the end of the program as for any memory that cannot be
// had (the program's handler for it).
void ReserveOrEnd(Buffer& b, size_t size, size_t keep) {
  if (Reserve(b, size, keep)) return;
  if (std::new_handler handler = std::get_new_handler()) handler();
  std::abort();
}

// Room for at least size bytes in an engine's output block (its old bytes
// dropped); false when the memory cannot be had.
bool ReserveBlock(UnclearedBlock<char>& b, size_t size) {
  if (b.size() >= size) return true;
  // Asked for first without the end of the program where it is short.
  void* probe = ::operator new(size, std::nothrow);
  if (!probe) return false;
  ::operator delete(probe);
  UnclearedBlock<char> bigger;
  bigger.reserve(size);
  bigger.resize(size);
  b.swap(bigger);
  return true;
}

// The engine's output, which it gives once, at its end, from the block
// that the slot lent it: only its size is taken.
void NoteOutputSize(void* context, const char*, size_t count) { *static_cast<size_t*>(context) = count; }

// Bytes from memory, then (optionally) the rest of another source.
struct Replay {
  const uint8_t* bytes = nullptr;
  size_t size = 0;
  size_t pos = 0;
  bool failAtEnd = false;               // a read error after the bytes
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

// UTF-8 read from a source and handed to the engine as its Shift-JIS form.
struct DecodingSource {
  const ConvertSource* raw;
  const Utf8Form* form;
  Utf8Marks* marks;
  Buffer bytes;  // UTF-8 read, from at on
  size_t at = 0;
  size_t end = 0;
  Buffer ready;  // Shift-JIS, from readyAt on
  size_t readyAt = 0;
  size_t readySize = 0;
  bool ended = false;
};

constexpr size_t kDecodeBlock = size_t{1} << 16;

bool ReadDecoded(void* context, char* buffer, size_t capacity, size_t& got) {
  auto& d = *static_cast<DecodingSource*>(context);
  got = 0;
  while (d.readyAt == d.readySize) {
    if (d.ended && d.at == d.end) return true;
    if (!d.ended) {
      // The unfinished sequence at the end goes to the front, more behind it.
      size_t left = d.end - d.at;
      std::memmove(d.bytes.data(), d.bytes.data() + d.at, left);
      d.at = 0;
      d.end = left;
      size_t n = 0;
      if (!d.raw->read(d.raw->context, reinterpret_cast<char*>(d.bytes.data()) + d.end, d.bytes.capacity - d.end, n)) {
        return false;
      }
      if (n == 0) d.ended = true;
      d.end += n;
    }
    size_t consumed = 0;
    d.readySize =
        DecodeUtf8Block(*d.form, d.bytes.data() + d.at, d.end - d.at, d.ended, d.ready.data(), *d.marks, consumed);
    d.readyAt = 0;
    d.at += consumed;
  }
  got = std::min(capacity, d.readySize - d.readyAt);
  std::memcpy(buffer, d.ready.data() + d.readyAt, got);
  d.readyAt += got;
  return true;
}

// The engine's Shift-JIS written to a sink in UTF-8.
struct EncodingSink {
  const ConvertSink* sink;
  const Utf8Form* form;
  Utf8Marks* marks;
  SjisEncodeState state;
  Buffer bytes;
};

void WriteEncoded(void* context, const char* sjis, size_t count) {
  auto& e = *static_cast<EncodingSink*>(context);
  while (count > 0) {
    size_t take = std::min(count, kDecodeBlock);
    size_t n = EncodeSjisBlock(*e.form, reinterpret_cast<const uint8_t*>(sjis), take, false, e.state, *e.marks,
                               e.bytes.data());
    if (n) e.sink->write(e.sink->context, reinterpret_cast<const char*>(e.bytes.data()), n);
    sjis += take;
    count -= take;
  }
  // The marks written back are dropped now and then.
  if (e.marks->nextByte > kDecodeBlock) {
    e.marks->bytes.erase(e.marks->bytes.begin(), e.marks->bytes.begin() + static_cast<ptrdiff_t>(e.marks->nextByte));
    e.marks->lengths.erase(e.marks->lengths.begin(), e.marks->lengths.begin() + static_cast<ptrdiff_t>(e.marks->next));
    e.marks->nextByte = 0;
    e.marks->next = 0;
  }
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

// The document (or its rest, from a point where the conversion stands at
// the top level) on this thread; in UTF-8 from the encoder's state state.
ConvertResult ConvertSerially(const ConvertSource& source, const ConvertSink& sink, const ConvertHooks& hooks,
                              const Utf8Form* form, SjisEncodeState state, int32_t linesBefore) {
  ShiftedCount shifted{&hooks, linesBefore};
  ConvertHooks inner = hooks;
  if (hooks.lineRead && linesBefore != 0) {
    inner.lineRead = ReportShifted;
    inner.context = &shifted;
  }
  if (!form) return ConvertStreamSerial(source, sink, inner, &g_ownScratch);
  Utf8Marks marks;
  DecodingSource decoding{&source, form, &marks, {}, 0, 0, {}, 0, 0, false};
  ReserveOrEnd(decoding.bytes, kDecodeBlock, 0);
  ReserveOrEnd(decoding.ready, 2 * kDecodeBlock, 0);
  EncodingSink encoding{&sink, form, &marks, state, {}};
  ReserveOrEnd(encoding.bytes, EncodedRoom(kDecodeBlock), 0);
  ConvertResult result =
      ConvertStreamSerial({ReadDecoded, &decoding, source.neverWaits}, {WriteEncoded, &encoding}, inner, &g_ownScratch);
  size_t n = EncodeSjisBlock(*form, nullptr, 0, true, encoding.state, marks, encoding.bytes.data());
  if (n) sink.write(sink.context, reinterpret_cast<const char*>(encoding.bytes.data()), n);
  return result;
}

// One piece of the document and what it converts to, with the buffers
// that it is converted in: kept from piece to piece and from one
// conversion to the next.
struct Slot {
  Buffer in;  // the document's bytes
  size_t inSize = 0;
  bool last = false;  // the document ends with it
  // Shift-JIS: the engine's output, written there by the engine itself.
  UnclearedBlock<char> converted;
  Buffer encoded;  // UTF-8: the engine's output encoded
  size_t outSize = 0;
  Utf8Marks marks;
  SjisEncodeState endState;  // UTF-8: the encoder's after the piece, from a clean start
  int32_t lines = 0;
  size_t pieceAt = 0;  // the piece is in[pieceAt, pieceAt + inSize), or in the thread's own buffer
  // A document read by the threads themselves: the share of the document
  // that the piece begins in, and where it was found to begin and end.
  const DocumentFile* file = nullptr;
  uint64_t shareFrom = 0;
  uint64_t shareTo = 0;
  uint64_t begin = 0;
  uint64_t end = 0;
  bool unfinished = false;  // no point to cut at near the share's end, or a read error
  bool polled = false;      // the keyboard is polled between pieces
  // The job; the conversion whose threads write its pieces themselves.
  struct Pipeline* writer = nullptr;
  const MatchIndex* index = nullptr;
  const Utf8Form* form = nullptr;
  bool countLines = false;
  bool done = false;
};

std::vector<std::unique_ptr<Slot>> g_slots;

// The Shift-JIS output of a UTF-8 piece is encoded in steps of this many
// bytes, which the encoder reads from the closest cache.
constexpr size_t kEncodeStep = size_t{1} << 16;

// A UTF-8 piece is decoded in steps of at most this many bytes; where the
// engine has room for fewer than twice kDecodeStash, through a stash.
constexpr size_t kDecodeStep = size_t{1} << 15;
constexpr size_t kDecodeStash = 64;

// Encodes count bytes of the piece's Shift-JIS behind the piece's UTF-8 so
// far, from the encoder's state after the bytes before.
void EncodeIntoSlot(Slot& s, const uint8_t* from, size_t count) {
  while (count > 0) {
    size_t take = std::min(count, kEncodeStep);
    ReserveOrEnd(s.encoded, s.outSize + EncodedRoom(take), s.outSize);
    s.outSize += EncodeSjisBlock(*s.form, from, take, false, s.endState, s.marks, s.encoded.data() + s.outSize);
    from += take;
    count -= take;
  }
}

// The engine's output of a UTF-8 piece, encoded as it comes.
void WriteEncodedToSlot(void* context, const char* bytes, size_t count) {
  EncodeIntoSlot(*static_cast<Slot*>(context), reinterpret_cast<const uint8_t*>(bytes), count);
}

bool LoadShare(Slot& s, Buffer& in);

// A UTF-8 piece in memory, read by the engine as its Shift-JIS form.
struct PieceDecoder {
  const Utf8Form* form;
  const uint8_t* bytes;
  size_t size;
  size_t at;  // bytes[0, at) are decoded
  bool last;  // the document ends with the piece
  Utf8Marks* marks;
  // Where the engine has little room: a few characters decoded here and
  // handed over from stashAt on.
  uint8_t stash[2 * kDecodeStash];
  size_t stashAt;
  size_t stashSize;
};

bool ReadPieceDecoded(void* context, char* buffer, size_t capacity, size_t& got) {
  auto& d = *static_cast<PieceDecoder*>(context);
  got = 0;
  while (d.stashAt == d.stashSize && d.at < d.size) {
    // The decoder writes at most two bytes for each byte it takes.
    size_t room = capacity / 2;
    uint8_t* into = reinterpret_cast<uint8_t*>(buffer);
    bool stashed = room < kDecodeStash;
    if (stashed) {
      into = d.stash;
      room = kDecodeStash;
    }
    size_t take = std::min({d.size - d.at, room, kDecodeStep});
    size_t consumed = 0;
    size_t n =
        DecodeUtf8Block(*d.form, d.bytes + d.at, take, d.last && d.at + take == d.size, into, *d.marks, consumed);
    // A piece that is not the document's last ends behind whole
    // characters; anything left there is dropped, as a decoder told that
    // the text goes on leaves it.
    d.at = consumed == 0 && n == 0 ? d.size : d.at + consumed;
    if (!stashed) {
      got = n;
      if (n) return true;
      continue;
    }
    d.stashAt = 0;
    d.stashSize = n;
  }
  got = std::min(capacity, d.stashSize - d.stashAt);
  std::memcpy(buffer, d.stash + d.stashAt, got);
  d.stashAt += got;
  return true;
}

// The bytes of a piece to write.
const char* OutputOf(const Slot& s) {
  return s.form ? reinterpret_cast<const char*>(s.encoded.bytes.get()) : s.converted.data();
}

// Converts a piece (on a thread of the crew).
void ConvertSlot(Slot& s) {
  // The piece's bytes: in the slot (read by the calling thread) or in the
  // thread's own buffer (read by the thread), where they stay in its
  // core's cache.
  thread_local Buffer own;
  if (s.file && !LoadShare(s, own)) return;
  const uint8_t* piece = (s.file ? own.data() : s.in.data()) + s.pieceAt;
  thread_local ConvertScratch scratch;
  if (s.form) {
    // Decoded a step at a time into the engine's input block, and the
    // engine's output handed to the encoder whenever its block is full:
    // each step's bytes are taken on while they are in the core's cache,
    // and the piece needs no buffer of its whole Shift-JIS form.
    ClearUtf8Marks(s.marks);
    s.outSize = 0;
    s.endState = SjisEncodeState{};
    PieceDecoder decoder{s.form, piece, s.inSize, 0, s.last, &s.marks, {}, 0, 0};
    scratch.growOutput = false;
    scratch.outputBlock = kEncodeStep;
    ConvertStreamSerial(*s.index, {ReadPieceDecoded, &decoder, true}, {WriteEncodedToSlot, &s}, {}, &scratch);
  } else {
    // Converted where it lies, into the slot's own block (the engine grows
    // it where the piece needs more).
    scratch.growOutput = true;
    scratch.outputBlock = 0;
    scratch.output.swap(s.converted);
    size_t written = 0;
    ConvertBytes(*s.index, piece, s.inSize, {NoteOutputSize, &written}, &scratch);
    s.converted.swap(scratch.output);
    s.outSize = written;
  }
  // A piece begins behind bytes that are no control bytes.
  s.lines = s.countLines ? static_cast<int32_t>(CountLineEnds(piece, s.inSize, 0)) : 0;
}

// Reads count bytes of the file from at on (fewer at its end); false on a
// read error.
bool ReadAt(const DocumentFile& f, uint64_t at, uint8_t* into, size_t count, size_t& got) {
  got = 0;
  while (got < count) {
    ssize_t n = pread(f.fd, into + got, count - got, static_cast<off_t>(f.offset + at + got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return true;
}

// The first point in [from, to) of bytes in front of which the document
// may be cut, or SIZE_MAX. bytes[0] is the document's first byte or lies
// at least 8 bytes before from.
size_t FirstCutIn(const Utf8Form* form, const uint8_t* bytes, size_t from, size_t to) {
  for (size_t at = std::max<size_t>(from, 2); at < to; ++at) {
    if (form) {
      uint8_t first;
      uint8_t second;
      if (Utf8PairBefore(bytes, at, first, second) && MayCutBetween(first, second)) return at;
    } else if (MayCutBetween(bytes[at - 2], bytes[at - 1])) {
      return at;
    }
  }
  return SIZE_MAX;
}

// The piece of a share of the file: it begins at the first point in the
// share where the document may be cut (the first share at the document's
// beginning) and ends at the first such point behind the share (or at the
// document's end), so that the pieces of all shares follow each other
// without a gap. A share without a point to cut at has an empty piece; a
// piece that would go on far behind its share, and a read error, leave the
// slot unfinished. False when there is nothing to convert.
bool LoadShare(Slot& s, Buffer& in) {
  const DocumentFile& f = *s.file;
  s.inSize = 0;
  s.outSize = 0;
  s.lines = 0;
  s.endState = SjisEncodeState{};
  uint64_t base = s.shareFrom >= kLookBehind ? s.shareFrom - kLookBehind : 0;
  // With the keyboard polled, a piece goes on little behind its share: a
  // longer one would keep ESC and the countdown waiting.
  uint64_t limit = std::min<uint64_t>(f.size, s.shareTo + (s.polled ? kLookAhead : kLongestPiece * g_piece));
  uint64_t want = std::min<uint64_t>(f.size, s.shareTo + kReadAhead) - base;
  // Made once for the largest share, so that no thread's buffer is made
  // again (a buffer given back to the system stops every thread a moment).
  ReserveOrEnd(in, std::max<uint64_t>(want, g_piece + kLookBehind + kReadAhead), 0);
  size_t loaded = 0;
  if (!ReadAt(f, base, in.data(), want, loaded)) {
    s.unfinished = true;
    return false;
  }
  uint64_t known = base + loaded;  // the file may have become shorter
  uint64_t begin = 0;
  if (s.shareFrom > 0) {
    size_t at = FirstCutIn(s.form, in.data(), s.shareFrom - base, std::min(s.shareTo, known) - base);
    if (at == SIZE_MAX) return false;
    begin = base + at;
  }
  uint64_t end = known;
  if (s.shareTo < known) {
    size_t searched = s.shareTo - base;
    for (;;) {
      size_t at = FirstCutIn(s.form, in.data(), searched, loaded);
      if (at != SIZE_MAX) {
        end = base + at;
        break;
      }
      if (base + loaded >= f.size || loaded < want) break;  // the document's end
      if (base + loaded >= limit) {
        s.unfinished = true;
        s.begin = begin;
        return false;
      }
      searched = std::max(searched, loaded - 1);
      uint64_t more = std::min<uint64_t>(limit - (base + loaded), std::max<uint64_t>(loaded, kLookAhead));
      ReserveOrEnd(in, loaded + more, loaded);
      size_t got = 0;
      if (!ReadAt(f, base + loaded, in.data() + loaded, more, got)) {
        s.unfinished = true;
        return false;
      }
      want = loaded + more;
      loaded += got;
      end = base + loaded;
    }
  }
  s.begin = begin;
  s.end = end;
  s.last = end >= f.size || end >= known;
  s.pieceAt = begin - base;
  s.inSize = end - begin;
  return s.inSize > 0;
}

// The threads that convert the pieces: started when a conversion first
// needs them and kept, asleep, for the program's life. Each takes the next
// piece of the queue when it is free.
struct Crew {
  std::mutex lock;
  std::condition_variable wake;
  std::condition_variable done;
  unsigned threadCount = 0;
  std::deque<Slot*> jobs;
};

void WriteInOrder(Pipeline& p, std::unique_lock<std::mutex>& held);

void RunCrewThread(Crew& crew) {
  std::unique_lock<std::mutex> held(crew.lock);
  for (;;) {
    crew.wake.wait(held, [&crew] { return !crew.jobs.empty(); });
    Slot* slot = crew.jobs.front();
    crew.jobs.pop_front();
    held.unlock();
    ConvertSlot(*slot);
    held.lock();
    slot->done = true;
    if (slot->writer) WriteInOrder(*slot->writer, held);
    crew.done.notify_all();
  }
}

// The crew with at least this many threads (called between conversions
// only). It is never destroyed: its threads are detached and end with the
// program. The threads take no signal sent to the program (the terminal's,
// the user's): those go to the program's own thread, as they did before
// there were others. Faults of their own still reach them.
Crew& SharedCrew(unsigned threads) {
  static Crew* crew = new Crew;
  if (crew->threadCount >= threads) return *crew;
  if (AddressSpaceLeft() != SIZE_MAX) {
    // Under an address-space limit each thread's own malloc arena would
    // hold 64 MiB of it; the threads share the program's.
    mallopt(M_ARENA_MAX, 1);
  }
  // A thread the system refuses (an address-space or process limit) leaves
  // the crew smaller; the conversion gets by with fewer, or on its own thread.
  while (crew->threadCount < threads) {
    pthread_t thread;
    auto run = [](void* c) -> void* {
      RunCrewThread(*static_cast<Crew*>(c));
      return nullptr;
    };
    if (!StartWorkThread(thread, run, crew, kThreadStack, true)) break;
    ++crew->threadCount;
  }
  return *crew;
}

// The address space a slot takes at most, about.
size_t SlotBytes(size_t piece, bool utf8) {
  size_t in = piece + piece / 4;
  if (!utf8) return in + piece + piece / 2 + kEngineBuffers;
  return in + 2 * in + 2 * piece + kEngineBuffers;
}

// Room for a piece of up to size bytes in the slot's buffers; false when the
// memory cannot be had.
bool PrepareSlot(Slot& s, size_t size, bool utf8, bool input = true) {
  if (input && !Reserve(s.in, size, s.inSize)) return false;
  return utf8 ? Reserve(s.encoded, 2 * size) : ReserveBlock(s.converted, size + size / 4);
}

// A conversion on the crew: the pieces in the queue, in order.
struct Pipeline {
  const ConvertSource* source = nullptr;
  const ConvertSink* sink = nullptr;
  const ConvertHooks* hooks = nullptr;
  const Utf8Form* form = nullptr;
  WriteParts writeParts = nullptr;
  Crew* crew = nullptr;
  std::vector<Slot*> ring;
  size_t head = 0;  // the next piece to write
  size_t tail = 0;  // the next piece to fill
  // Bytes read behind the last piece, not yet in one.
  Buffer carry;
  size_t carrySize = 0;
  bool ended = false;
  bool failed = false;
  size_t nextPiece = kFirstPiece;
  SjisEncodeState state;  // the encoder's, behind the pieces written
  int32_t lines = 0;
  uint64_t position = 0;  // a file: the bytes of it that the pieces written took
  // Without the keyboard to poll, the threads write the pieces themselves,
  // in order, each piece mostly by the thread that converted it (its bytes
  // still in that core's cache): whoever finishes the oldest piece writes
  // it and every piece done behind it. head and tail are then the crew's
  // lock's.
  bool selfWriting = false;
  bool writing = false;  // a thread is writing
  // The calling thread, waiting for the writers (WaitForWriters), is woken
  // when the oldest piece is left to it, when every piece is written, or
  // when the pieces before wakeAt are.
  std::condition_variable callerWakes;
  size_t wakeAt = SIZE_MAX;
  const MatchIndex* index = nullptr;  // built before the threads read it
};

Slot& SlotOf(Pipeline& p, size_t n) { return *p.ring[n % p.ring.size()]; }

// The oldest piece is done but left to the calling thread, and no thread
// is writing (under the crew's lock, as what follows).
bool HeadIsStuck(Pipeline& p) {
  return p.head < p.tail && SlotOf(p, p.head).done && SlotOf(p, p.head).unfinished && !p.writing;
}

bool CallerMayGoOn(Pipeline& p) { return HeadIsStuck(p) || p.head == p.tail || p.head >= p.wakeAt; }

// Reads until buffer holds target bytes or the source ends.
void ReadInto(Pipeline& p, Buffer& buffer, size_t& size, size_t target) {
  while (!p.ended && size < target) {
    size_t got = 0;
    if (!p.source->read(p.source->context, reinterpret_cast<char*>(buffer.data()) + size, target - size, got)) {
      p.failed = true;
      p.ended = true;
    } else if (got == 0) {
      p.ended = true;
    }
    size += got;
  }
}

// The last point in data[from, to) in front of which the document may be
// cut, or 0.
size_t FindLastCut(const Pipeline& p, const uint8_t* data, size_t from, size_t to) {
  from = std::max<size_t>(from, 2);
  for (size_t at = to; at >= from; --at) {
    if (p.form) {
      uint8_t first;
      uint8_t second;
      if (Utf8PairBefore(data, at, first, second) && MayCutBetween(first, second)) return at;
    } else if (MayCutBetween(data[at - 2], data[at - 1])) {
      return at;
    }
  }
  return 0;
}

enum class Filled { Piece, End, Serial };

// The next piece into slot s: the bytes carried over, then more. Serial:
// the document goes on without a point to cut at, or could not be read
// further; its bytes are in the carry.
Filled FillSlot(Pipeline& p, Slot& s) {
  size_t target = p.nextPiece;
  p.nextPiece = std::min(g_piece, 2 * p.nextPiece);
  size_t longest = kLongestPiece * std::max(target, g_piece);
  s.inSize = 0;
  s.pieceAt = 0;
  s.file = nullptr;
  s.unfinished = false;
  if (p.carrySize > target) {
    // More carried than the piece wants (the first bytes, read to see
    // whether the threads can win): a piece of their front, so that output
    // starts at once.
    size_t cut = FindLastCut(p, p.carry.data(), target / 2, target);
    if (cut != 0 && PrepareSlot(s, target, p.form != nullptr)) {
      std::memcpy(s.in.data(), p.carry.data(), cut);
      std::memmove(p.carry.data(), p.carry.data() + cut, p.carrySize - cut);
      s.inSize = cut;
      p.carrySize -= cut;
      s.last = false;
      return Filled::Piece;
    }
  }
  if (!PrepareSlot(s, std::max(target, p.carrySize), p.form != nullptr)) return Filled::Serial;
  std::memcpy(s.in.data(), p.carry.data(), p.carrySize);
  s.inSize = p.carrySize;
  p.carrySize = 0;
  size_t searched = 0;  // cuts were looked for before this
  for (;;) {
    ReadInto(p, s.in, s.inSize, target);
    if (p.failed) break;
    if (p.ended) {
      if (s.inSize == 0) return Filled::End;
      s.last = true;
      return Filled::Piece;
    }
    size_t cut = FindLastCut(p, s.in.data(), std::max(searched, s.inSize / 2), s.inSize);
    if (cut != 0) {
      p.carrySize = s.inSize - cut;
      if (!Reserve(p.carry, p.carrySize)) break;
      std::memcpy(p.carry.data(), s.in.data() + cut, p.carrySize);
      s.inSize = cut;
      s.last = false;
      return Filled::Piece;
    }
    searched = s.inSize;
    // With the keyboard polled, the rest goes on this thread at once: a
    // longer piece would keep ESC and the countdown waiting.
    if (target >= longest || p.hooks->keyboard) break;
    target = std::min(longest, 2 * target);
    if (!PrepareSlot(s, target, p.form != nullptr)) break;
  }
  // The bytes go back to the carry, for the conversion on this thread.
  if (!Reserve(p.carry, s.inSize)) return Filled::Serial;  // not reached: the carry held them before
  std::memcpy(p.carry.data(), s.in.data(), s.inSize);
  p.carrySize = s.inSize;
  s.inSize = 0;
  return Filled::Serial;
}

// Waits for the piece to be done.
void WaitForSlot(Pipeline& p, Slot& s) {
  std::unique_lock<std::mutex> held(p.crew->lock);
  p.crew->done.wait(held, [&s] { return s.done; });
}

// The pieces still in the queue are taken out of it; those under way are
// waited for.
void DrainPipeline(Pipeline& p) {
  std::unique_lock<std::mutex> held(p.crew->lock);
  for (size_t n = p.head; n < p.tail; ++n) {
    Slot* s = &SlotOf(p, n);
    auto queued = std::find(p.crew->jobs.begin(), p.crew->jobs.end(), s);
    if (queued != p.crew->jobs.end()) {
      p.crew->jobs.erase(queued);
      s->done = true;
    }
  }
  for (size_t n = p.head; n < p.tail; ++n) {
    Slot& s = SlotOf(p, n);
    p.crew->done.wait(held, [&s] { return s.done; });
  }
  p.crew->done.wait(held, [&p] { return !p.writing; });
  p.head = p.tail;
}

// The piece's bytes, ready to write: in UTF-8 after the pieces before.
void FinishSlot(Pipeline& p, Slot& s) {
  if (!p.form) return;
  if (p.state.leadPending) {
    // A lead byte left at the end of the piece before. It cannot be: a
    // piece that is not the document's last ends at a point to cut at,
    // where the engine has copied the byte before the point as it is, and
    // that byte is no lead byte. The lead goes out as the encoder's end of
    // a text would write it.
    uint8_t encoded[8];
    Utf8Marks none;
    size_t n = EncodeSjisBlock(*p.form, nullptr, 0, true, p.state, none, encoded);
    ReserveOrEnd(s.encoded, s.outSize + n, s.outSize);
    std::memmove(s.encoded.data() + n, s.encoded.data(), s.outSize);
    std::memcpy(s.encoded.data(), encoded, n);
    s.outSize += n;
  }
  p.state = s.endState;
}

// True when ESC is among the keys typed: the closing lines are written.
bool EscapeTyped(Pipeline& p) {
  p.hooks->keyboard->lookSoon();
  for (uint8_t key; (key = p.hooks->keyboard->poll()) != 0;) {
    if (key != 0x1B) continue;
    std::string_view closing = StopLines(p.hooks->stopLineEnd);
    if (!p.form) {
      p.sink->write(p.sink->context, closing.data(), closing.size());
      return true;
    }
    std::vector<uint8_t> encoded(EncodedRoom(closing.size()));
    Utf8Marks none;
    size_t n = EncodeSjisBlock(*p.form, reinterpret_cast<const uint8_t*>(closing.data()), closing.size(), true, p.state,
                               none, encoded.data());
    p.sink->write(p.sink->context, reinterpret_cast<const char*>(encoded.data()), n);
    return true;
  }
  return false;
}

void CountLines(Pipeline& p, const Slot& s) {
  if (!p.hooks->lineRead) return;
  p.lines += s.lines;
  p.hooks->lineRead(p.hooks->context, p.lines);
}

enum class Written { Pieces, Stopped, Unfinished };

// After a piece is written: what it took of a file.
void TakePiece(Pipeline& p, const Slot& s) {
  CountLines(p, s);
  if (!s.file || s.inSize == 0) return;
  p.position = s.end;
  if (s.file->taken) s.file->taken(s.file->context, p.position);
}

// The most pieces written by one call.
constexpr size_t kPiecesAWrite = 64;

// The finished pieces from up to upTo (at most kPiecesAWrite), written in
// order by one call where the sink takes several parts.
void WritePieces(Pipeline& p, size_t from, size_t upTo) {
  iovec parts[kPiecesAWrite];
  int count = 0;
  for (size_t n = from; n < upTo; ++n) {
    Slot& s = SlotOf(p, n);
    FinishSlot(p, s);
    if (s.outSize) parts[count++] = {const_cast<char*>(OutputOf(s)), s.outSize};
  }
  if (count && p.writeParts) {
    p.writeParts(p.sink->context, parts, count);
  } else {
    for (int k = 0; k < count; ++k)
      p.sink->write(p.sink->context, static_cast<const char*>(parts[k].iov_base), parts[k].iov_len);
  }
  for (size_t n = from; n < upTo; ++n) TakePiece(p, SlotOf(p, n));
}

// Writes the pieces that are done, in order, at least the oldest. Stopped:
// ESC stopped the conversion (its closing lines written); Unfinished: the
// oldest piece is left to the calling thread.
Written WriteDone(Pipeline& p) {
  Slot& first = SlotOf(p, p.head);
  WaitForSlot(p, first);
  if (first.unfinished) return Written::Unfinished;
  if (p.hooks->keyboard || !p.writeParts) {
    if (p.hooks->keyboard && EscapeTyped(p)) return Written::Stopped;
    FinishSlot(p, first);
    if (first.outSize) p.sink->write(p.sink->context, OutputOf(first), first.outSize);
    TakePiece(p, first);
    if (p.hooks->beforeQuietWork) p.hooks->beforeQuietWork();
    ++p.head;
    return Written::Pieces;
  }
  // Every piece done by now, at once.
  size_t upTo = p.head + 1;
  {
    std::lock_guard<std::mutex> held(p.crew->lock);
    while (upTo < p.tail && upTo - p.head < kPiecesAWrite && SlotOf(p, upTo).done && !SlotOf(p, upTo).unfinished) {
      ++upTo;
    }
  }
  WritePieces(p, p.head, upTo);
  p.head = upTo;
  return Written::Pieces;
}

// The end of a UTF-8 conversion: a lead byte still waiting is U+FFFD.
void FinishEncoding(Pipeline& p) {
  if (!p.form || !p.state.leadPending) return;
  uint8_t encoded[8];
  Utf8Marks none;
  size_t n = EncodeSjisBlock(*p.form, nullptr, 0, true, p.state, none, encoded);
  p.sink->write(p.sink->context, reinterpret_cast<const char*>(encoded), n);
}

// The pieces done from the oldest on, written by the thread that holds the
// lock (and lets it go while it writes); nothing when another writes.
void WriteInOrder(Pipeline& p, std::unique_lock<std::mutex>& held) {
  if (p.writing) return;
  p.writing = true;
  for (;;) {
    size_t from = p.head;
    size_t upTo = from;
    while (upTo < p.tail && upTo - from < kPiecesAWrite && SlotOf(p, upTo).done && !SlotOf(p, upTo).unfinished) ++upTo;
    if (upTo == from) break;
    held.unlock();
    WritePieces(p, from, upTo);
    held.lock();
    p.head = upTo;
    p.crew->done.notify_all();
    if (CallerMayGoOn(p)) p.callerWakes.notify_one();
  }
  p.writing = false;
  if (CallerMayGoOn(p)) p.callerWakes.notify_one();
}

// A piece queued: the job for the crew.
void QueuePiece(Pipeline& p, Slot& s) {
  s.writer = p.selfWriting ? &p : nullptr;
  s.index = p.index;
  s.done = false;
  {
    std::lock_guard<std::mutex> held(p.crew->lock);
    p.crew->jobs.push_back(&s);
    ++p.tail;
  }
  p.crew->wake.notify_one();
}

// True when another piece may be queued.
bool RoomForPiece(Pipeline& p) {
  std::lock_guard<std::mutex> held(p.crew->lock);
  return p.tail - p.head < p.ring.size();
}

enum class Waited { Room, AllWritten, Unfinished };

// With the threads writing: waits until a quarter of the slots are free
// again (or, when nothing more is queued, until every piece is written), or
// the oldest piece is left to the calling thread. The pieces are queued in
// bursts while the crew has enough in hand: a wake-up for each piece cost
// a system call on both sides.
Waited WaitForWriters(Pipeline& p, bool more) {
  std::unique_lock<std::mutex> held(p.crew->lock);
  p.wakeAt = more ? p.head + std::max<size_t>(1, p.ring.size() / 4) : SIZE_MAX;
  p.callerWakes.wait(held, [&p] { return CallerMayGoOn(p); });
  p.wakeAt = SIZE_MAX;
  if (HeadIsStuck(p)) return Waited::Unfinished;
  return p.head == p.tail ? Waited::AllWritten : Waited::Room;
}

// A file read in order from a place on, by the calling thread.
struct FileReader {
  const DocumentFile* file;
  uint64_t at;
};

bool ReadFileOnward(void* context, char* buffer, size_t capacity, size_t& got) {
  auto& r = *static_cast<FileReader*>(context);
  if (!ReadAt(*r.file, r.at, reinterpret_cast<uint8_t*>(buffer), capacity, got)) return false;
  r.at += got;
  if (r.file->taken) r.file->taken(r.file->context, std::min(r.at, r.file->size));
  return true;
}

// The threads that the room left can take (at least 1), the conversion's
// buffers for the pieces counted.
unsigned ThreadsThatFit(unsigned wanted, bool utf8) {
  size_t left = AddressSpaceLeft();
  if (left == SIZE_MAX) return wanted;
  if (left <= kSpareAddressSpace) return 1;
  size_t perThread = kSlotsPerThread * SlotBytes(g_piece, utf8) + kThreadStack;
  size_t fit = (left - kSpareAddressSpace) / perThread;
  return static_cast<unsigned>(std::clamp<size_t>(fit, 1, wanted));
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

bool MayCutAt(const uint8_t* data, size_t p) { return p >= 2 && MayCutBetween(data[p - 2], data[p - 1]); }

void SetParallelConversion(unsigned threads, size_t pieceBytes, size_t minimumBytes) {
  g_threads = threads;
  g_piece = pieceBytes != 0 ? pieceBytes : kDefaultPiece;
  g_minimum = minimumBytes;
}

void ResetParallelConversion() {
  g_threads = 0;
  g_piece = kDefaultPiece;
  g_minimum = kDefaultMinimum;
  g_addressSpace = 0;
}

void SetConversionAddressSpace(size_t bytes) { g_addressSpace = bytes; }

unsigned LastConversionThreads() { return g_lastThreads; }

ConvertResult ConvertDocument(const ConvertSource& source, const ConvertSink& sink, const ConvertHooks& hooks,
                              const Utf8Form* utf8, WriteParts writeParts) {
  g_lastThreads = 0;
  unsigned threads = ThreadCount();
  if (threads > 1) threads = ThreadsThatFit(threads, utf8 != nullptr);
  if (threads <= 1) return ConvertSerially(source, sink, hooks, utf8, {}, 0);
  Pipeline p;
  p.source = &source;
  p.sink = &sink;
  p.hooks = &hooks;
  p.form = utf8;
  p.writeParts = writeParts;
  p.nextPiece = std::min(kFirstPiece, g_piece);
  // The first bytes say whether the threads can win.
  size_t first = std::max<size_t>(g_minimum, 1);
  if (!Reserve(p.carry, first)) return ConvertSerially(source, sink, hooks, utf8, {}, 0);
  ReadInto(p, p.carry, p.carrySize, first);
  Crew* crew = nullptr;
  if (!p.ended || p.carrySize >= g_minimum) crew = &SharedCrew(threads);
  if (!crew || crew->threadCount == 0) {
    Replay replay{p.carry.data(), p.carrySize, 0, p.failed, p.ended ? nullptr : &source};
    return ConvertSerially({ReadReplay, &replay, p.ended || source.neverWaits}, sink, hooks, utf8, {}, 0);
  }
  p.crew = crew;
  // The index and the cut table, made here before the threads read them.
  EntriesInOrder();
  p.index = &DictionaryIndex();
  BuildCutTable();
  size_t slots = std::min<size_t>(threads, crew->threadCount) * kSlotsPerThread + 2;
  if (g_slots.size() < slots) g_slots.resize(slots);
  for (size_t k = 0; k < slots; ++k) {
    if (!g_slots[k]) g_slots[k] = std::make_unique<Slot>();
    p.ring.push_back(g_slots[k].get());
  }
  g_lastThreads = static_cast<unsigned>(std::min<size_t>(threads, crew->threadCount));
  if (hooks.beforeQuietWork) hooks.beforeQuietWork();
  bool filling = true;
  bool serialRest = false;
  p.selfWriting = !hooks.keyboard;
  for (;;) {
    while (filling && RoomForPiece(p)) {
      Slot& s = SlotOf(p, p.tail);
      Filled filled = FillSlot(p, s);
      if (filled != Filled::Piece) {
        filling = false;
        serialRest = filled == Filled::Serial;
        break;
      }
      s.form = utf8;
      s.countLines = hooks.lineRead != nullptr;
      QueuePiece(p, s);
      if (s.last) filling = false;
    }
    if (p.selfWriting) {
      if (WaitForWriters(p, filling) == Waited::AllWritten && !filling) break;
      continue;
    }
    if (p.head == p.tail) break;
    if (WriteDone(p) == Written::Stopped) {
      DrainPipeline(p);
      return ConvertResult::Stopped;
    }
  }
  if (serialRest) {
    // The rest on this thread: the bytes carried, then the rest of the source.
    Replay replay{p.carry.data(), p.carrySize, 0, p.failed, p.ended ? nullptr : &source};
    return ConvertSerially({ReadReplay, &replay}, sink, hooks, utf8, p.state, p.lines);
  }
  FinishEncoding(p);
  return ConvertResult::Complete;
}

ConvertResult ConvertStream(const ConvertSource& source, const ConvertSink& sink, const ConvertHooks& hooks) {
  return ConvertDocument(source, sink, hooks, nullptr);
}

ConvertResult ConvertDocumentFile(const DocumentFile& file, const ConvertSink& sink, const ConvertHooks& hooks,
                                  const Utf8Form* utf8, WriteParts writeParts) {
  g_lastThreads = 0;
  FileReader whole{&file, 0};
  // A small document asks nothing of the machine (its processors, its
  // limits): it is converted on this thread at once.
  if (file.size < std::max<size_t>(g_minimum, 1)) {
    return ConvertSerially({ReadFileOnward, &whole, true}, sink, hooks, utf8, {}, 0);
  }
  unsigned threads = ThreadCount();
  if (threads > 1) threads = ThreadsThatFit(threads, utf8 != nullptr);
  if (threads <= 1) return ConvertSerially({ReadFileOnward, &whole, true}, sink, hooks, utf8, {}, 0);
  Crew& crew = SharedCrew(threads);
  if (crew.threadCount == 0) return ConvertSerially({ReadFileOnward, &whole, true}, sink, hooks, utf8, {}, 0);
  // The index and the cut table, made here before the threads read them.
  EntriesInOrder();
  const MatchIndex& index = DictionaryIndex();
  BuildCutTable();
  Pipeline p;
  p.index = &index;
  p.sink = &sink;
  p.hooks = &hooks;
  p.form = utf8;
  p.writeParts = writeParts;
  p.crew = &crew;
  size_t slots = std::min<size_t>(threads, crew.threadCount) * kSlotsPerThread + 2;
  if (g_slots.size() < slots) g_slots.resize(slots);
  for (size_t k = 0; k < slots; ++k) {
    if (!g_slots[k]) g_slots[k] = std::make_unique<Slot>();
    p.ring.push_back(g_slots[k].get());
  }
  g_lastThreads = static_cast<unsigned>(std::min<size_t>(threads, crew.threadCount));
  if (hooks.beforeQuietWork) hooks.beforeQuietWork();
  uint64_t shareFrom = 0;
  size_t share = std::min(kFirstPiece, g_piece);
  p.selfWriting = !hooks.keyboard;
  for (;;) {
    bool starved = false;  // a piece found no memory
    while (shareFrom < file.size && RoomForPiece(p)) {
      Slot& s = SlotOf(p, p.tail);
      uint64_t shareTo = std::min<uint64_t>(file.size, shareFrom + share);
      // Room for the largest share from the first: no slot is made again.
      size_t room = std::max(static_cast<size_t>(shareTo - shareFrom), g_piece) + kLookBehind + kLookAhead;
      if (!PrepareSlot(s, room, utf8 != nullptr, false)) {
        starved = true;  // fewer pieces at once
        break;
      }
      s.file = &file;
      s.shareFrom = shareFrom;
      s.shareTo = shareTo;
      s.unfinished = false;
      s.polled = hooks.keyboard != nullptr;
      s.form = utf8;
      s.countLines = hooks.lineRead != nullptr;
      QueuePiece(p, s);
      shareFrom = shareTo;
      share = std::min(g_piece, 2 * share);
    }
    bool more = shareFrom < file.size;
    if (p.selfWriting) {
      Waited waited = WaitForWriters(p, more);
      if (waited == Waited::Unfinished) {
        DrainPipeline(p);
        break;
      }
      if (waited == Waited::AllWritten && !more) {
        FinishEncoding(p);
        return ConvertResult::Complete;
      }
      if (waited == Waited::AllWritten && starved) break;  // not even one piece found memory
      continue;
    }
    if (p.head == p.tail) {
      if (more) break;  // not even one piece found memory: the rest on this thread
      FinishEncoding(p);
      return ConvertResult::Complete;
    }
    Written written = WriteDone(p);
    if (written == Written::Stopped) {
      DrainPipeline(p);
      return ConvertResult::Stopped;
    }
    if (written == Written::Unfinished) {
      DrainPipeline(p);
      break;
    }
  }
  // The rest on this thread, from the end of the pieces written on.
  FileReader rest{&file, p.position};
  return ConvertSerially({ReadFileOnward, &rest, true}, sink, hooks, utf8, p.state, p.lines);
}

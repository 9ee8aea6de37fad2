// Dictionary loading and conversion on random dictionaries and documents:
// the fast engine's output equals the step-by-step reference, byte for
// byte, whatever the bytes and however the input arrives in pieces.
//
// Input: two bytes give the dictionary's length, one the read size, one of
// flags and one more for the flags' numbers; then the dictionary file, then
// the document. The flags choose:
// - the dictionary read from a file through the program's text files
//   (lines cut at 255 bytes, UTF-8 in its Shift-JIS form, skipped entries as
//   error lines in an output file), which must give the same entries and
//   error lines as the loader of the bytes (as kudel-convert loads them);
// - a small arena, so that entries find too little memory and are skipped;
// - ESC typed after some bytes: the polled engine stops where the
//   reference stops, with the same closing lines.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/convertfile.h"
#include "convert/dictionary.h"
#include "convert/engine.h"
#include "convert/errors.h"
#include "convert/marker.h"
#include "convert/parallel.h"
#include "convert/utf8codec.h"
#include "fuzz_directory.h"
#include "platform/base/heap.h"
#include "platform/dos/files.h"
#include "platform/dos/textcode.h"
#include "platform/keys/keyboard.h"
#include "platform/platform.h"
#include "reference_engine.h"

namespace {

constexpr size_t kFullHeap = size_t{64} << 20;
constexpr uint8_t kFromFile = 1;
constexpr uint8_t kSmallHeap = 2;
constexpr uint8_t kEscape = 4;

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "fuzz_convert: %s\n", what);
  LeaveFuzzDirectory();
  std::abort();
}

using Entries = std::vector<std::pair<std::string, std::string>>;

Entries LoadedEntries() {
  Entries entries;
  for (const DictionaryEntry* e : EntriesInOrder()) entries.emplace_back(EntryKey(e), EntryReplacement(e));
  return entries;
}

void CollectSkipped(void* context, std::string_view detail) {
  *static_cast<std::string*>(context) += FileErrorLine(6, detail);
}

// The dictionary through the program's files: written to DIC, read with
// LoadDictionary, the skipped entries' error lines into OUT. Both files are
// removed as soon as they are open; the error lines are read back through a
// handle kept on OUT.
void LoadFromFile(std::string_view dictionary, std::string& errorLines) {
  std::string dic = FuzzHostPath("DIC");
  std::string out = FuzzHostPath("OUT");
  FILE* f = std::fopen(dic.c_str(), "wb");
  if (!f || std::fwrite(dictionary.data(), 1, dictionary.size(), f) != dictionary.size() || std::fclose(f) != 0) {
    Fail("cannot write the dictionary file");
  }
  TextFile input;
  TextFile output;
  bool opened = OpenTextForReading(input, "DIC") == 0;
  unlink(dic.c_str());
  opened = opened && CreateTextFile(output, "OUT") == 0;
  int back = open(out.c_str(), O_RDONLY | O_CLOEXEC);
  unlink(out.c_str());
  if (!opened || back < 0) Fail("cannot open the dictionary files");
  LoadRunDictionary(input, ';', output);
  CloseTextFile(input);
  if (CloseTextFile(output) != 0) Fail("cannot write the error lines");
  errorLines.clear();
  char buffer[4096];
  for (ssize_t n; (n = read(back, buffer, sizeof buffer)) > 0;) errorLines.append(buffer, static_cast<size_t>(n));
  close(back);
}

// Keys for the polled runs: ESC at the given poll (each poll before it takes
// one other key).
void TypeEscapeAt(size_t poll) {
  ClearKeyboard();
  PushKeyBytes(std::string(poll, 'x') + "\x1b");
}

// The bytes read chunk at a time, and what a conversion writes.
struct Chunks {
  std::string_view bytes;
  size_t next = 0;
  size_t chunk = 1;
};

bool ReadChunk(void* context, char* buffer, size_t capacity, size_t& got) {
  auto& c = *static_cast<Chunks*>(context);
  got = std::min({capacity, c.chunk, c.bytes.size() - c.next});
  std::memcpy(buffer, c.bytes.data() + c.next, got);
  c.next += got;
  return true;
}

void AppendBytes(void* context, const char* bytes, size_t count) {
  static_cast<std::string*>(context)->append(bytes, count);
}

// The document as UTF-8, each piece decoded, converted and encoded again on
// its thread, against the text codec around the reference.
void CheckUtf8InPieces(std::string_view document, size_t chunk, unsigned threads, bool poll) {
  Utf8Passage passage;
  bool marked = ChooseUtf8Marker(passage.marker);
  Utf8Decoder decoder;
  std::string sjis;
  DecodeUtf8Piece(decoder, marked ? &passage : nullptr, document, true, sjis);
  std::string converted = ConvertReference(sjis).output;
  Utf8Encoder encoder;
  std::string expected;
  EncodeUtf8Piece(encoder, marked ? &passage : nullptr, converted, true, expected);
  SetParallelConversion(threads, 8 + chunk * 3, 0);
  Chunks chunks{document, 0, chunk};
  std::string out;
  ConvertHooks hooks;
  hooks.keyboard = poll ? &ProgramKeyboard() : nullptr;
  Utf8Form form{marked, passage.marker};
  ConvertDocument({ReadChunk, &chunks}, {AppendBytes, &out}, hooks, &form);
  SetParallelConversion(1, 0, 0);
  if (out != expected) {
    std::fprintf(stderr, "fuzz_convert: UTF-8 on %u threads differs (chunk %zu)\n", threads, chunk);
    Fail("the UTF-8 conversion differs");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = false;
  if (!ready) {
    std::string error;
    StartPlatform(PlatformMode::Headless, error);
    if (!EnterFuzzDirectory("convert")) Fail("cannot make a directory");
    SetParallelConversion(1, 0, 0);
    ready = true;
  }
  if (size < 5) return 0;
  size_t dictionaryLength = ((data[0] << 8) | data[1]) % (size - 4 + 1);
  size_t chunk = 1 + data[2] % 70;
  uint8_t flags = data[3];
  uint8_t number = data[4];
  std::string_view rest(reinterpret_cast<const char*>(data + 5), size - 5);
  if (dictionaryLength > rest.size()) dictionaryLength = rest.size();
  std::string_view dictionary = rest.substr(0, dictionaryLength);
  std::string_view document = rest.substr(dictionaryLength);

  // A small arena: from less than one entry's reserve to some thousand bytes.
  size_t heap = (flags & kSmallHeap) ? 256 + size_t{number} * 64 : kFullHeap;
  if (HeapCapacity() != heap) SetHeapCapacity(heap);
  size_t mark = HeapMark();
  std::string skipped;
  if (flags & kFromFile) {
    // The bytes as a text file is read (a UTF-8 file in its Shift-JIS form),
    // as kudel-convert loads them.
    LoadDictionaryBytes(ShiftJisTextOf(dictionary), ';', {CollectSkipped, &skipped});
    Entries fromBytes = LoadedEntries();
    HeapRelease(mark);
    std::string errorLines;
    LoadFromFile(dictionary, errorLines);
    if (LoadedEntries() != fromBytes || errorLines != skipped) Fail("the dictionary file and its bytes load differently");
  } else {
    LoadDictionaryBytes(dictionary, ';', {CollectSkipped, &skipped});
  }
  ReferenceResult expected = ConvertReference(document);
  // Read as a file is, before any index is made: the index of only the
  // keys the document may hold.
  EngineRun whole = ConvertWithEngine(document, chunk, nullptr, nullptr, SIZE_MAX, false, true);
  if (whole.output != expected.output) Fail("the engine on the document read whole differs");
  EngineRun polled = ConvertWithEngine(document, chunk);
  EngineRun batch = ConvertWithEngine(document, 1 << 16, nullptr, nullptr, SIZE_MAX, false);
  // In pieces on three threads, cut wherever the input allows, with and
  // without the keyboard polled between them.
  SetParallelConversion(3, 8 + chunk * 3, 0);
  EngineRun pieces = ConvertWithEngine(document, chunk, nullptr, nullptr, SIZE_MAX, false);
  EngineRun polledPieces = ConvertWithEngine(document, chunk);
  SetParallelConversion(1, 0, 0);
  if (polled.output != expected.output || batch.output != expected.output || pieces.output != expected.output ||
      polledPieces.output != expected.output) {
    std::fprintf(stderr, "fuzz_convert: the engines differ (chunk %zu)\n", chunk);
    Fail("the engines differ");
  }
  static const unsigned kThreads[] = {1, 2, 3, 8};
  CheckUtf8InPieces(document, chunk, kThreads[number % 4], (flags & 8) != 0);
  if (flags & kEscape) {
    size_t poll = (size_t{number} << 4 | flags >> 4) % (document.size() + 2);
    TypeEscapeAt(poll);
    ReferenceResult stopped = ConvertReference(document);
    TypeEscapeAt(poll);
    EngineRun polledStop = ConvertWithEngine(document, chunk);
    ClearKeyboard();
    if (polledStop.output != stopped.output || polledStop.stopped != stopped.stopped) {
      Fail("ESC stops the engine elsewhere than the reference");
    }
  }
  ReleaseDictionaryIndex();
  HeapRelease(mark);
  return 0;
}

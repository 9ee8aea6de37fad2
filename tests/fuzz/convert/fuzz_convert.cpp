// Dictionary loading and conversion on random dictionaries and documents:
// the fast engine's output equals the step-by-step reference, byte for
// byte, whatever the bytes and however the input arrives in pieces.
//
// Input: two bytes give the dictionary's length (the rest of them chooses
// the read size), then the dictionary file, then the document.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "dictionary.h"
#include "engine.h"
#include "parallel.h"
#include "heap.h"
#include "platform.h"
#include "reference_engine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = false;
  if (!ready) {
    std::string error;
    StartPlatform(PlatformMode::Headless, error);
    SetHeapCapacity(size_t{64} << 20);
    SetParallelConversion(1, 0, 0);
    ready = true;
  }
  if (size < 3) return 0;
  size_t dictionaryLength = ((data[0] << 8) | data[1]) % (size - 2 + 1);
  size_t chunk = 1 + data[2] % 70;
  std::string_view rest(reinterpret_cast<const char*>(data + 3), size - 3);
  if (dictionaryLength > rest.size()) dictionaryLength = rest.size();
  std::string_view dictionary = rest.substr(0, dictionaryLength);
  std::string_view document = rest.substr(dictionaryLength);

  size_t mark = HeapMark();
  LoadDictionaryBytes(dictionary, ';', {});
  BuildIndex();
  ReferenceResult expected = ConvertReference(document);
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
    std::abort();
  }
  ReleaseMatchIndex();
  HeapRelease(mark);
  return 0;
}

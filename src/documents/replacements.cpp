#include "documents/replacements.h"

#include <utility>

#include "convert/dictionary.h"
#include "convert/marker.h"
#include "platform/base/heap.h"

// kudel-convert --explain's tracer (tools/kudel-convert/spans.h): the same
// rules as every conversion, byte for byte, and every firing. Until the
// engine reports its firings itself, the program links it from there.
void TraceFiringSpans(std::string_view dictionaryLines, uint8_t separator, std::string_view input,
                      std::string& output, std::vector<std::pair<size_t, size_t>>& spans);

void TraceReplacements(std::string_view dictionaryLines, uint8_t separator, std::string_view input,
                       std::string& output, std::vector<Replacement>& replacements) {
  std::vector<std::pair<size_t, size_t>> spans;
  TraceFiringSpans(dictionaryLines, separator, input, output, spans);
  replacements.clear();
  replacements.reserve(spans.size());
  for (const auto& [at, end] : spans) replacements.push_back({at, end});
}

bool ChooseMarkerFor(std::string_view dictionaryLines, uint8_t separator, uint8_t& marker) {
  // The dictionary lives only as long as the choice: the arena gets its
  // memory back at once, and the list is left empty (a conversion loads its
  // own).
  size_t mark = HeapMark();
  LoadDictionaryBytes(dictionaryLines, separator, {});
  bool chosen = ChooseUtf8Marker(marker);
  HeapRelease(mark);
  BeginDictionary(separator);
  EndDictionary();
  return chosen;
}

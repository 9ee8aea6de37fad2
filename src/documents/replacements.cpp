#include "documents/replacements.h"

#include <utility>

#include "convert/dictionary.h"
#include "convert/marker.h"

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
  LoadDictionaryBytes(dictionaryLines, separator, {});
  return ChooseUtf8Marker(marker);
}

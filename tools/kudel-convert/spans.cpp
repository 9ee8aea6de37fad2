#include "spans.h"

#include "dictlines.h"
#include "firings.h"

void TraceFiringSpans(std::string_view dictionaryLines, uint8_t separator, std::string_view input,
                      std::string& output, std::vector<std::pair<size_t, size_t>>& spans) {
  DictionaryText text = ReadDictionaryText(dictionaryLines, separator);
  FiringIndex index = BuildFiringIndex(text);
  std::vector<Firing> firings;
  output.clear();
  output.reserve(input.size() + input.size() / 4);
  TraceConversion(index, text, input, &output, &firings);
  // Where each replacement lands: the text before it is copied, the control
  // bytes inside the key come before it.
  spans.clear();
  spans.reserve(firings.size());
  size_t in = 0;
  size_t out = 0;
  for (const Firing& f : firings) {
    out += f.at - in;
    for (size_t i = f.at + 1; i < f.end; ++i) {
      if (static_cast<uint8_t>(input[i]) < 0x20) ++out;
    }
    size_t size = text.entries[f.entry].replacement.size();
    spans.emplace_back(out, out + size);
    out += size;
    in = f.end;
  }
}

#include "replacements.h"

#include "dictlines.h"
#include "firings.h"

void TraceReplacements(std::string_view dictionaryLines, uint8_t separator, std::string_view input,
                       std::string& output, std::vector<Replacement>& replacements) {
  DictionaryText text = ReadDictionaryText(dictionaryLines, separator);
  FiringIndex index = BuildFiringIndex(text);
  std::vector<Firing> firings;
  output.clear();
  output.reserve(input.size() + input.size() / 4);
  TraceConversion(index, text, input, &output, &firings);
  // Where each replacement lands: the text before it is copied, the control
  // bytes inside the key come before it.
  replacements.clear();
  replacements.reserve(firings.size());
  size_t in = 0;
  size_t out = 0;
  for (const Firing& f : firings) {
    out += f.at - in;
    for (size_t i = f.at + 1; i < f.end; ++i) {
      if (static_cast<uint8_t>(input[i]) < 0x20) ++out;
    }
    size_t size = text.entries[f.entry].replacement.size();
    replacements.push_back({out, out + size});
    out += size;
    in = f.end;
  }
}

bool ChooseMarkerFor(std::string_view dictionaryLines, uint8_t separator, uint8_t& marker) {
  bool used[3] = {false, false, false};
  DictionaryText text = ReadDictionaryText(dictionaryLines, separator);
  for (const DictionaryLine& e : text.entries) {
    for (const std::string* part : {&e.key, &e.replacement}) {
      for (char c : *part) {
        auto b = static_cast<uint8_t>(c);
        if (b >= 0xFD) used[b - 0xFD] = true;
      }
    }
  }
  for (int i = 2; i >= 0; --i) {
    if (!used[i]) {
      marker = static_cast<uint8_t>(0xFD + i);
      return true;
    }
  }
  return false;
}

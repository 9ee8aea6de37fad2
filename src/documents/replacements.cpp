#include "documents/replacements.h"

#include "convert/dictionary.h"
#include "convert/engine.h"
#include "convert/marker.h"
#include "platform/base/heap.h"

namespace {

// Where each replacement lands in the output: the text before it is
// copied, the control bytes inside its key come before it.
struct Trace {
  std::vector<Replacement>* replacements;
  std::string_view input;
  uint64_t in = 0;
  size_t out = 0;
};

void Fired(void* context, uint64_t at, uint64_t end, const DictionaryEntry* entry) {
  auto& t = *static_cast<Trace*>(context);
  t.out += static_cast<size_t>(at - t.in);
  for (uint64_t i = at + 1; i < end; ++i) {
    if (static_cast<uint8_t>(t.input[static_cast<size_t>(i)]) < 0x20) ++t.out;
  }
  t.replacements->push_back({t.out, t.out + entry->ReplacementLength});
  t.out += entry->ReplacementLength;
  t.in = end;
}

void AppendOutput(void* context, const char* bytes, size_t count) {
  static_cast<std::string*>(context)->append(bytes, count);
}

}  // namespace

void TraceReplacements(std::string_view dictionaryLines, uint8_t separator, std::string_view input, std::string& output,
                       std::vector<Replacement>& replacements) {
  // The dictionary as the conversion loads it, and the engine's own index
  // and scan, which tell each firing; the arena gets the dictionary's memory
  // back at the end, and the list is left empty (a conversion loads its own).
  size_t mark = HeapMark();
  LoadDictionaryBytes(dictionaryLines, separator, {});
  output.clear();
  output.reserve(input.size() + input.size() / 4);
  replacements.clear();
  Trace trace{&replacements, input};
  ConvertHooks hooks;
  hooks.fired = Fired;
  hooks.firedContext = &trace;
  ConvertBytes(DictionaryIndex(), reinterpret_cast<const uint8_t*>(input.data()), input.size(),
               ConvertSink{AppendOutput, &output}, nullptr, hooks);
  ReleaseDictionaryIndex();
  HeapRelease(mark);
  BeginDictionary(separator);
  EndDictionary();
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

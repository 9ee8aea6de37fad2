/*
 * Copies a dictionary's entries into one block and runs the engine over them with a hook that
 * notes each replacement. BuildFiringIndex must come first. TraceConversion then hands the engine
 * Record, which turns the entry pointer it receives back into a number through EntryNumber. That
 * works only while the records lie in the order of their lines.
 */
#include "firings.h"

#include <algorithm>
#include <cstring>

#include "convert/engine.h"

namespace {

// Rounded up to whole words so that the next record starts aligned: 21 bytes take (21 + 7) / 8 = 3
// words.
size_t RecordWords(const DictionaryLine& line) {
  size_t bytes = sizeof(DictionaryEntry) + line.key.size() + line.replacement.size();
  return (bytes + sizeof(uint64_t) - 1) / sizeof(uint64_t);
}

struct Trace {
  const FiringIndex* index;
  std::vector<Firing>* firings;
};

void Record(void* context, uint64_t at, uint64_t end, const DictionaryEntry* entry) {
  auto& t = *static_cast<Trace*>(context);
  if (t.firings) t.firings->push_back({static_cast<size_t>(at), static_cast<size_t>(end), t.index->EntryNumber(entry)});
}

void AppendTo(void* context, const char* bytes, size_t count) {
  if (context) static_cast<std::string*>(context)->append(bytes, count);
}

}  // namespace

// The first address above entry lies one past it: for entry 2 the search stops at 3, less 1. The
// pointer must come from this index.
uint32_t FiringIndex::EntryNumber(const DictionaryEntry* entry) const {
  auto it = std::upper_bound(byLine.begin(), byLine.end(), entry, std::less<const DictionaryEntry*>());
  return static_cast<uint32_t>(it - byLine.begin() - 1);
}

bool FiringIndex::KeyCovered(std::string_view key) const {
  if (key.empty() || !match.built) return false;
  for (char ch : key) {
    if (static_cast<uint8_t>(ch) < 0x20) return false;
  }
  // The unit where the key ends; a key that ends inside a tail has one way
  // on only.
  uint32_t unit = match.root[static_cast<uint8_t>(key[0])];
  for (size_t p = 1; unit != kNoNode && p < key.size(); ++p) {
    if (match.units[unit].kind == kUnitTail) return false;
    unit = FindChild(match, unit, static_cast<uint8_t>(key[p]));
  }
  if (unit == kNoNode) return false;
  // Covered: every byte 20h-FFh leads to a unit where a key ends right
  // after it, or to one that is covered itself.
  struct Covered {
    const MatchIndex& m;
    // One byte without a child is enough to fail, since a text going on with it would match the
    // key itself.
    bool Of(uint32_t at) const {
      if (m.units[at].kind == kUnitTail) return false;
      for (unsigned b = 0x20; b < 0x100; ++b) {
        uint32_t child = FindChild(m, at, static_cast<uint8_t>(b));
        if (child == kNoNode) return false;
        // A longer key ends here, so what follows this byte no longer matters.
        if (EndText(m, child)) continue;
        if (!Of(child)) return false;
      }
      return true;
    }
  };
  return Covered{match}.Of(unit);
}

void BuildFiringIndex(FiringIndex& index, const DictionaryText& text) {
  size_t words = 0;
  for (const DictionaryLine& line : text.entries) words += RecordWords(line);
  index.storage.reset(new uint64_t[words + 1]);
  index.byLine.clear();
  std::vector<DictionaryEntry*> entries;
  entries.reserve(text.entries.size());
  uint64_t* next = index.storage.get();
  for (const DictionaryLine& line : text.entries) {
    auto* entry = reinterpret_cast<DictionaryEntry*>(next);
    entry->Next = nullptr;
    // Each length is held in one byte, so neither part may exceed 255 bytes.
    entry->KeyLength = static_cast<uint8_t>(line.key.size());
    entry->ReplacementLength = static_cast<uint8_t>(line.replacement.size());
    char* bytes = reinterpret_cast<char*>(entry) + sizeof(DictionaryEntry);
    if (!line.key.empty()) std::memcpy(bytes, line.key.data(), line.key.size());
    if (!line.replacement.empty())
      std::memcpy(bytes + line.key.size(), line.replacement.data(), line.replacement.size());
    index.byLine.push_back(entry);
    entries.push_back(entry);
    next += RecordWords(line);
  }
  // Only this second list is reordered; byLine must keep the order of the addresses for
  // EntryNumber.
  SortEntries(entries);
  BuildMatchIndex(index.match, entries);
}

void TraceConversion(const FiringIndex& index, const DictionaryText&, std::string_view input, std::string* output,
                     std::vector<Firing>* firings) {
  // Lives on the stack, which suffices because the hook uses it only during the conversion below.
  Trace trace{&index, firings};
  ConvertHooks hooks;
  hooks.fired = Record;
  hooks.firedContext = &trace;
  ConvertBytes(index.match, reinterpret_cast<const uint8_t*>(input.data()), input.size(), {AppendTo, output}, nullptr,
               hooks);
}

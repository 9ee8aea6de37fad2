/*
 * Builds the forms of a word by joining its stem to endings or to a dialect form inside a
 * template. FindStem cuts off the class's dictionary ending, and the two template functions each
 * give Fill a lookup that supplies the text for a name in braces or rejects it.
 * MakeAdjectiveDialect works from the reading instead: it turns it into hiragana and applies the
 * grammar's sound changes to what stands before the ending. All matching is done on UTF-8 bytes.
 */
#include "conjugate.h"

#include <cstdint>

namespace {

bool EndsWith(const std::string& s, const std::string& end) {
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// The position in kNames is used directly as the index into a class's endings, so the order here
// must agree with the slot constants such as kSlotU.
int SlotOf(const std::string& name) {
  static const char* const kNames[kSlotCount] = {"u", "a", "n", "i", "te", "ta", "e", "o", "cond", "to", "cha"};
  for (int k = 0; k < kSlotCount; ++k) {
    if (name == kNames[k]) return k;
  }
  return -1;
}

// Replaces every {name} of the pattern with what look gives for it.
template <typename Look>
bool Fill(const std::string& pattern, Look look, std::string& out) {
  out.clear();
  size_t i = 0;
  while (i < pattern.size()) {
    if (pattern[i] != '{') {
      out += pattern[i++];
      continue;
    }
    size_t close = pattern.find('}', i);
    if (close == std::string::npos) return false;
    std::string value;
    if (!look(pattern.substr(i + 1, close - i - 1), value)) return false;
    out += value;
    i = close + 1;
  }
  return true;
}

}  // namespace

bool FindStem(const std::string& word, const ConjugationClass& c, std::string& stem) {
  const std::string& end = c.endings[kSlotU];
  // An empty ending matches every word, so the empty word needs its own check.
  if (!EndsWith(word, end) || word.empty()) return false;
  stem = word.substr(0, word.size() - end.size());
  return true;
}

bool FillVerbTemplate(const std::string& pattern, const std::string& stem, const ConjugationClass& c,
                      std::string& out) {
  return Fill(
      pattern,
      [&](const std::string& name, std::string& value) {
        int slot = SlotOf(name);
        if (slot < 0) return false;
        value = stem + c.endings[static_cast<size_t>(slot)];
        return true;
      },
      out);
}

bool FillAdjectiveTemplate(const std::string& pattern, const std::string& stem, const std::string& dialect,
                           std::string& out) {
  return Fill(
      pattern,
      [&](const std::string& name, std::string& value) {
        if (name == "s") {
          value = stem;
        } else if (name == "d") {
          value = dialect;
        } else {
          return false;
        }
        return true;
      },
      out);
}

std::string ToHiragana(const std::string& utf8) {
  // Katakana U+30A1-U+30F6 are E3 82 A1 - E3 83 B6; hiragana lie 0x60 below.
  std::string out;
  for (size_t i = 0; i < utf8.size();) {
    auto b = [&](size_t k) { return static_cast<uint8_t>(utf8[i + k]); };
    if (i + 2 < utf8.size() && b(0) == 0xE3 && (b(1) == 0x82 || b(1) == 0x83)) {
      // E3 82 AB (カ) gives 30ABh; less 60h that is 304Bh, written back as E3 81 8B (か).
      uint32_t cp = 0x3000u | ((b(1) & 0x3Fu) << 6) | (b(2) & 0x3Fu);
      // The long vowel mark U+30FC lies outside this range and is copied unchanged.
      if (cp >= 0x30A1 && cp <= 0x30F6) {
        cp -= 0x60;
        out += static_cast<char>(0xE3);
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
        i += 3;
        continue;
      }
    }
    out += utf8[i++];
  }
  return out;
}

std::string MakeAdjectiveDialect(const std::string& word, const std::string& reading, const ConjugationClass& c,
                                 const Grammar& grammar) {
  if (reading.empty() || reading == "?") return word;
  std::string kana = ToHiragana(reading);
  const std::string& end = c.endings[kSlotU];
  if (!EndsWith(kana, end)) return word;
  std::string before = kana.substr(0, kana.size() - end.size());
  for (const SoundChange& s : grammar.sounds) {
    // The first sound change that fits wins, so a longer kana must come before a shorter one that
    // it ends with. Something must also stand before the kana: たか can change at か, but か alone
    // cannot.
    if (!s.kana.empty() && EndsWith(before, s.kana) && before.size() > s.kana.size()) {
      return before.substr(0, before.size() - s.kana.size()) + s.dialect;
    }
  }
  return word;
}

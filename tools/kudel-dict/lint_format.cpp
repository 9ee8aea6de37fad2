/*
 * Checks a dictionary's entries one by one and turns what it finds into messages.
 * FindFormatProblems first gathers the entries of each key, since a duplicate can only be judged
 * once all are known, then walks the entries in order, so one entry can give several findings. The
 * helpers step through Shift-JIS from the start of a string, because a byte alone does not tell
 * whether it begins a character or ends one.
 */
#include "lint_format.h"

#include <cstdio>
#include <map>

#include "explain.h"
#include "text/charset.h"

namespace {

// Where the characters of s begin (a lead byte at the end stands alone).
std::vector<size_t> CharacterStarts(const std::string& s) {
  std::vector<size_t> starts;
  // The bytes 82 A0 41 give the starts 0 and 2; 41 82 gives 0 and 1, since the lead byte has
  // nothing after it to pair with.
  for (size_t i = 0; i < s.size(); i += IsLeadByte(static_cast<uint8_t>(s[i])) && i + 1 < s.size() ? 2 : 1) {
    starts.push_back(i);
  }
  return starts;
}

// A last byte in the lead range is not enough: it may be the second half of a pair. 83 83 is whole
// (its only start is 0), while 83 83 83 has a start at its last byte and is cut.
bool EndsInsideCharacter(const std::string& key) {
  std::vector<size_t> starts = CharacterStarts(key);
  return !starts.empty() && starts.back() == key.size() - 1 && IsLeadByte(static_cast<uint8_t>(key.back()));
}

// Whether the replacement holds the key where a character begins.
bool HoldsKey(const std::string& replacement, const std::string& key) {
  // An empty key would compare equal at the first start of any text.
  if (key.empty()) return false;
  // Looking only at starts keeps a key "A" (41) from being found in the second byte of ア (83 41).
  for (size_t at : CharacterStarts(replacement)) {
    if (replacement.compare(at, key.size(), key) == 0) return true;
  }
  return false;
}

// A key that begins with one of these marks and goes on reaches over the
// line end that follows the mark in most documents (one sentence, one
// line): the line end inside the match is written before the replacement,
// so that the mark moves to the start of the next line (。\nそう gives
// \n。ほう).
bool BeginsWithLineEndMark(const std::string& key) {
  for (std::string_view mark : {"。"_sj, "．"_sj, "？"_sj, "！"_sj, "」"_sj, "』"_sj, "｡"_sj, "｣"_sj, "?"_sj, "!"_sj}) {
    // The key must be longer than the mark: a key that is only the mark has no text after it to
    // reach over the line end.
    if (key.size() > mark.size() && key.compare(0, mark.size(), mark) == 0) return true;
  }
  return false;
}

std::string Hex(uint8_t b) {
  char text[8];
  std::snprintf(text, sizeof text, "%02Xh", b);
  return text;
}

}  // namespace

std::string QuoteText(const std::string& sjis) { return "\"" + ShowControls(Utf8FromSjis(sjis)) + "\""; }

size_t CountCharacters(const std::string& sjis) { return CharacterStarts(sjis).size(); }

std::vector<Finding> FindFormatProblems(const DictionaryText& text, const FiringIndex& index) {
  std::vector<Finding> findings;
  // The lines of each key, in order: all but the last lose.
  std::map<std::string, std::vector<size_t>> linesOfKey;
  // The lists hold indexes into text.entries, not line numbers, and grow in ascending order, so
  // back() is the winner.
  for (size_t n = 0; n < text.entries.size(); ++n) linesOfKey[text.entries[n].key].push_back(n);
  if (text.separatorLine) {
    findings.push_back({1, FindingKind::SeparatorLine,
                        "the first line, of one byte, sets the separator " +
                            QuoteText(std::string(1, static_cast<char>(text.separator))) + " and is no entry"});
  }
  for (size_t n = 0; n < text.entries.size(); ++n) {
    const DictionaryLine& e = text.entries[n];
    auto add = [&](FindingKind kind, std::string message) { findings.push_back({e.number, kind, std::move(message)}); };
    if (e.fullLength > 255) {
      add(FindingKind::LongLine,
          "the line has " + std::to_string(e.fullLength) + " bytes: only its first 255 count, the rest is dropped");
    }
    const std::vector<size_t>& same = linesOfKey[e.key];
    // With one key at indexes 2, 5 and 9, the entries 2 and 5 are reported, and both name the line
    // of 9.
    if (same.size() > 1 && same.back() != n) {
      const DictionaryLine& winner = text.entries[same.back()];
      add(FindingKind::Duplicate, "the key " + QuoteText(e.key) + " is on line " + std::to_string(winner.number) +
                                      " too, which wins" +
                                      (winner.replacement == e.replacement ? " (with the same replacement)" : ""));
    }
    if (!e.hasSeparator) {
      add(FindingKind::NoSeparator, "no separator " + QuoteText(std::string(1, static_cast<char>(text.separator))) +
                                        ": every " + QuoteText(e.key) + " is deleted from the text");
    }
    // The length 32 is given because the literal begins with a NUL, which would otherwise end it
    // at once. A search by bytes is enough here: second bytes of Shift-JIS start at 40h, above all
    // of these.
    size_t control =
        e.key.find_first_of(std::string("\0\x01\x02\x03\x04\x05\x06\x07\x08\t\n\x0B\x0C\r\x0E\x0F"
                                        "\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19\x1A\x1B\x1C\x1D\x1E\x1F",
                                        32));
    if (e.key.empty()) {
      add(FindingKind::Unreachable, "the key is empty: it never matches");
    } else if (control != std::string::npos) {
      add(FindingKind::Unreachable, "the key " + QuoteText(e.key) +
                                        " holds a control byte: it never matches (control bytes of the text are "
                                        "passed over, never compared)");
    } else {
      if (index.KeyCovered(e.key)) {
        add(FindingKind::Covered, "the key " + QuoteText(e.key) +
                                      " is reached only at the end of the text: longer keys cover every byte that "
                                      "can follow it");
      }
    }
    // Equality is tested first, since HoldsKey is true for an equal replacement as well. An empty
    // key with an empty replacement is no guard, and HoldsKey refuses it too.
    if (e.replacement == e.key && !e.key.empty()) {
      add(FindingKind::Guard, "the entry keeps " + QuoteText(e.key) + " as it is (a guard against shorter keys)");
    } else if (HoldsKey(e.replacement, e.key)) {
      add(FindingKind::OwnKey, "the replacement " + QuoteText(e.replacement) + " holds its own key " +
                                   QuoteText(e.key) + ": a converted text converted again changes again");
    }
    if (BeginsWithLineEndMark(e.key)) {
      add(FindingKind::MarkFirst, "the key " + QuoteText(e.key) +
                                      " begins with a mark that ends lines: where a line ends after the mark, the "
                                      "line end is written before the replacement and the mark opens the next line");
    }
    if (EndsInsideCharacter(e.key)) {
      auto lead = static_cast<uint8_t>(e.key.back());
      // With 5Ch as separator, a line holding 表 (95 5C) is split after 95h, so the key ends in 95h
      // and joining the two bytes again gives the character to show. A separator outside the
      // second-byte range cannot have caused the cut.
      if (e.hasSeparator && IsSjisTrail(text.separator)) {
        std::string character{static_cast<char>(lead), static_cast<char>(text.separator)};
        add(FindingKind::SeparatorInside,
            "the separator " + Hex(text.separator) + " is the second byte of the character " + QuoteText(character) +
                " here: the line is split inside that character, and the key ends with its first byte " + Hex(lead));
      } else {
        add(FindingKind::CutCharacter,
            "the key ends inside a character (its last byte " + Hex(lead) + " is a first byte of two)");
      }
    }
  }
  return findings;
}

std::vector<size_t> FindShortKeys(const DictionaryText& text) {
  std::vector<size_t> out;
  for (size_t n = 0; n < text.entries.size(); ++n) {
    size_t count = CountCharacters(text.entries[n].key);
    // Characters count, not bytes, so two kana of four bytes qualify; an empty key has a count of
    // 0 and is left out.
    if (count >= 1 && count <= 2) out.push_back(n);
  }
  return out;
}

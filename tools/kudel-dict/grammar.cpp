/*
 * Reads the grammar, lexicon and hand-entry texts line by line into records that carry their file
 * and line number. Each reader gives ForEachLine a callback that skips a line, appends a record,
 * or sets error and returns false, which ends the walk at the first bad line. Records appended
 * before that line stay in the output. Readers add to what the caller passes in, so several
 * grammar texts can fill one Grammar, and their order counts: a rule can only name a class that
 * was read before it.
 */
#include "grammar.h"

#include <string_view>

namespace {

// Runs of spaces and tabs count as one separator, and blanks at either end make no field. An empty
// value therefore can't be written by leaving it out; it needs the "-" that Field turns into an
// empty string.
std::vector<std::string> SplitFields(std::string_view line) {
  std::vector<std::string> fields;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > start) fields.emplace_back(line.substr(start, i - start));
  }
  return fields;
}

// "-" stands for an empty ending or template.
std::string Field(const std::string& f) { return f == "-" ? std::string() : f; }

std::string Where(const std::string& file, size_t line) { return file + ":" + std::to_string(line) + ": "; }

// The lines of a text without their line ends (LF or CR LF).
template <typename Each>
bool ForEachLine(const std::string& text, Each each) {
  size_t number = 0;
  size_t start = 0;
  // A line end at the very end of the text adds no further line: "a\n" gives one line, "a\n\nb"
  // gives three.
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Counted before the callback and for skipped lines too, so messages and SourcePlace hold the
    // 1-based line of the source.
    ++number;
    if (!each(line, number)) return false;
    start = end + 1;
  }
  return true;
}

}  // namespace

// The result points into grammar.classes, so it must not be kept across a push_back there. It is
// null when no class has the name.
const ConjugationClass* FindClass(const Grammar& grammar, const std::string& name) {
  for (const ConjugationClass& c : grammar.classes) {
    if (c.name == name) return &c;
  }
  return nullptr;
}

bool ReadGrammarText(const std::string& file, const std::string& text, Grammar& grammar, std::string& error) {
  return ForEachLine(text, [&](std::string_view line, size_t number) {
    if (line.empty() || line[0] == '#') return true;
    std::vector<std::string> f = SplitFields(line);
    // A line of nothing but blanks passes the test for an empty line above and ends here.
    if (f.empty()) return true;
    SourcePlace place{file, number};
    const std::string& kind = f[0];
    if (kind == "class") {
      // The count follows the enum: with eleven slots a class line has 13 fields, the kind and the
      // name included. A slot added to ClassSlot makes every class line need one more ending.
      if (f.size() != 2 + kSlotCount) {
        error = Where(file, number) + "a class needs a name and " + std::to_string(kSlotCount) + " endings";
        return false;
      }
      if (FindClass(grammar, f[1])) {
        error = Where(file, number) + "the class " + f[1] + " is defined twice";
        return false;
      }
      ConjugationClass c;
      c.name = f[1];
      // Endings are taken by position, so their order on the line must be that of ClassSlot.
      for (size_t k = 0; k < kSlotCount; ++k) c.endings[k] = Field(f[2 + k]);
      c.place = place;
      grammar.classes.push_back(std::move(c));
    } else if (kind == "verb" || kind == "wordverb" || kind == "adjective" || kind == "wordadjective") {
      bool adjective = kind == "adjective" || kind == "wordadjective";
      // Fields after the fourth are class names, which only verb rules may have.
      if (f.size() < 4 || (adjective && f.size() != 4)) {
        error = Where(file, number) + "a rule needs a name, a standard and a dialect template";
        return false;
      }
      Construction c{f[1], Field(f[2]), Field(f[3]), place, kind == "wordverb" || kind == "wordadjective", {}};
      // A verb rule may name the classes it holds for.
      for (size_t k = 4; k < f.size(); ++k) {
        if (!FindClass(grammar, f[k])) {
          error = Where(file, number) + "the class " + f[k] + " is not defined (before this line)";
          return false;
        }
        c.classes.push_back(f[k]);
      }
      (adjective ? grammar.adjectiveRules : grammar.verbRules).push_back(std::move(c));
    } else if (kind == "adjword") {
      if (f.size() != 3 && f.size() != 4) {
        error = Where(file, number) + "an adjective needs its dialect word (and maybe its plain form)";
        return false;
      }
      grammar.adjectives.push_back(DialectAdjective{f[1], f[2], f.size() == 4 ? f[3] : std::string(), place});
    } else if (kind == "ends") {
      // Several such lines add up, in the order they are read.
      for (size_t k = 1; k < f.size(); ++k) grammar.ends.push_back(f[k]);
    } else if (kind == "sound") {
      if (f.size() != 3) {
        error = Where(file, number) + "a sound change needs a kana and its dialect form";
        return false;
      }
      grammar.sounds.push_back(SoundChange{f[1], Field(f[2]), place});
    } else if (kind == "word") {
      if (f.size() < 5) {
        error = Where(file, number) + "a word needs its class, its dialect word and that one's class";
        return false;
      }
      DialectWord w{f[1], f[2], f[3], f[4], {}, place};
      // Fields from the sixth on are contexts; a line with just five leaves the list empty, so the
      // forms stand alone.
      for (size_t k = 5; k < f.size(); ++k) w.contexts.push_back(f[k]);
      grammar.words.push_back(std::move(w));
    } else if (kind == "fixed") {
      if (f.size() != 3) {
        error = Where(file, number) + "a fixed rule needs a key and a replacement";
        return false;
      }
      // Field would turn this key into an empty string. A "-" as the replacement is accepted and
      // gives an empty one.
      if (f[1] == "-") {
        error = Where(file, number) + "a fixed rule needs a key";
        return false;
      }
      grammar.fixed.push_back(FixedRule{f[1], Field(f[2]), place});
    } else {
      error = Where(file, number) + "unknown line kind " + kind +
              " (class, verb, wordverb, adjective, wordadjective, sound, word, adjword, ends or fixed)";
      return false;
    }
    return true;
  });
}

bool ReadLexiconText(const std::string& file, const std::string& text, std::vector<LexiconWord>& words,
                     std::string& error) {
  return ForEachLine(text, [&](std::string_view line, size_t number) {
    if (line.empty() || line[0] == '#') return true;
    std::vector<std::string> f;
    size_t start = 0;
    // Splits at each single tab, unlike SplitFields, so an empty column keeps its place: "a\t\tb"
    // gives three fields and is refused for its empty class, rather than taking "b" as the class.
    for (;;) {
      size_t tab = line.find('\t', start);
      f.emplace_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
      if (tab == std::string_view::npos) break;
      start = tab + 1;
    }
    // The reading must be there but may be empty; columns after the third are ignored.
    if (f.size() < 3 || f[0].empty() || f[1].empty()) {
      error = Where(file, number) + "a word needs word<TAB>class<TAB>reading";
      return false;
    }
    words.push_back(LexiconWord{f[0], f[1], f[2], SourcePlace{file, number}});
    return true;
  });
}

bool ReadHandEntriesText(const std::string& file, const std::string& text, std::vector<HandEntry>& entries,
                         std::string& error) {
  // A comment holds for the entries below it up to the next empty line or
  // the next comment.
  std::string why;
  // Tells a comment that goes on from one that starts anew. With "# a", "# b", an entry and then
  // "# c", the entry gets "a b", and "# c" clears that first because the entry reset the flag.
  bool inComment = false;
  return ForEachLine(text, [&](std::string_view line, size_t number) {
    if (line.empty()) {
      why.clear();
      inComment = false;
      return true;
    }
    if (line[0] == '#') {
      if (!inComment) why.clear();
      std::string_view t = line.substr(1);
      if (!t.empty() && t[0] == ' ') t.remove_prefix(1);
      if (!why.empty()) why += ' ';
      why += t;
      inComment = true;
      return true;
    }
    inComment = false;
    // A bare "#" leaves the text empty too, so it doesn't count as a reason.
    if (why.empty()) {
      error = Where(file, number) + "an entry without a comment saying why";
      return false;
    }
    // The first semicolon separates, so a replacement may hold more of them but a key can't. "K;"
    // is valid and gives an empty replacement.
    size_t sep = line.find(';');
    if (sep == std::string_view::npos || sep == 0) {
      error = Where(file, number) + "an entry needs KEY;REPLACEMENT";
      return false;
    }
    entries.push_back(
        HandEntry{std::string(line.substr(0, sep)), std::string(line.substr(sep + 1)), why, SourcePlace{file, number}});
    return true;
  });
}

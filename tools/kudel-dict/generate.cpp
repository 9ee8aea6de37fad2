#include "generate.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unordered_map>

#include "conjugate.h"

namespace {

bool ReadFile(const std::string& path, std::string& text, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = path + ": cannot be read";
    return false;
  }
  std::ostringstream s;
  s << in.rdbuf();
  text = s.str();
  return true;
}

std::string Where(const SourcePlace& p) { return p.file + ":" + std::to_string(p.line); }

bool EndsWith(const std::string& s, const std::string& end) {
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// The entries as they are made, first key wins.
// Two words of the lexicon that make the same key with different
// replacements (お降りください of 降る and of 降りる) cannot be told apart
// by the key: the key then keeps the standard form.
struct Collector {
  std::vector<GeneratedEntry> entries;
  std::vector<bool> fromLexicon;
  std::unordered_map<std::string, size_t> byKey;
  std::vector<KeyClash> clashes;
  bool lexicon = false;  // what Add is given now comes from the lexicon

  void Add(GeneratedEntry e) {
    auto it = byKey.find(e.key);
    if (it != byKey.end()) {
      GeneratedEntry& kept = entries[it->second];
      if (kept.replacement == e.replacement) return;
      if (lexicon && fromLexicon[it->second] && kept.replacement != kept.key) {
        GeneratedEntry before = kept;
        kept.replacement = kept.key;
        kept.rule = "ambiguous (" + before.rule + ", " + e.rule + "): kept as it is";
        clashes.push_back(KeyClash{kept, std::move(e)});
        clashes.push_back(KeyClash{kept, std::move(before)});
        return;
      }
      clashes.push_back(KeyClash{kept, std::move(e)});
      return;
    }
    byKey.emplace(e.key, entries.size());
    entries.push_back(std::move(e));
    fromLexicon.push_back(lexicon);
  }
};

// The template pairs of a rule: the rule itself, or one pair for each
// sentence end where it holds {end}.
std::vector<std::pair<std::string, std::string>> ExpandEnds(const std::string& standard, const std::string& dialect,
                                                            const std::vector<std::string>& ends) {
  static const std::string kEnd = "{end}";
  if (standard.find(kEnd) == std::string::npos) return {{standard, dialect}};
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const std::string& end : ends) {
    auto put = [&](std::string t) {
      for (size_t at = t.find(kEnd); at != std::string::npos; at = t.find(kEnd, at + end.size())) {
        t.replace(at, kEnd.size(), end);
      }
      return t;
    };
    pairs.emplace_back(put(standard), put(dialect));
  }
  return pairs;
}

std::string Unknown(const Construction& rule) { return Where(rule.place) + ": a template with an unknown placeholder"; }

// Every adjective rule for an adjective; the dialect templates take the
// dialect word's stem and plain form. The "wordadjective" rules hold for
// the adjectives said with a dialect word only (dialectWord).
bool AddAdjectiveForms(const Grammar& g, const std::string& stem, const std::string& plain, const std::string& dstem,
                       const std::string& dplain, bool keepPlain, bool dialectWord, const std::string& what,
                       const SourcePlace& place, Collector& out, std::string& error) {
  for (const Construction& rule : g.adjectiveRules) {
    if (rule.wordsOnly && !dialectWord) continue;
    for (const auto& [standard, dialect] : ExpandEnds(rule.standard, rule.dialect, g.ends)) {
      std::string key, replacement;
      if (!FillAdjectiveTemplate(standard, stem, plain, key) ||
          !FillAdjectiveTemplate(dialect, dstem, dplain, replacement)) {
        error = Unknown(rule);
        return false;
      }
      // Alike on both sides, the entry still keeps the adjective whole
      // (よろしいですか is no noun with ですか), unless it is the plain form.
      if (key.empty() || (key == replacement && rule.standard == "{s}い" && !keepPlain)) continue;
      out.Add(GeneratedEntry{key, replacement, "adjective " + rule.name + " of " + what, place});
    }
  }
  return true;
}

// Every verb rule for a word said with another (or the same) verb of the
// dialect. onlyChanged: leave out the forms that the dialect says alike.
bool AddVerbForms(const Grammar& g, const std::string& word, const ConjugationClass& wc, const std::string& dialect,
                  const ConjugationClass& dc, const std::vector<std::string>& contexts, bool onlyChanged,
                  const std::string& what, const SourcePlace& place, Collector& out, std::string& error) {
  std::string stem, dstem;
  if (!FindStem(word, wc, stem)) {
    error = Where(place) + ": " + word + " does not end as the class " + wc.name + " does";
    return false;
  }
  if (!FindStem(dialect, dc, dstem)) {
    error = Where(place) + ": " + dialect + " does not end as the class " + dc.name + " does";
    return false;
  }
  static const std::vector<std::string> kNoContext{std::string()};
  const std::vector<std::string>& ctx = contexts.empty() ? kNoContext : contexts;
  // The forms that the dialect says alike matter where the word is said
  // with another, and where a word keeps all its forms as guards.
  bool allForms = word != dialect || !onlyChanged;
  for (const Construction& rule : g.verbRules) {
    if (rule.wordsOnly && !allForms) continue;
    if (!rule.classes.empty() && std::find(rule.classes.begin(), rule.classes.end(), wc.name) == rule.classes.end()) {
      continue;
    }
    // A verb in kana, a key only behind its particles, has no wish: がいたい
    // and もいたい are 痛い as often (頭がいたい).
    if (!contexts.empty() && rule.standard.find("{i}たい") != std::string::npos) continue;
    for (const auto& [standard, dialectPattern] : ExpandEnds(rule.standard, rule.dialect, g.ends)) {
      std::string key, replacement;
      if (!FillVerbTemplate(standard, stem, wc, key) || !FillVerbTemplate(dialectPattern, dstem, dc, replacement)) {
        error = Unknown(rule);
        return false;
      }
      // A rule with the same template on both sides is a guard: it keeps a
      // longer form whole (ていただく is no ている), for every verb.
      bool guard = rule.standard == rule.dialect && !rule.wordsOnly;
      if (key.empty() || (onlyChanged && key == replacement && !guard)) continue;
      for (const std::string& c : ctx) {
        out.Add(GeneratedEntry{c + key, c + replacement, "verb " + rule.name + " of " + what, place});
      }
    }
  }
  return true;
}

}  // namespace

bool ReadBuildInputs(const std::string& dir, BuildInputs& inputs, std::string& error) {
  namespace fs = std::filesystem;
  std::error_code ec;
  std::vector<std::string> grammarFiles;
  for (const fs::directory_entry& e : fs::directory_iterator(dir + "/grammar", ec)) {
    if (e.path().extension() == ".txt") grammarFiles.push_back(e.path().string());
  }
  if (ec) {
    error = dir + "/grammar: " + ec.message();
    return false;
  }
  std::sort(grammarFiles.begin(), grammarFiles.end());
  std::string text;
  for (const std::string& path : grammarFiles) {
    if (!ReadFile(path, text, error)) return false;
    std::string name = "grammar/" + fs::path(path).filename().string();
    if (!ReadGrammarText(name, text, inputs.grammar, error)) return false;
  }
  if (!ReadFile(dir + "/lexicon.tsv", text, error)) return false;
  if (!ReadLexiconText("lexicon.tsv", text, inputs.lexicon, error)) return false;
  if (!ReadFile(dir + "/entries.txt", text, error)) return false;
  return ReadHandEntriesText("entries.txt", text, inputs.hand, error);
}

bool BuildDictionary(const BuildInputs& inputs, BuildResult& result, std::string& error) {
  const Grammar& g = inputs.grammar;
  Collector made;
  result = BuildResult();

  // The dialect words first: their forms replace the ordinary ones.
  for (const DialectWord& w : g.words) {
    const ConjugationClass* wc = FindClass(g, w.wordClass);
    const ConjugationClass* dc = FindClass(g, w.dialectClass);
    if (!wc || !dc) {
      error = Where(w.place) + ": unknown class " + (wc ? w.dialectClass : w.wordClass);
      return false;
    }
    bool same = w.word == w.dialect;
    if (!AddVerbForms(g, w.word, *wc, w.dialect, *dc, w.contexts, same, w.word, w.place, made, error)) return false;
    ++result.words;
  }

  const ConjugationClass* adjectiveClass = FindClass(g, "adj-i");
  for (const DialectAdjective& a : g.adjectives) {
    std::string stem, dstem;
    if (!adjectiveClass || !FindStem(a.word, *adjectiveClass, stem) || !FindStem(a.dialect, *adjectiveClass, dstem)) {
      error = Where(a.place) + ": " + a.word + " and " + a.dialect + " need to be adjectives in い (class adj-i)";
      return false;
    }
    std::string dplain = a.plain.empty() ? MakeAdjectiveDialect(a.dialect, a.dialect, *adjectiveClass, g) : a.plain;
    if (!AddAdjectiveForms(g, stem, a.word, dstem, dplain, false, true, a.word, a.place, made, error)) return false;
    ++result.words;
  }

  for (const FixedRule& f : g.fixed) {
    for (const auto& [key, replacement] : ExpandEnds(f.key, f.replacement, g.ends)) {
      made.Add(GeneratedEntry{key, replacement, "fixed", f.place});
    }
  }
  // The words of the lexicon. A word that ends in a dialect word without
  // being it (切り捨てる, 捨てる) keeps every form as it is: those guards keep
  // the dialect word from firing inside it.
  made.lexicon = true;
  for (const LexiconWord& w : inputs.lexicon) {
    const ConjugationClass* c = FindClass(g, w.wordClass);
    if (!c) {
      error = Where(w.place) + ": unknown class " + w.wordClass;
      return false;
    }
    bool isAdjective = w.wordClass.rfind("adj", 0) == 0;
    if (isAdjective) {
      std::string stem;
      if (!FindStem(w.word, *c, stem)) {
        error = Where(w.place) + ": " + w.word + " does not end as the class " + c->name + " does";
        return false;
      }
      bool said = false;
      for (const DialectAdjective& a : g.adjectives) said = said || a.word == w.word;
      if (said) continue;
      // An adjective that ends in another one (細長い, 長い) keeps even its
      // plain form as it is: the shorter one would fire inside it.
      bool compound = false;
      for (const LexiconWord& other : inputs.lexicon) {
        compound = compound || (other.word != w.word && other.wordClass == w.wordClass && EndsWith(w.word, other.word));
      }
      for (const DialectAdjective& a : g.adjectives)
        compound = compound || (a.word != w.word && EndsWith(w.word, a.word));
      std::string dialect = MakeAdjectiveDialect(w.word, w.reading, *c, g);
      if (!AddAdjectiveForms(g, stem, w.word, stem, dialect, compound, false, w.word, w.place, made, error))
        return false;
      ++result.words;
      continue;
    }
    bool dialectWord = false, compound = false;
    for (const DialectWord& d : g.words) {
      if (!d.contexts.empty()) continue;
      if (d.word == w.word)
        dialectWord = true;
      else if (EndsWith(w.word, d.word))
        compound = true;
    }
    if (dialectWord) continue;
    if (!AddVerbForms(g, w.word, *c, w.word, *c, {}, !compound, w.word, w.place, made, error)) return false;
    ++result.words;
  }

  result.generatedTwice = std::move(made.clashes);

  // The hand-written entries win.
  std::unordered_map<std::string, size_t> handKeys;
  for (const HandEntry& h : inputs.hand) {
    auto seen = handKeys.find(h.key);
    if (seen != handKeys.end()) {
      error = Where(h.place) + ": the key " + h.key + " is written by hand twice (also line " +
              std::to_string(inputs.hand[seen->second].place.line) + ")";
      return false;
    }
    handKeys.emplace(h.key, static_cast<size_t>(&h - inputs.hand.data()));
  }
  for (GeneratedEntry& e : made.entries) {
    auto it = handKeys.find(e.key);
    if (it == handKeys.end()) {
      result.entries.push_back(std::move(e));
      ++result.generated;
      continue;
    }
    const HandEntry& h = inputs.hand[it->second];
    result.handWins.push_back(KeyClash{GeneratedEntry{h.key, h.replacement, "hand", h.place}, std::move(e)});
  }
  for (const HandEntry& h : inputs.hand) {
    result.entries.push_back(GeneratedEntry{h.key, h.replacement, "hand", h.place});
    ++result.hand;
  }
  for (const GeneratedEntry& e : result.entries) {
    if (e.key.find(';') != std::string::npos) {
      error = Where(e.place) + ": the key " + e.key + " holds the separator ;";
      return false;
    }
    if (e.key == e.replacement) ++result.guards;
  }
  return true;
}

std::string FormatDictionary(const BuildResult& result) {
  std::string out;
  for (const GeneratedEntry& e : result.entries) {
    out += e.key;
    out += ';';
    out += e.replacement;
    out += '\n';
  }
  return out;
}

std::string FormatBuildReport(const BuildResult& result, bool verbose) {
  std::ostringstream s;
  s << result.entries.size() << " entries: " << result.generated << " generated from " << result.words
    << " words and the fixed rules, " << result.hand << " written by hand; " << result.guards
    << " guards (key equal to its replacement)\n";
  s << "duplicate keys: a hand-written entry wins over a generated one (" << result.handWins.size()
    << " keys); among generated ones the first made wins (dialect words, fixed rules, lexicon; "
    << result.generatedTwice.size()
    << " keys made again with another replacement; a key that two words of the lexicon make differently keeps"
       " its standard form)\n";
  size_t shown = 0;
  for (const KeyClash& c : result.handWins) {
    if (!verbose && shown == 10) {
      s << "  ... (--verbose lists all)\n";
      break;
    }
    s << "  hand wins: " << c.kept.key << ";" << c.kept.replacement << " (" << Where(c.kept.place) << ") over "
      << c.dropped.replacement << " (" << c.dropped.rule << ", " << Where(c.dropped.place) << ")\n";
    ++shown;
  }
  if (verbose) {
    for (const KeyClash& c : result.generatedTwice) {
      s << "  first wins: " << c.kept.key << ";" << c.kept.replacement << " (" << c.kept.rule << ") over "
        << c.dropped.replacement << " (" << c.dropped.rule << ", " << Where(c.dropped.place) << ")\n";
    }
  }
  return s.str();
}

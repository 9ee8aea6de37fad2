// The sources of the generated dictionary, as read from data/nagoya: the
// grammar (conjugation classes, constructions, sound changes, dialect words,
// fixed rules), the lexicon of standard words and the hand-written entries.
// All text is UTF-8.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <vector>

// Where a line of the sources stands, for the messages and the build report.
struct SourcePlace {
  std::string file;
  size_t line = 0;
};

// The endings of one conjugation class, after the stem (the word without
// its dictionary ending). Slots, as the placeholders of the templates name
// them: {u} dictionary form, {a} before ない, {n} the dialect's negative
// stem (before ん), {i} before ます, {te} te-form, {ta} past, {e} before ば,
// {o} volitional (before う), {cond} the dialect's conditional, {to} the
// te-form as it is contracted with いる (て to と, で to ど), {cha} the
// te-form as it is contracted with しまう (ちゃ, じゃ).
enum ClassSlot {
  kSlotU,
  kSlotA,
  kSlotN,
  kSlotI,
  kSlotTe,
  kSlotTa,
  kSlotE,
  kSlotO,
  kSlotCond,
  kSlotTo,
  kSlotCha,
  kSlotCount
};

struct ConjugationClass {
  std::string name;
  std::array<std::string, kSlotCount> endings;
  SourcePlace place;
};

// A rule over every word of a part of speech: its standard template gives
// the key, its dialect template the replacement.
// A rule "wordverb" holds for the dialect words only (the forms that the
// dialect says as the standard does, which a dialect word changes too);
// "wordadjective" likewise for the adjectives said with a dialect word
// (寒かったから, さぶかったで), whose past is a key of its own.
// {end} in both templates stands for each of the sentence ends of the
// grammar (。, 」, ...), one entry each.
struct Construction {
  std::string name;
  std::string standard;
  std::string dialect;
  SourcePlace place;
  bool wordsOnly = false;
  // The classes a verb rule holds for (after its templates on the line);
  // empty: every class.
  std::vector<std::string> classes;
};

// An adjective's sound change: the kana before the final い and what the
// two become ("か" with い gives "きゃー").
struct SoundChange {
  std::string kana;
  std::string dialect;
  SourcePlace place;
};

// A standard verb said with another verb of the dialect (捨てる, ほかる), or,
// where both are the same, a verb written in kana whose forms are keys only
// behind one of the contexts (いる after が, は, も ...).
struct DialectWord {
  std::string word;
  std::string wordClass;
  std::string dialect;
  std::string dialectClass;
  std::vector<std::string> contexts;  // none: the forms stand alone
  SourcePlace place;
};

// A standard adjective said with one of the dialect (おいしい, うまい): the
// dialect's stem, and its plain form where the sound change does not make
// it (でかい, でっきゃー).
struct DialectAdjective {
  std::string word;
  std::string dialect;
  std::string plain;  // empty: by the sound changes
  SourcePlace place;
};

// A rule that stands by itself: the copula, the particles, the te-form
// endings that hold whatever the verb.
struct FixedRule {
  std::string key;
  std::string replacement;
  SourcePlace place;
};

struct Grammar {
  std::vector<ConjugationClass> classes;
  std::vector<Construction> verbRules;
  std::vector<Construction> adjectiveRules;
  std::vector<SoundChange> sounds;
  std::vector<DialectWord> words;
  std::vector<DialectAdjective> adjectives;
  std::vector<FixedRule> fixed;
  std::vector<std::string> ends;  // what {end} stands for
};

struct LexiconWord {
  std::string word;
  std::string wordClass;
  std::string reading;  // katakana; "?" where the word has more than one
  SourcePlace place;
};

struct HandEntry {
  std::string key;
  std::string replacement;
  std::string why;  // the comment lines above it
  SourcePlace place;
};

// Each reader appends what the text holds and fails with a message naming
// the file and line.
bool ReadGrammarText(const std::string& file, const std::string& text, Grammar& grammar, std::string& error);
bool ReadLexiconText(const std::string& file, const std::string& text, std::vector<LexiconWord>& words,
                     std::string& error);
bool ReadHandEntriesText(const std::string& file, const std::string& text, std::vector<HandEntry>& entries,
                         std::string& error);

const ConjugationClass* FindClass(const Grammar& grammar, const std::string& name);

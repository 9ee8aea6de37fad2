// The forms of one word by its conjugation class: a template of the grammar
// filled with the word's stem and the class's endings.
#pragma once

#include <string>

#include "grammar.h"

// The stem of a word of the class: the word without the class's dictionary
// ending. False when the word does not end so.
bool FindStem(const std::string& word, const ConjugationClass& c, std::string& stem);

// A verb template with every placeholder ({u}, {a}, {n}, {i}, {te}, {ta},
// {e}, {o}, {cond}, {to}, {cha}) replaced by the stem and that ending. False
// for an unknown placeholder or an unclosed brace.
bool FillVerbTemplate(const std::string& pattern, const std::string& stem, const ConjugationClass& c, std::string& out);

// An adjective template: {s} is the stem (the word without い), {d} the
// dialect's plain form.
bool FillAdjectiveTemplate(const std::string& pattern, const std::string& stem, const std::string& dialect,
                           std::string& out);

// The dialect's plain form of an adjective from its reading (katakana): the
// reading in hiragana with the sound change of the kana before the final
// ending (高い, タカイ: たきゃー). The word itself where no change applies or
// the reading is not known ("?").
std::string MakeAdjectiveDialect(const std::string& word, const std::string& reading, const ConjugationClass& c,
                                 const Grammar& grammar);

// Katakana to hiragana; everything else as it is.
std::string ToHiragana(const std::string& utf8);

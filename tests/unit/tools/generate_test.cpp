// kudel-dict build: the conjugation rules of the bundled grammar, a table per
// class, and the build's rules for guards, dialect words and duplicates.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "conjugate.h"
#include "generate.h"
#include "grammar.h"

namespace {

// The bundled grammar (data/nagoya/grammar), with a lexicon and hand entries
// of the test's own.
const Grammar& BundledGrammar() {
  // Read from disk once, on first use, and shared by all tests; whoever wants to change it must
  // take a copy. The lambda returns a value, so it can use EXPECT but not ASSERT: if the read
  // fails, the failure is recorded and the tests go on with whatever was read.
  static Grammar grammar = [] {
    BuildInputs inputs;
    std::string error;
    EXPECT_TRUE(ReadBuildInputs(KUDEL_NAGOYA_SOURCES, inputs, error)) << error;
    return inputs.grammar;
  }();
  return grammar;
}

// Builds a dictionary from the given words and returns it as key to replacement. The fixed rules
// of the grammar are still in it, so Build({}) gives just their entries. A failed build is
// recorded as a test failure and the map is returned all the same.
std::map<std::string, std::string> Build(const std::vector<LexiconWord>& words, const std::vector<HandEntry>& hand = {},
                                         const Grammar* grammar = nullptr) {
  BuildInputs inputs;
  // A copy, so that clearing the word lists below leaves the shared grammar whole.
  inputs.grammar = grammar ? *grammar : BundledGrammar();
  inputs.grammar.words.clear();  // the dialect words alone are tested below
  inputs.grammar.adjectives.clear();
  inputs.lexicon = words;
  inputs.hand = hand;
  BuildResult result;
  std::string error;
  EXPECT_TRUE(BuildDictionary(inputs, result, error)) << error;
  std::map<std::string, std::string> entries;
  // A repeated key would overwrite the earlier one here without notice; a test about duplicates
  // has to walk result.entries itself.
  for (const GeneratedEntry& e : result.entries) entries[e.key] = e.replacement;
  return entries;
}

// Three kinds of expectation: a changed form, a key that maps to itself, and no key at all. A key
// that maps to itself is a real entry: as the longest key fires, it stops a shorter one from
// changing the text.
struct Form {
  const char* key;
  const char* replacement;  // nullptr: no entry for the key
};

// The first three fields become one LexiconWord; the forms are what the dictionary built from it
// must hold. A form may also come from a key of the fixed rules.
struct ClassTable {
  const char* word;
  const char* wordClass;
  const char* reading;
  std::vector<Form> forms;
};

// One table per conjugation class: the forms a Nagoya speaker says.
const std::vector<ClassTable>& ClassTables() {
  // 書くから becomes 書くで, but 書くからだ has to map to itself, or the shorter key would fire and leave
  // 書くでだ. For adjectives the reading decides: 高い read タカイ gives たきゃー, while 新しい read アタラシイ has no
  // plain entry. A new class needs a table here to be covered by the two tests that walk this
  // list.
  static const std::vector<ClassTable> tables = {
      {"書く",
       "godan-ka",
       "カク",
       {{"書かない", "書かん"},
        {"書かなかった", "書かんかった"},
        {"書いている", "書いとる"},
        {"書いてる", "書いとる"},
        {"書いてた", "書いとった"},
        {"書いてない", "書いとらん"},
        {"書いちゃった", "書いてまった"},
        {"書いちゃってる", "書いてまっとる"},
        {"書いちゃうから", "書いてまうで"},
        {"書いちゃうからだ", "書いてまうからだ"},
        {"書いちゃったから", "書いてまったで"},
        {"お書きください", "書いてちょーでゃー"},
        {"書きましょう", "書こまい"},
        {"書こうよ", "書こまいか"},
        {"書けば", "書きゃー"},
        {"書けばいいじゃん", "書きゃーええがね"},
        {"書くから", "書くで"},
        {"書くからだ", "書くからだ"},
        {"書くからって", "書くからって"},
        {"書いてるからって", "書いとるからって"},
        {"書こう", nullptr},
        {"書いていただ", "書いていただ"},
        {"書きたい", "書きてゃー"},
        {"書きたいのです", "書きてゃーんです"},
        {"書きたいから", "書きてゃーで"},
        {"書きたいです", "書きてゃーです"},
        {"書きたいと存じ", "書きたいと存じ"},
        {"書きなよ", "書きやー"},
        {"書くよ", "書くでよ"},
        {"書くよう", "書くよう"},
        {"書くより", "書くより"},
        {"書くよな", "書くがね"},
        {"書いたよ", "書いたでよ"},
        {"書いたよう", "書いたよう"},
        {"書いたより", "書いたより"}}},
      {"行く",
       "godan-ka-tsu",
       "イク",
       {{"行かない", "行かん"},
        {"行っている", "行っとる"},
        {"行ってた", "行っとった"},
        {"行きましょう", "行こまい"},
        {"行こうよ", "行こまいか"},
        {"行けば", "行きゃー"},
        {"行かなきゃ", "行かなかん"},
        {"行け！", "行きゃー！"},
        {"行けー", "行きゃー"},
        {"行けよ", nullptr},
        {"行け。", nullptr}}},
      {"脱ぐ",
       "godan-ga",
       "ヌグ",
       {{"脱がない", "脱がん"},
        {"脱いでいる", "脱いどる"},
        {"脱いでる", "脱いどる"},
        {"脱いじゃった", "脱いでまった"},
        {"脱いじゃってる", "脱いでまっとる"},
        {"脱げば", "脱ぎゃー"}}},
      {"話す",
       "godan-sa",
       "ハナス",
       {{"話さない", "話さん"},
        {"話している", "話しとる"},
        {"話しましょう", "話そまい"},
        {"話せば", "話しゃー"},
        {"話したい", nullptr},
        {"話したいけど", "話してゃーけど"}}},
      {"待つ",
       "godan-ta",
       "マツ",
       {{"待たない", "待たん"},
        {"待っている", "待っとる"},
        {"お待ちください", "待ってちょーでゃー"},
        {"待ちましょう", "待とまい"},
        {"待てば", "待ちゃー"},
        {"待つのです。", "待つんです。"},
        {"待つのですが", "待つんですが"},
        {"待ったのです。", "待ったんです。"},
        {"待つからです。", "待つからです。"},
        {"待たなかったです。", "待たんかったです。"},
        {"待たなければ、", "待たんと、"},
        {"待たなければならない", nullptr},
        {"待たないからです。", "待たんからです。"},
        {"待っているのです。", "待っとるんです。"},
        {"お待ちです", "お待ちです"}}},
      {"死ぬ", "godan-na", "シヌ", {{"死なない", "死なん"}, {"死んでいる", "死んどる"}, {"死ねば", "死にゃー"}}},
      {"遊ぶ",
       "godan-ba",
       "アソブ",
       {{"遊ばない", "遊ばん"}, {"遊んでる", "遊んどる"}, {"遊びましょう", "遊ぼまい"}, {"遊べば", "遊びゃー"}}},
      {"読む",
       "godan-ma",
       "ヨム",
       {{"読まない", "読まん"},
        {"読んでいた", "読んどった"},
        {"読んじゃう", "読んでまう"},
        {"お読みください", "読んでちょーでゃー"},
        {"読めば", "読みゃー"},
        {"読んでいただ", "読んでいただ"}}},
      {"困る",
       "godan-ra",
       "コマル",
       {{"困らない", "困らん"},
        {"困ってた", "困っとった"},
        {"困っていません", "困っとりません"},
        {"困れば", "困りゃー"},
        {"困るから", "困るで"}}},
      {"使う",
       "godan-wa",
       "ツカウ",
       {{"使わない", "使わん"},
        {"使っている", "使っとる"},
        {"使いましょう", "使おまい"},
        {"使えば", "使やー"},
        {"使わなくては", "使わにゃー"}}},
      {"食べる",
       "ichidan",
       "タベル",
       {{"食べない", "食べん"},
        {"食べている", "食べとる"},
        {"食べてる", "食べとる"},
        {"食べちゃった", "食べてまった"},
        {"食べましょう", "食べよまい"},
        {"食べようよ", "食べよまいか"},
        {"食べようぜ", "食べよまいか"},
        {"食べれ！", nullptr},
        {"食べれば", "食べりゃー"},
        {"食べよう", nullptr},
        // 食べた at the end of a line, いい at the start of the next: no bare たい.
        {"食べたい", nullptr},
        {"食べたい。", "食べてゃー。"},
        {"食べたいね", "食べてゃーね"},
        {"食べたいのでは", nullptr},  // the fixed たいのでは gives it
        {"食べなよ", "食べやー"},
        {"食べなよー", "食べやー"},
        {"食べないのよ。", "食べんのよ。"},
        {"食べないのです", "食べんのです"},
        {"食べないのでは", "食べんのでは"},
        {"食べなきゃだめだよ", "食べなかんよ"},
        {"食べなくちゃだめ", "食べなかん"},
        {"食べちゃいなさい", "食べてまいやー"},
        {"食べてるじゃん", "食べとるがね"},
        {"食べてたじゃんか", "食べとったがね"},
        {"食べてるじゃない", "食べとるがね"},
        {"食べてるじゃないです", "食べとるじゃないです"}}},
      {"来る",
       "kuru",
       "クル",
       {{"来ない", "来ん"},
        {"来ている", "来とる"},
        {"来てた", "来とった"},
        {"来ましょう", "来よまい"},
        {"来れば", "来りゃー"}}},
      {"愛する",
       "suru",
       "アイスル",
       {{"愛しない", "愛せん"},
        {"愛している", "愛しとる"},
        {"愛しましょう", "愛しよまい"},
        {"愛すれば", "愛すりゃー"}}},
      {"高い",
       "adj-i",
       "タカイ",
       {{"高い", "たきゃー"},
        {"高いです。", "たきゃーです。"},
        {"高いですね。", "たきゃーなも。"},
        {"高いから", "たきゃーで"},
        {"高くない", "高くにゃー"},
        {"高かったです。", "高かったです。"},
        {"高かったですね", "高かったなも"},
        {"高いですか。", "たきゃーですか。"},
        {"高いですから", "たきゃーですから"},
        {"高いですよ。", "たきゃーですよ。"},
        {"高いのです。", "たきゃーんです。"},
        {"高いのですが", "たきゃーんですが"},
        {"高いからです。", "たきゃーからです。"},
        {"高くないからです。", "高くにゃーからです。"},
        {"高いよ", "たきゃーでよ"},
        {"高いよう", "たきゃーよう"},
        {"高いよな", "たきゃーがね"},
        {"高かったよ", "高かったでよ"},
        {"高かったよう", "高かったよう"}}},
      {"新しい",
       "adj-i",
       "アタラシイ",
       {{"新しい", nullptr},
        {"新しいです。", "新しいです。"},
        {"新しいじゃん", "新しいがね"},
        {"新しいですか。", "新しいですか。"}}},
      // A word of two readings keeps its standard form.
      {"辛い", "adj-i", "?", {{"辛い", nullptr}, {"辛いです。", "辛いです。"}}},
  };
  return tables;
}

// Each word is built in a dictionary of its own, so entries of one class cannot hide a missing
// form of another.
TEST(ConjugationRules, EveryClassGivesTheDialectForms) {
  for (const ClassTable& t : ClassTables()) {
    // The last field stands for the file and line a word was read from; no such file is opened
    // here.
    std::map<std::string, std::string> entries = Build({{t.word, t.wordClass, t.reading, {"lexicon.tsv", 1}}});
    for (const Form& f : t.forms) {
      // find and not the index operator, which would add the missing key and make it look present.
      auto it = entries.find(f.key);
      if (!f.replacement) {
        // The message reads it->second, which is valid only when the key was found. The stream is
        // evaluated just on failure, and failure here means that it was found.
        EXPECT_TRUE(it == entries.end()) << t.word << ": " << f.key << " is " << it->second;
      } else if (it == entries.end()) {
        // Records the failure and goes on, so one run lists all the missing forms.
        ADD_FAILURE() << t.word << " (" << t.wordClass << "): no entry for " << f.key;
      } else {
        EXPECT_EQ(it->second, f.replacement) << t.word << " (" << t.wordClass << "): " << f.key;
      }
    }
  }
}

// A key of a word of the lexicon always holds the word's stem: no rule
// gives a bare ending (てる, ない) that would fire inside other words.
TEST(ConjugationRules, EveryKeyHoldsTheWholeWord) {
  // Takes the keys a word adds to the dictionary and looks for the stem in each. The stem may
  // stand anywhere and not only at the start, since forms such as お書きください put something before it.
  for (const ClassTable& t : ClassTables()) {
    std::string stem;
    const ConjugationClass* c = FindClass(BundledGrammar(), t.wordClass);
    // Has to stop the test, as c is dereferenced in the next step.
    ASSERT_NE(c, nullptr) << t.wordClass;
    ASSERT_TRUE(FindStem(t.word, *c, stem));
    std::map<std::string, std::string> entries = Build({{t.word, t.wordClass, t.reading, {"lexicon.tsv", 1}}});
    // The keys that exist without any word. They are bare endings on purpose and hold no stem, so
    // the loop passes over them; a key that both a word and a fixed rule give is passed over too.
    std::map<std::string, std::string> fixedOnly = Build({});
    for (const auto& [key, replacement] : entries) {
      if (fixedOnly.count(key)) continue;
      EXPECT_NE(key.find(stem), std::string::npos) << t.word << ": the key " << key << " lacks the stem " << stem;
    }
  }
}

// Forms that go on past a shorter key: the longer key must carry them, or
// the shorter one fires inside (お待ちくださいます is no request, 混んでるから
// is the reason で).
TEST(ConjugationRules, LongerFormsOverTheShorterKeys) {
  // 混んでるから gives 混んどるで, yet before だ or で the から has to stay: 混んでるからだ is no reason form. 混んでるからである
  // is expected to have no key, while the shorter 混んでるからで has one that gives 混んどるからで. In the same
  // way 行こっか becomes 行こまいか but 行こっかな is kept.
  const std::vector<ClassTable> tables = {
      {"待つ",
       "godan-ta",
       "マツ",
       {{"お待ちくださいます", "お待ちくださいます"},
        {"お待ちくださいました", "待ってちょーでゃーました"},
        {"お待ちしています", "お待ちしとります"},
        {"お待ちしています。", "お待ちしとりますわ。"},
        {"お待ちしております", "お待ちしております"},
        {"お待ちしましょう", "お待ちしましょう"}}},
      {"混む",
       "godan-ma",
       "コム",
       {{"混んでいるから", "混んどるで"},
        {"混んでるから", "混んどるで"},
        {"混んでいるので", "混んどるで"},
        {"混んでたから", "混んどったで"},
        {"混んでいるからだ", "混んどるからだ"},
        {"混んでるからである", nullptr},
        {"混んでるからで", "混んどるからで"},
        {"混んでたからです", "混んどったからです"},
        {"混んでいたので", "混んどったで"},
        {"混んでたので", nullptr},
        {"混んでいたのです", "混んどったんです"},
        {"混んでいたのでは", "混んどったのでは"}}},
      {"履く",
       "godan-ka",
       "ハク",
       {{"履けるから", "履けるで"},
        {"履けるからだ", "履けるからだ"},
        {"履けるからで", "履けるからで"},
        {"履けなくなった", "履けんくなった"}}},
      {"行く",
       "godan-ka-tsu",
       "イク",
       {{"行ってしまいそう", "行ってまいそう"},
        {"行けなくなった", "行けんくなった"},
        {"行きたいな", "行きてゃーな"},
        {"行こっか", "行こまいか"},
        {"行こっかな", "行こっかな"},
        {"行くよ。", "行くでよ。"},
        {"行くよ」", "行くでよ」"},
        {"行かなかったから", "行かんかったで"},
        {"行かなかったからだ", "行かんかったからだ"}}},
  };
  for (const ClassTable& t : tables) {
    // Each word is built alone again, so a guard must come from the word's own class or from the
    // fixed rules, not from another word in the list.
    std::map<std::string, std::string> entries = Build({{t.word, t.wordClass, t.reading, {"lexicon.tsv", 1}}});
    for (const Form& f : t.forms) {
      auto it = entries.find(f.key);
      if (!f.replacement) {
        EXPECT_TRUE(it == entries.end()) << t.word << ": " << f.key << " is " << it->second;
      } else if (it == entries.end()) {
        ADD_FAILURE() << t.word << " (" << t.wordClass << "): no entry for " << f.key;
      } else {
        EXPECT_EQ(it->second, f.replacement) << t.word << " (" << t.wordClass << "): " << f.key;
      }
    }
  }
}

// The fixed rules of the grammar that keep a longer form whole: the honorific
// する (なさいます) and くださいます are no imperative, and a bare ください after
// the stem of a verb the lexicon lacks (お控えください) stays standard; reason
// から and ので after ている are で, and の + で (のでは) stays.
// The polite endings of a notice, an announcement or a speech have no entry
// that would make them plain (休診だがね, 募集しとるがね, できやせん,
// ごぜゃーせんかった): です。, ません and ています。 are left to the
// shorter keys that keep them polite.
TEST(FixedRules, PoliteEndingsAreNotMadePlain) {
  // Only the fixed rules are built, so the test speaks of bare endings. A word of the lexicon may
  // still have a longer key with a polite ending, such as 待つのです。
  std::map<std::string, std::string> entries = Build({});
  for (const char* key : {"です。", "ません", "ません。", "ませんでした", "ありません", "ありません。", "できません",
                          "ています。", "んでいます。", "ません」"}) {
    // The index operator in the message would insert the key, but the message is evaluated only
    // when the check has failed.
    EXPECT_EQ(entries.count(key), 0u) << key << " -> " << entries[key];
  }
}

// した at the end of one line and いい at the start of the next: a key したい
// would reach over the line end, so wanting after する has keys only before a
// mark or a particle.
TEST(FixedRules, NoBareWantingAfterThePastOfSuru) {
  std::map<std::string, std::string> entries = Build({});
  // The count has to come before any lookup with the index operator, which would itself create
  // したい.
  EXPECT_EQ(entries.count("したい"), 0u) << entries["したい"];
  // A missing key yields an empty string here, so the comparison fails as it should.
  EXPECT_EQ(entries["したい。"], "してゃー。");
}

// Checks the fixed rules with no word in the lexicon. Many rows come in pairs, a short key that
// changes and a longer one that keeps or adapts its form; when a rule is changed, both rows of
// such a pair have to hold.
TEST(FixedRules, GuardsOfRequestsAndReasons) {
  // Some guards begin before the shorter key and not just run past its end. したから becomes したで, but
  // in あしたから the した is part of あした, so a key that starts at あ has to take the text first. であれば
  // keeps あれば from becoming ありゃー in the same way.
  const std::vector<Form> forms = {
      {"なさいます", "なさいます"},
      {"なさいました", "なさいました"},
      {"なさいません", "なさいません"},
      {"なさい", "やー"},
      {"ていきなよ", "ていきやー"},
      {"でみなよー", "でみやー"},
      {"しなよ", "しやー"},
      {"りますか。", "りゃーすか。"},
      {"ありますか。", "ありますか。"},
      {"いできますか。", "いできますか。"},
      {"ちできますか？", "ちできますか？"},
      {"ご案内できますか。", "ご案内できますか。"},
      {"ですか。", "ですか。"},
      {"ですか」", "ですか」"},
      {"でしたか", "でしたか"},
      {"ですよ」", "ですよ」"},
      {"ましたよ。", "ましたよ。"},
      {"のよ。", "のよ。"},
      {"円になります。", "円になります。"},
      {"るから", "るで"},
      {"るからに", "るからに"},
      {"るからには", "るからには"},
      {"てくから", "てくで"},
      {"ちゃうから", "てまうで"},
      {"てしまい、", "てまって、"},
      {"てしまい、申し訳", "てしまい、申し訳"},
      {"すぎなくて", "すぎんで"},
      {"わかんなかった", "わからんかった"},
      {"ておらん", "とらん"},
      {"るんだって」", "るんだげな」"},
      {"てみな。", "てみやー。"},
      {"でみな」", "でみやー」"},
      {"たらいい？", "たらええ？"},
      {"がないじゃん", "がにゃーがね"},
      {"ってるから", "っとるで"},
      {"ったから", "ったで"},
      {"ったからだ", "ったからだ"},
      {"ちゃったから", "てまったで"},
      {"ってるからだ", "っとるからだ"},
      {"ているからって", "とるからって"},
      {"がんばれー", "がんばりゃー"},
      {"あるから", "あるで"},
      {"すればいいじゃん", "すりゃーええがね"},
      {"ていなさい", "とりゃー"},
      {"あるからだ", "あるからだ"},
      {"てみようよ", "てみよまいか"},
      {"でみたい", "でみてゃー"},
      {"てみたいと思います。", "てみてゃーと思います。"},
      {"がんばれ！", "がんばりゃー！"},
      {"なきゃだめだよ", "なかんよ"},
      {"しなくちゃだめ", "せなかん"},
      {"くなきゃだめ", "くなきゃだめ"},
      {"したい、", "してゃー、"},
      {"したいこと", "してゃーこと"},
      {"したいのです", "してゃーんです"},
      {"しないのです", "せんのです"},
      {"わからないのでしょう", "わからんのでしょー"},
      {"らないのよ。", "らんのよ。"},
      {"くださいます", "くださいます"},
      {"ください", "ちょーでゃー"},
      {"えください", "えください"},
      {"けください", "けください"},
      {"しください", "しください"},
      {"りください", "りください"},
      {"てください", "てちょーでゃー"},
      {"くださいました", "ちょーでゃーした"},
      {"ていたので", "とったで"},
      {"ているから", "とるで"},
      {"ていたからだ", "とったからだ"},
      {"ているのでは", "とるのでは"},
      {"ているのです", "とるんです"},
      {"ているのではない", "とるのではにゃー"},
      {"かったから", "かったで"},
      {"かったからだ", "かったからだ"},
      {"かったからこそ", "かったからこそ"},
      {"がないから", "がにゃーで"},
      {"がないのです", "がにゃーんです"},
      {"がないのでは", "がにゃーのでは"},
      {"ちゃだめだよ", "たらあかんよ"},
      {"ちゃだめだ", "たらあかん"},
      {"ていいです", "てええです"},
      {"ていい", "てええ"},
      {"ってます", "っとります"},
      {"ってます。", "っとりますわ。"},
      {"いてません", "いとりません"},
      {"んでました", "んどりました"},
      {"見てます", "見とります"},
      {"したから", "したで"},
      {"あしたから", "あしたから"},
      {"したからだ", "したからだ"},
      {"だったから", "だったで"},
      {"できないから", "できんで"},
      {"しなかったから", "せんかったで"},
      {"られないからです", "られんからです"},
      {"そうしよう", "そうしよまい"},
      {"そうしようかな", "そうしようかな"},
      {"そうしようよ", "そうしよまいか"},
      {"しよっか", "しよまいか"},
      {"しよっかな", "しよっかな"},
      {"しなければならないので", "せにゃーかんで"},
      {"あれば", "ありゃー"},
      {"であれば", "であれば"},
      {"すれば", "すりゃー"},
      {"くれれば", "くれりゃー"},
      {"ご案内しましょう", "ご案内しましょう"},
      {"すればいい", "すりゃーええ"},
      {"わからないからで", "わからんからで"},
      {"できないからだ。", "できんからだわ。"},
      {"できないからです。", "できんからです。"},
      // The polite forms stay polite: no plain やせん, だがね or もらえる.
      {"ていません", "とりません"},
      {"ていませんでした", "とりませんでした"},
      {"てくれませんか", "てくれませんか"},
      {"ていただけますか", "ていただけますか"},
      {"いただけない", "いただけない"},
      {"なければ", "なければ"},
      {"しなければ", "せんと"},
      {"がなければ", "がなけりゃ"},
      {"になければ", "ににゃーと"},
      {"なければならない", "にゃーかん"},
      {"けないでしょうか", "けないでしょうか"},
      {"のですが", "んですが"},
      {"るのです。", "るんです。"},
      {"ちゃってる", "てまっとる"},
      {"しないのであ", "せんのであ"},
      {"ているのであ", "とるのであ"},
      {"ていいです。", "てええです。"},
      {"ですから", "ですから"},
      {"いですから", "いですから"},
      {"ないです。", "にゃーです。"},
      {"たいです。", "てゃーです。"},
      {"かもしれません", "かもしれません"},
      {"みたいです", "みてゃーです"},
      {"ですよね", "ですよね"},
      {"てしまいました。", "てまいました。"},
      {"てしまいます。", "てまいますわ。"},
      {"かもしれない", "かもしれん"},
      {"てはいけません。", "たらいかんです。"},
      {"いけません。", "いかんです。"},
      {"しいです。", "しいです。"},
      {"やすいです。", "やすいです。"},
      {"しましょう", "しよまい"},
  };
  std::map<std::string, std::string> entries = Build({});
  // This loop has no branch for a null replacement, so each row needs one. A key that must be
  // absent belongs in PoliteEndingsAreNotMadePlain or in a check of its own.
  for (const Form& f : forms) {
    auto it = entries.find(f.key);
    if (it == entries.end()) {
      ADD_FAILURE() << "no entry for " << f.key;
    } else {
      EXPECT_EQ(it->second, f.replacement) << f.key;
    }
  }
}

// Checks the template functions on a class made by hand, apart from the grammar file, so a failure
// here points to the code and not to the data.
TEST(Templates, FillAndRefuse) {
  ConjugationClass c;
  c.name = "godan-ka";
  // The endings are told apart by position alone: {i} picks the fourth, き, and {to} the tenth, いと.
  // A change of the order in the grammar's class lines has to be made here too.
  c.endings = {"く", "か", "か", "き", "いて", "いた", "け", "こ", "きゃー", "いと", "いちゃ"};
  std::string out;
  // The placeholder stands for stem and ending together: お, then 書 and き, then ください. That is how
  // text can come before the stem.
  EXPECT_TRUE(FillVerbTemplate("お{i}ください", "書", c, out));
  EXPECT_EQ(out, "お書きください");
  EXPECT_TRUE(FillVerbTemplate("{to}る", "書", c, out));
  EXPECT_EQ(out, "書いとる");
  // An unknown name and, below it, a brace that is not closed are both refused, not copied into
  // the key.
  EXPECT_FALSE(FillVerbTemplate("{x}る", "書", c, out));
  EXPECT_FALSE(FillVerbTemplate("{te", "書", c, out));
  std::string stem;
  // 見る does not end in く, the dictionary ending of this class, so there is no stem to find.
  EXPECT_FALSE(FindStem("見る", c, stem));
  // Only katakana is changed; in the next check the small ッ is converted as well and the digit
  // stays.
  EXPECT_EQ(ToHiragana("タカイ"), "たかい");
  EXPECT_EQ(ToHiragana("ケッタ1"), "けった1");
}

// A dialect word in all its forms; a word of the lexicon that ends in it
// keeps all its forms; a verb in kana only behind its contexts.
TEST(DialectWords, AllFormsAndTheirGuards) {
  // Fills BuildInputs by hand because Build() clears the dialect words, which are the subject
  // here.
  BuildInputs inputs;
  inputs.grammar = BundledGrammar();
  // Each word is a standard form with its class, then the dialect word with its own class. The two
  // sides are conjugated apart: 捨てない is built as ichidan and ほからん as godan-ra. The list in braces
  // holds the contexts: with が the keys begin がいる, がいない and so on.
  inputs.grammar.words = {{"捨てる", "ichidan", "ほかる", "godan-ra", {}, {"words.txt", 1}},
                          {"いる", "ichidan", "おる", "godan-ra", {"が"}, {"words.txt", 2}}};
  inputs.grammar.adjectives.clear();
  // 切り捨てる ends in the dialect word's standard form and tests the guards. 捨てる itself is in the
  // lexicon too, and the forms of ほかる have to win: 捨てない is ほからん, not 捨てん.
  inputs.lexicon = {{"切り捨てる", "ichidan", "キリステル", {"lexicon.tsv", 1}},
                    {"捨てる", "ichidan", "ステル", {"lexicon.tsv", 2}}};
  BuildResult result;
  std::string error;
  ASSERT_TRUE(BuildDictionary(inputs, result, error)) << error;
  std::map<std::string, std::string> e;
  for (const GeneratedEntry& g : result.entries) e[g.key] = g.replacement;
  // 切り捨てて maps to itself, since without that key 捨てて would fire inside it and give 切りほかって. 切り捨てない
  // becomes 切り捨てん, by the ordinary rules for its own class.
  const std::vector<std::pair<const char*, const char*>> cases = {{"捨てる", "ほかる"},
                                                                  {"捨てない", "ほからん"},
                                                                  {"捨ててる", "ほかっとる"},
                                                                  {"捨てて", "ほかって"},
                                                                  {"捨てた", "ほかった"},
                                                                  {"捨てています", "ほかっとります"},
                                                                  {"捨ててしまった", "ほかってまった"},
                                                                  {"捨てましょう", "ほかろまい"},
                                                                  {"捨てたい", "ほかりてゃー"},
                                                                  {"捨てたいから", "ほかりてゃーで"},
                                                                  {"捨ててます", "ほかっとります"},
                                                                  {"捨てたよ。", "ほかったでよ。"},
                                                                  {"捨ててもいい", "ほかってもええ"},
                                                                  {"捨てていいです", "ほかってええです"},
                                                                  {"捨てていいです。", "ほかってええです。"},
                                                                  {"捨ててしまいました。", "ほかってまいました。"},
                                                                  {"切り捨てる", "切り捨てる"},
                                                                  {"切り捨てて", "切り捨てて"},
                                                                  {"切り捨てない", "切り捨てん"},
                                                                  {"がいる", "がおる"},
                                                                  {"がいない", "がおらん"},
                                                                  {"がいます", "がおります"}};
  for (const auto& [key, replacement] : cases) {
    // Must stop before the next line, where the index operator would add a missing key.
    ASSERT_TRUE(e.count(key)) << key;
    EXPECT_EQ(e[key], replacement) << key;
  }
  // A bare いる would also fire inside 書いている and the like, so neither it nor its negative may be a
  // key without the が.
  EXPECT_EQ(e.count("いる"), 0u);
  EXPECT_EQ(e.count("いない"), 0u);
}

// The past of an adjective said with a dialect word is a key of its own
// (寒かった, さぶかった), so its reason forms are too; an adjective of the
// lexicon leaves them to the fixed rules (no key 高かったから).
TEST(DialectWords, AdjectivesHaveTheirPastReasons) {
  // Sets a dialect adjective beside one from the lexicon, so that the two ways to a past reason
  // form are checked in one dictionary.
  BuildInputs inputs;
  inputs.grammar = BundledGrammar();
  inputs.grammar.words.clear();
  // Replaces the bundled adjectives with a single one, so the expected forms depend only on it and
  // the rules.
  inputs.grammar.adjectives = {{"寒い", "さぶい", "", {"words.txt", 1}}};
  inputs.lexicon = {{"高い", "adj-i", "タカイ", {"lexicon.tsv", 1}}};
  BuildResult result;
  std::string error;
  ASSERT_TRUE(BuildDictionary(inputs, result, error)) << error;
  std::map<std::string, std::string> e;
  for (const GeneratedEntry& g : result.entries) e[g.key] = g.replacement;
  // In 寒かったから the key 寒かった would use up かった and leave から as it is, giving さぶかったから; hence the
  // longer key. 高かった is no key, so in 高かったから the fixed かったから can fire and gives 高かったで without an
  // entry for the word.
  const std::vector<Form> forms = {{"寒くないから", "さぶくにゃーで"},
                                   {"寒くないからだ", "さぶくにゃーからだ"},
                                   {"高くないから", "高くにゃーで"},
                                   {"寒すぎ", "さぶすぎ"},
                                   {"寒そう", nullptr},
                                   {"寒くなっ", "さぶくなっ"},
                                   {"寒くなければ", nullptr},
                                   {"高すぎ", nullptr},
                                   {"寒かった", "さぶかった"},
                                   {"高かった", nullptr},
                                   {"寒かったよ", "さぶかったでよ"},
                                   {"寒かったから", "さぶかったで"},
                                   {"寒かったので", "さぶかったで"},
                                   {"寒かったからだ", "さぶかったからだ"},
                                   {"寒かったのです", "さぶかったんです"},
                                   {"寒かったのでは", "さぶかったのでは"},
                                   {"高かったから", nullptr},
                                   {"高かったので", nullptr},
                                   {"かったから", "かったで"}};
  for (const Form& f : forms) {
    auto it = e.find(f.key);
    // Null rows matter as much as the others here: they show that a form is left to a shorter key
    // or to the standard language.
    if (!f.replacement) {
      EXPECT_TRUE(it == e.end()) << f.key << " is " << it->second;
    } else if (it == e.end()) {
      ADD_FAILURE() << "no entry for " << f.key;
    } else {
      EXPECT_EQ(it->second, f.replacement) << f.key;
    }
  }
}

// An adjective that ends in one whose sound changes keeps its own forms, the
// plain one too: 長い must not fire inside 細長い.
TEST(ConjugationRules, CompoundAdjectivesKeepTheirForms) {
  // The two words have to be in one build, because the guard for 細長い is needed only when 長い has a
  // changed form.
  std::map<std::string, std::string> e =
      Build({{"長い", "adj-i", "ナガイ", {"lexicon.tsv", 1}}, {"細長い", "adj-i", "?", {"lexicon.tsv", 2}}});
  EXPECT_EQ(e["長い"], "なぎゃー");
  // The conversion meets 細長い one character before 長い, so this entry takes the whole word. Without
  // it the text would become 細なぎゃー.
  EXPECT_EQ(e["細長い"], "細長い");
  EXPECT_EQ(e["細長いです。"], "細長いです。");
}

// 降る and 降りる both make お降りください, each with its own te-form: the
// key cannot tell them apart and keeps the standard form.
TEST(Duplicates, TwoWordsOfOneKeyLeaveItStandard) {
  // The shared key would need 降ってちょーでゃー for one word and 降りてちょーでゃー for the other. Neither is
  // chosen: the entry maps to itself, which also keeps the fixed rules for ください from firing inside
  // it.
  std::map<std::string, std::string> e =
      Build({{"降る", "godan-ra", "フル", {"lexicon.tsv", 1}}, {"降りる", "ichidan", "オリル", {"lexicon.tsv", 2}}});
  EXPECT_EQ(e["お降りください"], "お降りください");
  // Only the key in conflict is left standard; forms that differ between the two words are still
  // converted.
  EXPECT_EQ(e["降っている"], "降っとる");
  EXPECT_EQ(e["降りている"], "降りとる");
}

// Follows one key, 書かない, through the whole build: the rule for godan-ka gives 書かん, the hand entry
// gives 書かにゃー, and the result, the report and the dictionary text have to agree on the second.
TEST(Duplicates, HandWrittenWinsAndIsReported) {
  BuildInputs inputs;
  inputs.grammar = BundledGrammar();
  inputs.grammar.words.clear();
  inputs.grammar.adjectives.clear();
  inputs.lexicon = {{"書く", "godan-ka", "カク", {"lexicon.tsv", 1}}};
  // The fields are the key, the replacement, the reason from the comment, and the place where the
  // entry was written.
  inputs.hand = {{"書かない", "書かにゃー", "a test", {"entries.txt", 3}}};
  BuildResult result;
  std::string error;
  ASSERT_TRUE(BuildDictionary(inputs, result, error)) << error;
  // Counts in the entry list and not in a map, since a map would hide a second entry with the same
  // key.
  size_t seen = 0;
  for (const GeneratedEntry& g : result.entries) {
    if (g.key == "書かない") {
      ++seen;
      EXPECT_EQ(g.replacement, "書かにゃー");
    }
  }
  EXPECT_EQ(seen, 1u);
  // Stops the test if the list is empty, because the next line reads its first element.
  ASSERT_EQ(result.handWins.size(), 1u);
  EXPECT_EQ(result.handWins[0].dropped.replacement, "書かん");
  EXPECT_NE(FormatBuildReport(result, false).find("hand wins: 書かない;書かにゃー"), std::string::npos);
  EXPECT_NE(FormatDictionary(result).find("書かない;書かにゃー\n"), std::string::npos);

  inputs.hand.push_back({"書かない", "書かん", "again", {"entries.txt", 9}});
  EXPECT_FALSE(BuildDictionary(inputs, result, error));
  EXPECT_NE(error.find("entries.txt:9"), std::string::npos) << error;
}

// Each reader has to fail with the file name it was given and a line number counted from 1. The
// checks look for a part of the message, so the wording after that part may change freely.
TEST(Sources, ErrorsNameTheirLine) {
  struct Case {
    const char* text;
    const char* error;
  };
  // The second sample shows that a comment line is counted. A verb rule may end in the name of a
  // class, which has to be defined: the fifth sample fails for that reason alone. An adjective
  // rule takes no class, so the sixth fails on its form.
  const std::vector<Case> grammarCases = {
      {"class godan-ka く か\n", "g.txt:1: a class needs"},
      {"# x\nverb neg {a}ない\n", "g.txt:2: a rule needs"},
      {"fixed - x\n", "g.txt:1: a fixed rule needs a key"},
      {"bogus a b\n", "g.txt:1: unknown line kind bogus"},
      {"verb want {i}たい {i}てゃー godan-xx\n", "g.txt:1: the class godan-xx is not defined"},
      {"adjective plain {s}い {d} godan-ka\n", "g.txt:1: a rule needs"},
  };
  for (const Case& c : grammarCases) {
    // A new grammar for each sample, so nothing defined by one can help the next.
    Grammar g;
    std::string error;
    EXPECT_FALSE(ReadGrammarText("g.txt", c.text, g, error)) << c.text;
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
  std::vector<LexiconWord> words;
  std::string lexiconError;
  // The columns are separated by tabs, so the third line, written with a space, is a single field
  // and fails. The second line has a fourth column, which is accepted, and its word stays in the
  // list although the read fails later.
  EXPECT_FALSE(ReadLexiconText("l.tsv", "# x\n書く\tgodan-ka\tカク\t3\n書く godan-ka\n", words, lexiconError));
  EXPECT_NE(lexiconError.find("l.tsv:3: a word needs"), std::string::npos) << lexiconError;
  ASSERT_EQ(words.size(), 1u);
  EXPECT_EQ(words[0].reading, "カク");
  std::vector<HandEntry> hand;
  std::string error;
  EXPECT_FALSE(ReadHandEntriesText("e.txt", "# why\na;b\n\nc;d\n", hand, error));
  EXPECT_NE(error.find("e.txt:4: an entry without a comment"), std::string::npos) << error;
  // Drops what the failed read may have left, so the count below speaks of the next text only.
  hand.clear();
  // A line is split at its first semicolon, so a;b;c has the replacement b;c. Comment lines that
  // follow each other are joined with a space and hold for both entries below them.
  EXPECT_TRUE(ReadHandEntriesText("e.txt", "# why\n# and more\na;b;c\nd;e\n", hand, error)) << error;
  ASSERT_EQ(hand.size(), 2u);
  EXPECT_EQ(hand[0].replacement, "b;c");
  EXPECT_EQ(hand[1].why, "why and more");
}

TEST(Sources, EndsGiveOneEntryEach) {
  Grammar g;
  std::string error;
  // ends lists the marks that {end} stands for. A rule with {end} yields one entry for each mark,
  // with the same mark on both sides.
  ASSERT_TRUE(ReadGrammarText("g.txt", "ends 。 」\nfixed じゃん{end} がね{end}\n", g, error)) << error;
  // Passes its own small grammar, so no rule of the bundled one is in the result.
  std::map<std::string, std::string> e = Build({}, {}, &g);
  EXPECT_EQ(e["じゃん。"], "がね。");
  EXPECT_EQ(e["じゃん」"], "がね」");
  // The exact size shows that no bare じゃん without a mark is made as well.
  EXPECT_EQ(e.size(), 2u);
}

}  // namespace

// kudel-dict lint: the dictionary file's problems, the short keys, and the
// firings on a corpus with those inside words.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "headless.h"
#include "lint_corpus.h"
#include "lint_format.h"
#include "lint_report.h"
#include "words.h"

namespace {

DictionaryText TextOf(const std::vector<std::string>& lines) {
  std::string file;
  for (const std::string& line : lines) file += line + "\r\n";
  return ReadDictionaryText(file);
}

using Found = std::set<std::pair<size_t, FindingKind>>;

// The index and the format checks work on the same parsed text. The set drops order and repeats,
// so a case states which line has which problem, not how often or in what order it was reported.
Found FindingsOf(const std::vector<std::string>& lines) {
  DictionaryText text = TextOf(lines);
  FiringIndex index = BuildFiringIndex(text);
  Found found;
  for (const Finding& f : FindFormatProblems(text, index)) found.insert({f.line, f.kind});
  return found;
}

// A key A and, for every byte that can follow it, a longer key: A is
// reached only at the end of the text. (The separator is a control byte,
// so that ';' can stand in a key; the longer keys that end with a lead
// byte end inside a character.)
std::vector<std::string> CoveredKey() {
  std::vector<std::string> lines = {"\x01", "A\x01x"};
  // The counter is an int because a one-byte counter could not pass 0xFF, and the loop would not
  // end.
  for (int b = 0x20; b <= 0xFF; ++b) lines.push_back(std::string("A") + static_cast<char>(b) + "\x01y");
  return lines;
}
Found CoveredKeyFindings() {
  Found found = {{1, FindingKind::SeparatorLine}, {2, FindingKind::Covered}};
  for (int b = 0x20; b <= 0xFF; ++b) {
    if (IsLeadByte(static_cast<uint8_t>(b)))
      found.insert({static_cast<size_t>(b - 0x20 + 3), FindingKind::CutCharacter});
  }
  return found;
}

TEST(LintFormat, FindsTheProblemsOfTheDictionaryFile) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    Found expected;
  };
  const Case cases[] = {
      {"a clean dictionary", {"AB;y", "ABC;z", SJ("です;だがね")}, {}},
      {"duplicate keys: the earlier lines lose",
       {"A;x", "B;q", "A;y", "A;x"},
       {{1, FindingKind::Duplicate}, {3, FindingKind::Duplicate}}},
      {"a line over 255 bytes", {"A;" + std::string(300, 'x')}, {{1, FindingKind::LongLine}}},
      {"an empty key and a key with a control byte",
       {";x", "A\tB;y"},
       {{1, FindingKind::Unreachable}, {2, FindingKind::Unreachable}}},
      {"a key that longer keys always cover", CoveredKey(), CoveredKeyFindings()},
      {"a replacement that holds its key, and a guard",
       {"AB;xABy", "CD;CD", SJ("ごめん;ごめんね")},
       {{1, FindingKind::OwnKey}, {2, FindingKind::Guard}, {3, FindingKind::OwnKey}}},
      {"the key found inside a replacement only at a character's start", {"\x82\xA0;\x83\x82\xA0"}, {}},
      {"a key that ends inside a character", {"\x82;x"}, {{1, FindingKind::CutCharacter}}},
      {"a separator that is the second byte of a character",
       {"A",
        "\x83"
        "Ax"},
       {{1, FindingKind::SeparatorLine}, {2, FindingKind::SeparatorInside}}},
      {"a line without the separator", {"AB"}, {{1, FindingKind::NoSeparator}}},
      {"keys that begin with a mark that ends lines, and the mark alone or at the end",
       {SJ("。そう;。ほう"), SJ("？じゃあ;？ほんなら"), SJ("」と;」と"), "!A;!B", SJ("。;．"), SJ("よ。;がね。"),
        SJ("、そう;、ほう")},
       {{1, FindingKind::MarkFirst},
        {2, FindingKind::MarkFirst},
        {3, FindingKind::MarkFirst},
        {4, FindingKind::MarkFirst},
        {3, FindingKind::Guard}}},
  };
  for (const Case& c : cases) {
    // Names the case in a failure, as all of them share the one EXPECT below.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FindingsOf(c.lines), c.expected);
  }
}

TEST(LintFormat, ListsTheKeysOfOneOrTwoCharacters) {
  DictionaryText text = TextOf({"A;x", "AB;y", "ABC;z", SJ("あい;u"), SJ("あいう;v"), ";w"});
  // The numbers are indexes into the entries, from 0, not line numbers. あい (index 3) counts as two
  // characters though it has four bytes, and the empty key at index 5 is left out.
  EXPECT_EQ(FindShortKeys(text), (std::vector<size_t>{0, 1, 3}));
}

// Words are the runs of bytes between blanks.
void* OpenBlanks() { return nullptr; }
void CloseBlanks(void*) {}
// Marks positions between bytes, not the bytes themselves: a position is inside when neither the
// byte before it nor the byte after it is a blank. In "XABY CD" positions 1 to 3 are inside, and
// 4, 5 and 6 are not.
void MarkBlanks(void*, std::string_view utf8, std::vector<uint8_t>& inside) {
  // One more than the bytes, for the position at the end. The first and the last stay 0, as a
  // text's own edges cut no word.
  inside.assign(utf8.size() + 1, 0);
  for (size_t i = 1; i < utf8.size(); ++i) inside[i] = utf8[i - 1] != ' ' && utf8[i] != ' ';
}

TEST(LintCorpus, CountsTheFiringsAndThoseInsideWords) {
  DictionaryText text = TextOf({"AB;x", "CD;z", "Q;q"});
  FiringIndex index = BuildFiringIndex(text);
  WordSource blanks{OpenBlanks, CloseBlanks, MarkBlanks};
  // AB fires twice on each line of the first file and once in the second, CD once: 5 + 1 = 6
  // firings.
  std::vector<CorpusText> corpora = {{"ONE.TXT", "AB XABY CD\r\nAB XAB"}, {"TWO.TXT", "ABY"}};
  // The counts and the context that is kept must not depend on how many threads share the two
  // files.
  for (unsigned threads : {1u, 3u}) {
    SCOPED_TRACE(threads);
    CorpusUse use = TallyCorpus(text, index, corpora, 1, &blanks, threads);
    EXPECT_EQ(use.firings, 6u);
    // The uses stand in the order of the dictionary's entries: AB, CD, Q.
    const EntryUse& ab = use.entries[0];
    EXPECT_EQ(ab.fired, 5u);
    // A firing cut at both ends counts once here but in both of the next two numbers, so XABY
    // makes 2 + 2 into 3.
    EXPECT_EQ(ab.inside, 3u);        // XABY, XAB, ABY
    EXPECT_EQ(ab.beginsInside, 2u);  // XABY, XAB
    EXPECT_EQ(ab.endsInside, 2u);    // XABY, ABY
    // Asserted, because the lines below read element 0. One context of each sort is expected,
    // though AB fires three times inside words and twice outside.
    ASSERT_EQ(ab.insideContexts.size(), 1u);
    EXPECT_EQ(ab.insideContexts[0].file, "ONE.TXT");
    EXPECT_EQ(ab.insideContexts[0].line, 1u);
    EXPECT_EQ(ab.insideContexts[0].before, "AB X");
    EXPECT_EQ(ab.insideContexts[0].matched, "AB");
    EXPECT_EQ(ab.insideContexts[0].after, "Y CD");
    ASSERT_EQ(ab.plainContexts.size(), 1u);
    EXPECT_EQ(use.entries[1].fired, 1u);
    EXPECT_EQ(use.entries[1].inside, 0u);
    EXPECT_EQ(use.entries[2].fired, 0u);
  }
}

TEST(LintReport, PutsTheFiringsInsideWordsFirst) {
  DictionaryText text = TextOf({"AB;x", "CD;z", "Q;q", "AB;w"});
  FiringIndex index = BuildFiringIndex(text);
  std::vector<Finding> findings = FindFormatProblems(text, index);
  WordSource blanks{OpenBlanks, CloseBlanks, MarkBlanks};
  // In "XAB CD" the key AB begins after X and ends at the blank: 1 begin, 0 end. CD fires as a
  // word of its own and so stays out of the section on firings inside words.
  CorpusUse use = TallyCorpus(text, index, {{"C.TXT", "XAB CD"}}, 3, &blanks, 1);
  LintReportInput in;
  in.dictionaryName = "T.DIC";
  // The input holds pointers, so the text, the findings and the tally have to live until the
  // report is formatted.
  in.text = &text;
  in.findings = &findings;
  in.corpus = &use;
  in.corpusFiles = 1;
  std::string report = FormatLintReport(in);
  EXPECT_NE(report.find("T.DIC:1: the key \"AB\" is on line 4 too, which wins"), std::string::npos) << report;
  EXPECT_NE(report.find("== Entries that fired inside a word, most first: 1\n"
                        "T.DIC:4: \"AB\" -> \"w\": 1 firing, 1 inside a word (1 begin, 0 end inside one)\n"
                        "  ! C.TXT:1: X[AB] CD   (begins inside a word)\n"),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("== Entries that never fired: 2\nT.DIC:1:"), std::string::npos) << report;
}

#if defined(KUDEL_WITH_MECAB)
// With MeCab: a key that swallows the beginning of the next word is inside
// one; keys of inflected forms that begin at a verb's ending are not.
TEST(LintWords, MeCabFindsTheKeysThatCutWords) {
  std::string error;
  // Asserted, since the splitters opened during the tally depend on this start.
  ASSERT_TRUE(StartWordSplitting(error)) << error;
  DictionaryText text = TextOf({SJ("からい;かりゃー"), SJ("ている;とる"), SJ("かない;かん"), SJ("の前;のみゃー")});
  FiringIndex index = BuildFiringIndex(text);
  // The lambdas capture nothing and only cast between void* and the splitter's type, to fit the
  // same three slots that the blank-based functions fill.
  WordSource mecab{[]() -> void* { return OpenWordSplitter(); },
                   [](void* s) { CloseWordSplitter(static_cast<WordSplitter*>(s)); },
                   [](void* s, std::string_view utf8, std::vector<uint8_t>& inside) {
                     MarkInsideWords(static_cast<WordSplitter*>(s), utf8, inside);
                   }};
  // The first three lines are for one key each, the last two for の前, which cuts 前後 in the one and
  // ends with a word in the other.
  std::string corpus = SJ(
      "右からいうと正しい。\r\n雨が降っている。\r\n風邪をひかないように。\r\n試合の前後に休む。\r\n店の前で待つ。\r\n");
  CorpusUse use = TallyCorpus(text, index, {{"C.TXT", corpus}}, 3, &mecab, 2);
  // The tally is finished by now, and the checks below read only its counts.
  StopWordSplitting();
  EXPECT_EQ(use.entries[0].fired, 1u);
  EXPECT_EQ(use.entries[0].endsInside, 1u);  // から|いう
  EXPECT_EQ(use.entries[1].inside, 0u);
  EXPECT_EQ(use.entries[2].fired, 1u);
  EXPECT_EQ(use.entries[2].inside, 0u);  // ひか|ない: the ending of ひく
  EXPECT_EQ(use.entries[3].fired, 2u);
  EXPECT_EQ(use.entries[3].endsInside, 1u);  // 前後
}
#endif

}  // namespace

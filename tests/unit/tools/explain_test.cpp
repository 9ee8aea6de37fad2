// kudel-convert --explain: each line, its conversion and the entries that
// fired in it, as a terminal shows them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../convert/convert_test_support.h"
#include "explain.h"
#include "headless.h"

namespace {

// Runs the whole path of --explain in memory: the lines become the text of a dictionary file,
// which is parsed and indexed, and ExplainDocument renders the document against both. The tests
// compare the complete output, so a change of spacing or column breaks them too.
class ExplainTest : public testing::Test {
 protected:
  // Declared before heap, so it is set up first and torn down last.
  HeadlessTest headless;
  HeapScope heap;

  std::string Explain(const std::vector<std::string>& lines, const std::string& document, bool utf8 = false) {
    LoadLines(lines);  // for the marker of UTF-8 text
    std::string file;
    // Every line gets its own line end, so lines[0] is reported as T.DIC:1.
    for (const std::string& line : lines) file += line + "\r\n";
    DictionaryText text = ReadDictionaryText(file);
    FiringIndex index = BuildFiringIndex(text);
    ExplainOptions options;
    options.utf8 = utf8;
    options.dictionaryName = "T.DIC";
    return ExplainDocument(index, text, document, options);
  }
};

TEST_F(ExplainTest, ShowsEachLineItsConversionAndTheEntriesThatFired) {
  struct Case {
    const char* name;
    std::string document;
    std::string expected;
  };
  // Columns start at 1 and a tab takes one: in "A, tab, BC X" the X is at 6. The tab inside ABC is
  // written before the replacement z, just as a line end is.
  const Case cases[] = {
      {"keys, a deleted key, control bytes shown, an empty line, the end of the input inside a longer key",
       "xAB\r\nA\tBC X\x1b\r\n\r\nAB",
       "1: xAB\n"
       "   > xy\n"
       "     2: AB -> y  [T.DIC:1]\n"
       "2: A^IBC X^[\n"
       "   > ^Iz ^[\n"
       "     1: ABC -> z  [T.DIC:2]\n"
       "     6: X -> (deleted)  [T.DIC:3]\n"
       "3: \n"
       "   = (no entry fired)\n"
       "4: AB\n"
       "   > y\n"
       "     1: AB -> y  [T.DIC:1]\n"},
      {"a key across a line end: its replacement comes after the line end", "xA\nBq\n",
       "1: xA\n"
       "   > x\n"
       "     2: AB -> y  [T.DIC:1] (across the line end)\n"
       "2: Bq\n"
       "   > yq\n"},
      {"two-byte characters count as one column", SJ("名古屋") + "AB",
       "1: " + SJ("名古屋") +
           "AB\n"
           "   > " +
           SJ("名古屋") +
           "y\n"
           "     4: AB -> y  [T.DIC:1]\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // X has no separator and so no replacement, which the output shows as a deletion.
    EXPECT_EQ(Explain({"AB;y", "ABC;z", "X"}, c.document), c.expected);
  }
}

// The emoji must come through unchanged and count as one column, which puts です at column 2.
TEST_F(ExplainTest, Utf8KeepsCharactersWithoutAShiftJisForm) {
  EXPECT_EQ(Explain({SJ("です;だがね")}, "😀です\n\tです", true),
            "1: 😀です\n"
            "   > 😀だがね\n"
            "     2: です -> だがね  [T.DIC:1]\n"
            "2: ^Iです\n"
            "   > ^Iだがね\n"
            "     2: です -> だがね  [T.DIC:1]\n");
}

}  // namespace

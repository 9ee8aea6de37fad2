// kudel's options, and the dictionary argument that is no dictionary.
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/arguments.h"
#include "platform/dos/dosfs.h"
#include "headless.h"

namespace {

// Each row holds the words after the program name and what the parse must leave in CommandLine.
// Words that are no option must come out in hostArguments in their typed order, and "/S=30" counts
// as such a word.
TEST(CommandLineOptionsTest, OptionsAndArguments) {
  struct Case {
    std::vector<std::string> argv;
    bool help;
    bool version;
    std::string open;
    std::vector<std::string> arguments;
  };
  // Short options can share one word: "-hV" sets both flags. A value may follow "-o" directly, as
  // in "-oletter.txt", or be the next word, and that word is taken even when it starts with a
  // dash.
  const Case cases[] = {
      {{}, false, false, "", {}},
      {{"MY.DIC", "/S=30"}, false, false, "", {"MY.DIC", "/S=30"}},
      {{"--help"}, true, false, "", {}},
      {{"-h"}, true, false, "", {}},
      {{"-V"}, false, true, "", {}},
      {{"-hV"}, true, true, "", {}},
      {{"--open", "letter.txt"}, false, false, "letter.txt", {}},
      {{"--open=letter.txt", "MY.DIC"}, false, false, "letter.txt", {"MY.DIC"}},
      {{"-o", "letter.txt", "/s=9"}, false, false, "letter.txt", {"/s=9"}},
      {{"-oletter.txt"}, false, false, "letter.txt", {}},
      {{"MY.DIC", "-o", "-strange-name.txt"}, false, false, "-strange-name.txt", {"MY.DIC"}},
      // "--" ends the options; "-" alone is an argument.
      {{"--", "-mine.dic", "--open"}, false, false, "", {"-mine.dic", "--open"}},
      {{"-"}, false, false, "", {"-"}},
  };
  for (const Case& c : cases) {
    // A fresh CommandLine for each row keeps a flag set by one case from showing up in the next.
    CommandLine line;
    std::string error;
    ASSERT_TRUE(ParseCommandLineOptions(c.argv, line, error)) << error;
    EXPECT_EQ(line.help, c.help);
    EXPECT_EQ(line.version, c.version);
    EXPECT_EQ(line.openHost, c.open);
    EXPECT_EQ(line.hostArguments, c.arguments);
  }
  // The encoding of documents, by name as typed (checked by the program).
  for (const std::vector<std::string>& argv : {std::vector<std::string>{"--encoding", "euc-jp", "MY.DIC"},
                                               std::vector<std::string>{"--encoding=euc-jp", "MY.DIC"}}) {
    CommandLine line;
    std::string error;
    ASSERT_TRUE(ParseCommandLineOptions(argv, line, error)) << error;
    EXPECT_EQ(line.encoding, "euc-jp");
    EXPECT_EQ(line.hostArguments, std::vector<std::string>{"MY.DIC"});
  }
}

// The messages are compared whole. They name only the option at fault: "--bogus=1" is reported
// without its value, "-hx" as '-x' because h is known, and "-o" under its long name. A value given
// to "--help" makes it unknown, and "--open=" with nothing behind it counts as a missing value.
TEST(CommandLineOptionsTest, UnknownOptionsAndMissingValuesAreRefusedInOneLine) {
  struct Case {
    std::vector<std::string> argv;
    std::string error;
  };
  const Case cases[] = {
      {{"--bogus"}, "unknown option '--bogus' (kudel --help lists the options)"},
      {{"--bogus=1"}, "unknown option '--bogus' (kudel --help lists the options)"},
      {{"--help=yes"}, "unknown option '--help' (kudel --help lists the options)"},
      {{"-x"}, "unknown option '-x' (kudel --help lists the options)"},
      {{"-hx"}, "unknown option '-x' (kudel --help lists the options)"},
      {{"--open"}, "option '--open' needs a file name (kudel --open FILE)"},
      {{"--open="}, "option '--open' needs a file name (kudel --open FILE)"},
      {{"-o"}, "option '--open' needs a file name (kudel --open FILE)"},
      {{"--encoding"}, "option '--encoding' needs a name (kudel --encoding NAME)"},
  };
  for (const Case& c : cases) {
    CommandLine line;
    std::string error;
    EXPECT_FALSE(ParseCommandLineOptions(c.argv, line, error)) << c.argv[0];
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(error.find('\n'), std::string::npos);
  }
}

// The platform is declared before the directory, so it is started when TempDir initialises the
// file layer and is still running when TempDir cleans up.
class DictionaryArgumentTest : public testing::Test {
 protected:
  HeadlessTest platform;
  TempDir dir;
  // True when the arguments are taken; the message otherwise.
  bool Check(const std::vector<std::string>& host, std::string& error) {
    // The arguments prepared by the first call are what the second one checks. If the first
    // refuses, the second doesn't run, and error keeps the first message.
    std::vector<std::string> arguments;
    return PrepareArguments(host, arguments, error) && CheckDictionaryArgument(host, arguments, error);
  }
};

// One line with the separator is enough to pass, so the title line in MY.DIC does no harm. A first
// line of one byte replaces ';' as the separator, which is why TAB.DIC passes on its tab.
TEST_F(DictionaryArgumentTest, AFileWithoutSeparatorIsNoDictionary) {
  dir.Write("letter.txt", "拝啓\n元気です。\n");
  dir.Write("README", "no separator here\r\n");
  dir.Write("EMPTY.DIC", "");
  dir.Write("MY.DIC", "only a title line\r\nkey;value\r\n");
  dir.Write("TAB.DIC", "\t\r\nkey\tvalue\r\n");
  dir.Write("ONEBYTE.DIC", "|\r\nkey;value\r\n");  // "|" is the separator: no entry
  dir.Write("sub/deep.dic", "a;b\n");
  // The look ends after the first megabyte: an entry only behind it (a
  // huge file of something else) is not looked for.
  std::string late = std::string(size_t{1} << 20, 'x') + "\r\nkey;value\r\n";
  // The entry in LATE.DIC starts at byte 1,048,578, behind 1,048,576 x's and a CR LF. EARLY.DIC
  // has the same content after an entry at byte 0.
  dir.Write("LATE.DIC", late);
  dir.Write("EARLY.DIC", "key;value\r\n" + late);
  struct Case {
    std::vector<std::string> argv;
    bool taken;
  };
  // The dot in "README." keeps .DIC from being added, so the file README itself is read and
  // refused. In the row ending in "/S=3" the last dictionary is still letter.txt, since the switch
  // doesn't count as one.
  const Case cases[] = {
      {{"letter.txt"}, false},
      // README names README.DIC, which is not there.
      {{"README"}, true},
      {{"README."}, false},
      {{"EMPTY"}, false},
      {{"ONEBYTE.DIC"}, false},
      {{"MY"}, true},
      {{"TAB.DIC"}, true},
      {{"sub/deep.dic"}, true},
      {{"LATE.DIC"}, false},
      {{"EARLY.DIC"}, true},
      // Only the dictionary that counts, the last one, is read.
      {{"letter.txt", "MY.DIC"}, true},
      {{"MY.DIC", "letter.txt", "/S=3"}, false},
      // A dictionary that is not there is told when it is needed.
      {{"NONE.DIC"}, true},
      {{"/S=10"}, true},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_EQ(Check(c.argv, error), c.taken) << c.argv[0] << ": " << error;
  }
  std::string error;
  EXPECT_FALSE(Check({"letter.txt"}, error));
  EXPECT_EQ(error,
            "letter.txt: no line of it holds the separator ';', so it is no dictionary; "
            "to read it as a document: kudel --open letter.txt");
}

// The relative and the absolute host path must lead to the same DOS name. Long names go by an
// alias, here the first six letters and "~1"; the space in "the letter.txt" is left out of it.
TEST_F(DictionaryArgumentTest, TheDocumentToOpenIsARegularFileWithADosPath) {
  dir.Write("report-2024-draft.txt", "draft");
  dir.MakeDir("folder");
  std::string dos;
  std::string error;
  ASSERT_TRUE(PrepareOpenDocument("report-2024-draft.txt", dos, error)) << error;
  EXPECT_EQ(dos, DosCurrentDirectory() + "\\REPORT~1.TXT");
  ASSERT_TRUE(PrepareOpenDocument(dir.Host("report-2024-draft.txt"), dos, error)) << error;
  EXPECT_EQ(dos, DosCurrentDirectory() + "\\REPORT~1.TXT");
  // A directory too deep for a DOS path of 64 bytes: a drive of its own.
  const std::string deep = "deep/aaaaaaaa/bbbbbbbb/cccccccc/dddddddd/eeeeeeee/ffffffff";
  // The directory part alone has 58 bytes, and "\THELET~1.TXT" brings it to 71.
  dir.Write(deep + "/the letter.txt", "letter");
  ASSERT_TRUE(PrepareOpenDocument(deep + "/the letter.txt", dos, error)) << error;
  // The deep directory is the root of drive E, so the path is only the drive and the alias.
  EXPECT_EQ(dos, "E:\\THELET~1.TXT");
  EXPECT_FALSE(PrepareOpenDocument("missing.txt", dos, error));
  EXPECT_EQ(error, "missing.txt: no such file");
  EXPECT_FALSE(PrepareOpenDocument("folder", dos, error));
  EXPECT_EQ(error, "folder: not a regular file");
}

}  // namespace

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/convertfile.h"
#include "app/countdown.h"
#include "app/run.h"
#include "app/fileerror.h"
#include "convert/dictionary.h"
#include "convert/engine.h"
#include "convert/errors.h"
#include "headless.h"
#include "platform/base/heap.h"
#include "platform/dos/dosfs.h"
#include "platform/dos/files.h"
#include "platform/keys/keyboard.h"
#include "platform/screen/renderer.h"
#include "platform/screen/terminal.h"
#include "platform/screen/vram.h"
#include "reference_engine.h"
#include "text/charset.h"
#include "ui/frame.h"
#include "ui/state.h"

namespace {

const std::string kDictionary = SJ("です;だがや\r\nとても;でら\r\nAB;y\r\n");

class RunTest : public testing::Test {
 protected:
  HeadlessTest platform;
  TempDir dir;
  RunTest() {
    DocumentDir = DocumentDirOf(DosCurrentDirectory());
    DocumentName = "FOO.TXT";
    DictionaryName = "NAGOYA.DIC";
    DictionaryDir.clear();
  }
  ~RunTest() override {
    SetPollHook(nullptr);
    SetDosWriteLimit(-1);
  }
  void Run(std::string_view document = "FOO.TXT") { RunConversion(';', DictionaryName, document); }
  // The message box's text on row 12, and its colour.
  static std::string Message() { return RowText(12, 22, 58); }
  static int MessageColor() { return CellAt(20, 12).color; }
  // Host names in the directory, hidden ones too.
  std::vector<std::string> HostNames() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  // Runs the conversion with a key that comes only once the run waits for
  // one (the conversion itself looks at the keyboard).
  bool RunGivingAKeyWhenAsked(std::string_view document) {
    keysAsked = 0;
    SetIdleKeySource([this] {
      ++keysAsked;
      PushKeyBytes("w");
      return true;
    });
    bool made = RunConversion(';', DictionaryName, document);
    SetIdleKeySource(nullptr);
    return made;
  }
  int keysAsked = 0;
  // The run failed with a red message that waited for a key.
  void ExpectRedMessageThatWaited(std::string_view message) {
    EXPECT_EQ(Message().substr(0, message.size()), message);
    EXPECT_EQ(MessageColor(), kRed);
    EXPECT_EQ(PollKey(), 0) << "the key was taken";
    EXPECT_EQ(keysAsked, 1) << "one key was waited for";
    EXPECT_NE(Screen().cursorShape, 0);
  }
};

TEST_F(RunTest, ConvertsTheDocumentIntoItsKdlFileAndCountsTheLinesDown) {
  dir.Write("NAGOYA.DIC", kDictionary);
  dir.Write("FOO.TXT", SJ("とてもABです\r\nAB\r\nおわり"));
  DocumentLineCount = 3;
  // What the screen shows each time the keyboard is polled.
  std::vector<std::string> counters;
  std::string firstMessage;
  int firstColor = 0;
  SetPollHook([&] {
    if (firstMessage.empty()) {
      firstMessage = RowTrimmed(12);
      firstColor = MessageColor();
    }
    std::string field = RowText(12, 67, 5);
    if (counters.empty() || counters.back() != field) counters.push_back(field);
  });
  Run();
  SetPollHook(nullptr);
  EXPECT_EQ(dir.Read("FOO.KDL"), SJ("でらyだがや\r\ny\r\nおわり"));
  EXPECT_FALSE(dir.Exists("KUDELJR.$$$"));
  EXPECT_EQ(firstMessage.substr(21), "只今変換作業中だでちょっと待っとってちょー。     0 行");
  EXPECT_EQ(firstColor, kGreen);
  EXPECT_EQ(counters, (std::vector<std::string>{"    0", "    2", "    1"}));
  EXPECT_EQ(CellAt(67, 12).color, kWhite);
  EXPECT_FALSE(CellAt(67, 12).reverse);
  EXPECT_NE(Screen().cursorShape, 0);
}

// The countdown counts the document's own lines, whatever the latest load
// counted, in a field as wide as that count needs: every value it shows is
// right-aligned in the field, never below 0, and " 行" stays behind it.
TEST_F(RunTest, TheCountdownFitsTheDocumentAndNeverShowsStaleDigits) {
  struct Case {
    const char* name;
    int32_t lines;
    int32_t loadedCount;  // DocumentLineCount left by an earlier load
    size_t width;
    std::string line = "AB\r\n";
  };
  dir.Write("NAGOYA.DIC", kDictionary);
  for (const Case& c :
       {Case{"an earlier load of fewer lines", 7, 2, 5}, Case{"an earlier load of more lines", 4, 99999, 5},
        Case{"six digits", 123456, 0, 6}, Case{"seven digits, converted in pieces", 1840000, 1840000, 7},
        Case{"LF line ends", 4000, 0, 5, "AB\n"}, Case{"UTF-8 with LF line ends", 120000, 0, 6, "とても\n"}}) {
    SCOPED_TRACE(c.name);
    std::string text;
    text.reserve(static_cast<size_t>(c.lines) * c.line.size());
    for (int32_t i = 0; i < c.lines; ++i) text += c.line;
    dir.Write("FOO.TXT", text);
    DocumentLineCount = c.loadedCount;
    const int column = 67;
    const int width = static_cast<int>(c.width);
    std::string message = U8(CountdownMessage(c.lines));
    EXPECT_EQ(CountdownColumn(c.lines), column);
    int32_t last = c.lines + 1;
    bool counting = false;  // the message's own 0 stands until the first CR
    bool inOrder = true;
    int32_t polls = 0;
    const int32_t every = c.lines / 2000 + 1;
    std::vector<std::string> wrong;
    auto look = [&] {
      std::string field = RowText(12, column, width);
      std::string after = RowText(12, column + width, 3);
      size_t digits = field.find_first_not_of(' ');
      std::string number = digits == std::string::npos ? "" : field.substr(digits);
      bool ok = !number.empty() && number.find_first_not_of("0123456789") == std::string::npos && after == " 行" &&
                RowText(12, column - 1, 1) == " ";
      if (!ok) {
        wrong.push_back("[" + field + "]" + after);
        return;
      }
      int32_t value = std::stoi(number);
      if (!counting && value == 0) return;
      counting = true;
      if (value > last || value > c.lines) inOrder = false;
      last = value;
    };
    SetPollHook([&] {
      if (++polls % every == 0) look();
    });
    Run();
    SetPollHook(nullptr);
    look();
    EXPECT_TRUE(counting);
    EXPECT_TRUE(wrong.empty()) << wrong.front();
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(last, 0) << "every line done";
    EXPECT_EQ(message.substr(0, 22 * 3 + 1 + static_cast<size_t>(width - 1)),
              "只今変換作業中だでちょっと待っとってちょー。" + std::string(static_cast<size_t>(width), ' '));
  }
}

TEST(CountdownTest, LinesAsTheConversionReadsThem) {
  HeadlessTest platform;
  TempDir dir;
  struct Case {
    const char* text;
    int32_t lines;
  };
  for (const Case& c : {Case{"", 0}, Case{"a", 1}, Case{"a\r\n", 1}, Case{"a\r\nb", 2}, Case{"a\rb\r", 2},
                        Case{"\r\n\r\n", 2}, Case{"a\nb\n", 2}, Case{"a\nb", 2}, Case{"\n\r\r\n\n", 4}}) {
    dir.Write("DOC.TXT", c.text);
    EXPECT_EQ(CountDocumentLines("DOC.TXT"), c.lines) << c.text;
  }
  // A CR LF split between two blocks of the read.
  std::string blockFull(65535, 'a');
  for (const Case& c : {Case{"\r\n", 1}, Case{"\r\nb", 2}, Case{"\r", 1}, Case{"\rb", 2}, Case{"\n", 1}}) {
    dir.Write("DOC.TXT", blockFull + c.text);
    EXPECT_EQ(CountDocumentLines("DOC.TXT"), c.lines) << "65535 bytes and " << c.text;
  }
  EXPECT_EQ(CountDocumentLines("MISSING.TXT"), 0);
  // The box of the widest count still ends within the 80 columns.
  std::string widest = CountdownMessage(2147483647);
  EXPECT_LE(20 + static_cast<int>(widest.size()) + 4 - 1, 80);
  EXPECT_EQ(CountdownColumn(2147483647), 66);
}

TEST_F(RunTest, TheConvertedFileKeepsTheDocumentsEncodingAndLineEnds) {
  struct Case {
    const char* what;
    std::string document;
    int16_t lines;
    std::string converted;
    std::vector<std::string> counters;
  };
  const Case cases[] = {
      {"Shift-JIS LF", SJ("とてもです\nAB\nおわり"), 3, SJ("でらだがや\ny\nおわり"), {"    0", "    2", "    1"}},
      {"UTF-8 LF, a character outside Shift-JIS in place",
       "とても😀です\nAB\n𠮷\n",
       3,
       "でら😀だがや\ny\n𠮷\n",
       {"    0", "    2", "    1", "    0"}},
      {"UTF-8 with a byte order mark and CR LF",
       "\xEF\xBB\xBFとても\r\nです\r\n",
       2,
       "\xEF\xBB\xBFでら\r\nだがや\r\n",
       {"    0", "    1", "    0"}},
      {"mixed line ends, each counted once",
       "AB\r\nAB\nAB\rAB",
       4,
       "y\r\ny\ny\ry",
       {"    0", "    3", "    2", "    1"}},
      {"a few bytes that are not UTF-8 in a UTF-8 file stay, also behind the first 64 KiB",
       "ですですですですですですですですですですですです\xFF\n" + std::string(70000, 'a') + "\xFF\xC3\n",
       2,
       "だがやだがやだがやだがやだがやだがやだがやだがやだがやだがやだがやだがや\xFF\n" + std::string(70000, 'a') +
           "\xFF\xC3\n",
       {"    0", "    1", "    0"}},
      {"UTF-8 only far behind the first 64 KiB",
       std::string(70000, 'a') + "\nです\n",
       2,
       std::string(70000, 'a') + "\nだがや\n",
       {"    0", "    1", "    0"}},
      {"more bytes that are not UTF-8 than the rule tolerates: Shift-JIS", "です\xFF\n", 1, "です\xFF\n", {"    0"}},
      {"EUC-JP, written back in EUC-JP, a stray byte in place",
       "\xA4\xC7\xA4\xB9\xA4\xC7\xA4\xB9\xA4\xC7\xA4\xB9\xA4\xC7\xA4\xB9\n\xA4\xC7\xA4\xB9\xFF\n",
       2,
       "\xA4\xC0\xA4\xAC\xA4\xE4\xA4\xC0\xA4\xAC\xA4\xE4\xA4\xC0\xA4\xAC\xA4\xE4\xA4\xC0\xA4\xAC\xA4\xE4\n"
       "\xA4\xC0\xA4\xAC\xA4\xE4\xFF\n",
       {"    0", "    1", "    0"}},
      {"UTF-16 with its byte order mark, written back in UTF-16",
       std::string("\xFF\xFE\x67\x30\x59\x30\n\x00", 8),
       1,
       std::string("\xFF\xFE\x60\x30\x4C\x30\x84\x30\n\x00", 10),
       {"    0"}},
  };
  dir.Write("NAGOYA.DIC", kDictionary);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dir.Write("FOO.TXT", c.document);
    DocumentLineCount = c.lines;
    std::vector<std::string> counters;
    SetPollHook([&] {
      std::string field = RowText(12, 67, 5);
      if (counters.empty() || counters.back() != field) counters.push_back(field);
    });
    Run();
    SetPollHook(nullptr);
    EXPECT_EQ(dir.Read("FOO.KDL"), c.converted);
    EXPECT_EQ(counters, c.counters);
  }
}

TEST_F(RunTest, EscapeClosesWithTheDocumentsLineEnds) {
  dir.Write("NAGOYA.DIC", kDictionary);
  const std::string closing = "#ERROR9:変換処理中止";
  for (bool utf8 : {false, true}) {
    dir.Write("FOO.TXT", utf8 ? std::string("とても\n") : SJ("とても\n"));
    PushKeyBytes("\x1b");
    Run();
    EXPECT_EQ(dir.Read("FOO.KDL"), " \n" + (utf8 ? closing : SJ(closing)) + "\n") << utf8;
  }
}

TEST_F(RunTest, NamesTheConvertedFileAfterTheDocumentAndReplacesAnEarlierOne) {
  struct Case {
    const char* document;
    const char* converted;
  };
  dir.Write("NAGOYA.DIC", kDictionary);
  for (const Case& c : {Case{"REPORT.TXT", "REPORT.KDL"}, Case{"MEMO", "MEMO.KDL"}, Case{"A.B.C", "A.KDL"}}) {
    SCOPED_TRACE(c.document);
    dir.Write(c.document, "AB");
    dir.Write(c.converted, "earlier");
    Run(c.document);
    EXPECT_EQ(dir.Read(c.converted), "y");
  }
}

TEST_F(RunTest, ReadsTheDocumentFromTheDocumentDirectoryAndWritesHere) {
  dir.Write("NAGOYA.DIC", kDictionary);
  dir.Write("DOCS/FOO.TXT", "AB AB");
  DocumentDir = DocumentDirOf(DosCurrentDirectory()) + "DOCS\\";
  Run();
  EXPECT_EQ(dir.Read("FOO.KDL"), "y y");
  EXPECT_FALSE(dir.Exists("DOCS/FOO.KDL"));
}

TEST_F(RunTest, MissingDictionaryLeavesItsErrorLineAndWaitsForAKey) {
  dir.Write("FOO.TXT", "AB");
  PushKeyBytes("q");
  Run();
  EXPECT_EQ(dir.Read("FOO.KDL"), SJ(" #ERROR8:辞書ファイルが見つかりません。[NAGOYA.DIC]"));
  std::string message = "辞書ファイルがあらせんに。";
  EXPECT_EQ(Message().substr(0, message.size()), message);
  EXPECT_EQ(MessageColor(), kRed);
  EXPECT_EQ(PollKey(), 0) << "the key was taken";
  // The key is written at the cursor, behind the box's last row.
  EXPECT_EQ(RowText(13, 20 + static_cast<int>(SJ(message).size()) + 4, 1), "q");
  EXPECT_FALSE(dir.Exists("KUDELJR.$$$"));
}

TEST_F(RunTest, MissingOrReadOnlyDocumentNamesTheFullPathAndKeepsTheEarlierFile) {
  dir.Write("NAGOYA.DIC", kDictionary);
  dir.Write("FOO.KDL", "earlier");
  for (bool readOnly : {false, true}) {
    SCOPED_TRACE(readOnly ? "read-only" : "missing");
    if (readOnly) {
      dir.Write("FOO.TXT", "AB");
      chmod(dir.Host("FOO.TXT").c_str(), 0444);
    }
    EXPECT_FALSE(RunGivingAKeyWhenAsked("FOO.TXT"));
    EXPECT_EQ(dir.Read("FOO.KDL"), "earlier");
    // Over the progress message, which stays visible to its right.
    std::string message = "入力ファイルなし[" + U8(DocumentDir) + "FOO.TXT]  ";
    EXPECT_EQ(Message().substr(0, message.size()), message);
    EXPECT_EQ(MessageColor(), kRed);
    EXPECT_EQ(keysAsked, 1) << "the message stays until a key";
    std::vector<std::string> left = {"FOO.KDL", "NAGOYA.DIC"};
    if (readOnly) left.push_back("FOO.TXT");
    std::sort(left.begin(), left.end());
    EXPECT_EQ(HostNames(), left) << "nothing else is left";
  }
}

TEST_F(RunTest, OutputThatCannotBeCreatedMakesNoConvertedFile) {
  dir.Write("NAGOYA.DIC", kDictionary);
  dir.Write("FOO.TXT", "AB");
  FailNextDosOpens(1, 5);
  EXPECT_FALSE(RunGivingAKeyWhenAsked("FOO.TXT"));
  ExpectRedMessageThatWaited("ディスク書き込みエラーです。");
  EXPECT_EQ(HostNames(), (std::vector<std::string>{"FOO.TXT", "NAGOYA.DIC"}));
}

// The disk fills up while the output is written, in the middle of the text
// or at the last block when the file is closed: the earlier converted file
// stays as it was.
TEST_F(RunTest, AFullDiskKeepsTheEarlierConvertedFile) {
  struct Case {
    const char* where;
    size_t documentSize;
    int64_t writeLimit;
  };
  dir.Write("NAGOYA.DIC", kDictionary);
  for (const Case& c : {Case{"text", 600000, 300000}, Case{"close", 3, 1}}) {
    SCOPED_TRACE(c.where);
    dir.Write("FOO.TXT", std::string(c.documentSize, 'A'));
    dir.Write("FOO.KDL", "earlier");
    SetDosWriteLimit(c.writeLimit);
    EXPECT_FALSE(RunGivingAKeyWhenAsked("FOO.TXT"));
    SetDosWriteLimit(-1);
    ExpectRedMessageThatWaited("ディスク書き込みエラーです。");
    EXPECT_EQ(dir.Read("FOO.KDL"), "earlier");
    EXPECT_EQ(HostNames(), (std::vector<std::string>{"FOO.KDL", "FOO.TXT", "NAGOYA.DIC"}));
  }
}

// An earlier converted file that the program may not write stays, and so
// does the program: the message names the file.
TEST_F(RunTest, AConvertedFileThatCannotBeReplacedIsNamedInRed) {
  dir.Write("NAGOYA.DIC", kDictionary);
  dir.Write("FOO.TXT", "AB");
  dir.Write("FOO.KDL", "old");
  chmod(dir.Host("FOO.KDL").c_str(), 0444);
  dir.MakeDir("BAR.KDL");
  dir.Write("BAR.TXT", "AB");
  for (const char* document : {"FOO.TXT", "BAR.TXT"}) {
    SCOPED_TRACE(document);
    EXPECT_FALSE(RunGivingAKeyWhenAsked(document));
    std::string name = document;
    name.replace(name.size() - 3, 3, "KDL");
    ExpectRedMessageThatWaited("前の変換ファイルを置き換えれせんがね。[" + name + "]");
  }
  EXPECT_EQ(dir.Read("FOO.KDL"), "old");
  EXPECT_EQ(HostNames(), (std::vector<std::string>{"BAR.KDL", "BAR.TXT", "FOO.KDL", "FOO.TXT", "NAGOYA.DIC"}));
}

// ESC during the load of a huge dictionary gives the conversion up with a
// red message: nothing is converted, and the files stay as they were.
TEST_F(RunTest, EscapeGivesUpALongDictionaryLoad) {
  std::string big = kDictionary;
  while (big.size() < (size_t{3} << 20)) big += SJ("とても;でら\r\n");
  dir.Write("NAGOYA.DIC", big);
  dir.Write("FOO.TXT", "AB");
  dir.Write("FOO.KDL", "earlier");
  PushKeyBytes("\x1b");
  EXPECT_FALSE(RunGivingAKeyWhenAsked("FOO.TXT"));
  ExpectRedMessageThatWaited("辞書の読込みを途中でやめたがね。");
  EXPECT_EQ(dir.Read("FOO.KDL"), "earlier");
  EXPECT_EQ(HostNames(), (std::vector<std::string>{"FOO.KDL", "FOO.TXT", "NAGOYA.DIC"}));
}

// A document that another user planted as a link in a shared directory is
// not read: a red message says why, and nothing is written.
TEST_F(RunTest, AnotherUsersLinkInASharedDirectoryIsRefusedInRed) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to own a link as another user";
  constexpr uid_t kNobody = 65534;
  dir.Write("NAGOYA.DIC", kDictionary);
  dir.Write("SECRET", "AB");
  chmod(dir.Host("SECRET").c_str(), 0600);
  chmod(dir.path().c_str(), 01777);
  std::filesystem::create_symlink(dir.Host("SECRET"), dir.Host("SHADOW.TXT"));
  ASSERT_EQ(lchown(dir.Host("SHADOW.TXT").c_str(), kNobody, kNobody), 0);
  EXPECT_FALSE(RunGivingAKeyWhenAsked("SHADOW.TXT"));
  // (A long path runs on into the next row.)
  std::string shown = RowText(12, 22, 59) + RowTrimmed(13);
  EXPECT_EQ(shown.substr(0, shown.find(']') + 1),
            "よその人のリンクだで読めせんがね。[" + U8(DocumentDir) + "SHADOW.TXT]");
  ExpectRedMessageThatWaited("よその人のリンクだで読めせんがね。[");
  EXPECT_EQ(HostNames(), (std::vector<std::string>{"NAGOYA.DIC", "SECRET", "SHADOW.TXT"}));
  chmod(dir.path().c_str(), 0700);
}

// A document whose converted file would be the document itself is left
// alone; one named as the old temporary file is converted like any other.
TEST_F(RunTest, ADocumentThatWouldBeReplacedByItsResultIsRefused) {
  dir.Write("NAGOYA.DIC", kDictionary);
  dir.Write("MEMO.KDL", "AB");
  dir.Write("DOCS/OTHER.KDL", "AB");
  ASSERT_EQ(link(dir.Host("MEMO.KDL").c_str(), dir.Host("DOCS/MEMO.TXT").c_str()), 0);
  EXPECT_FALSE(RunGivingAKeyWhenAsked("MEMO.KDL"));
  ExpectRedMessageThatWaited("元の文書に上書きしてまうで変換できせんがね。");
  // The same file under another name in another directory.
  DocumentDir += "DOCS\\";
  EXPECT_FALSE(RunGivingAKeyWhenAsked("MEMO.TXT"));
  ExpectRedMessageThatWaited("元の文書に上書きしてまうで変換できせんがね。");
  EXPECT_EQ(dir.Read("MEMO.KDL"), "AB");
  // A .KDL elsewhere is a document like any other.
  EXPECT_TRUE(RunConversion(';', DictionaryName, "OTHER.KDL"));
  EXPECT_EQ(dir.Read("OTHER.KDL"), "y");
  EXPECT_EQ(dir.Read("DOCS/OTHER.KDL"), "AB");
  DocumentDir = DocumentDirOf(DosCurrentDirectory());
  dir.Write("KUDELJR.$$$", "AB AB");
  EXPECT_TRUE(RunConversion(';', DictionaryName, "KUDELJR.$$$"));
  EXPECT_EQ(dir.Read("KUDELJR.KDL"), "y y");
  EXPECT_EQ(dir.Read("KUDELJR.$$$"), "AB AB");
}

// The converted file is named after the document's host name; a file
// whose alias the DOS name of the result would be is never replaced, also
// when the document is in another directory.
TEST_F(RunTest, TheResultIsNamedAfterTheDocumentsHostName) {
  dir.Write("NAGOYA.DIC", kDictionary);
  dir.Write("report-2024-draft.txt", "AB draft");
  dir.Write("report-2024-final.txt", "AB final");
  dir.Write("report-2024-notes.kdl", "MY NOTES - DO NOT LOSE");
  dir.Write("docs/minutes of the board.TXT", "AB minutes");
  ASSERT_TRUE(RunConversion(';', DictionaryName, "REPORT~1.TXT"));
  EXPECT_EQ(dir.Read("report-2024-draft.kdl"), "y draft");
  EXPECT_EQ(ConvertedName, "REPORT~2.KDL");
  ASSERT_TRUE(RunConversion(';', DictionaryName, "REPORT~2.TXT"));
  EXPECT_EQ(dir.Read("report-2024-final.kdl"), "y final");
  EXPECT_EQ(ConvertedName, "REPORT~3.KDL");
  // Again: the earlier result of the same name is replaced.
  dir.Write("report-2024-draft.txt", "AB AB draft");
  ASSERT_TRUE(RunConversion(';', DictionaryName, "REPORT~1.TXT"));
  EXPECT_EQ(dir.Read("report-2024-draft.kdl"), "y y draft");
  DocumentDir += "DOCS\\";
  ASSERT_TRUE(RunConversion(';', DictionaryName, "MINUTE~1.TXT"));
  EXPECT_EQ(dir.Read("minutes of the board.KDL"), "y minutes");
  EXPECT_EQ(dir.Read("report-2024-notes.kdl"), "MY NOTES - DO NOT LOSE");
  EXPECT_EQ(HostNames(),
            (std::vector<std::string>{"NAGOYA.DIC", "docs", "minutes of the board.KDL", "report-2024-draft.kdl",
                                      "report-2024-draft.txt", "report-2024-final.kdl", "report-2024-final.txt",
                                      "report-2024-notes.kdl"}));
}

TEST_F(RunTest, EscStopsTheConversionWithItsClosingLines) {
  dir.Write("NAGOYA.DIC", kDictionary);
  dir.Write("FOO.TXT", std::string(5000, 'x'));
  int polls = 0;
  SetPollHook([&] {
    if (++polls == 1000) PushKeyBytes("\x1b");
  });
  Run();
  SetPollHook(nullptr);
  EXPECT_EQ(dir.Read("FOO.KDL"), std::string(999, 'x') + " \r\n" + SJ("#ERROR9:変換処理中止") + "\r\n");
}

// A long conversion of one line changes nothing on the screen for a long
// time; a continue after a stop (fg) or a resize still has the screen drawn
// anew at once, and a terminal made too small shows its notice meanwhile.
TEST_F(RunTest, ALongConversionIsDrawnAnewWhenTheTerminalAsks) {
  dir.Write("NAGOYA.DIC", kDictionary);
  dir.Write("FOO.TXT", std::string(20000, 'x'));
  std::string out;
  StartRendererForTest(80, 25, AmbiguousWidth::Narrow, &out);
  std::vector<std::string> seen;  // what was sent after each step
  int polls = 0;
  size_t mark = 0;
  SetPollHook([&] {
    ++polls;
    if (polls % 1000 != 0 || polls > 4000) return;
    if (polls > 1000) seen.push_back(out.substr(mark));
    mark = out.size();
    if (polls == 1000) RequestTerminalRedraw();  // continued after a stop
    if (polls == 2000) SetRendererTestSize(40, 10);
    if (polls == 3000) SetRendererTestSize(80, 25);
  });
  Run();
  SetPollHook(nullptr);
  StopRenderer();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_NE(seen[0].find("\x1b[2J"), std::string::npos) << "fg: everything drawn again";
  EXPECT_NE(seen[0].find("只今変換作業中"), std::string::npos);
  EXPECT_NE(seen[1].find("KUDEL needs a terminal"), std::string::npos) << "too small: the notice";
  EXPECT_NE(seen[2].find("只今変換作業中"), std::string::npos) << "large enough again: the screen";
  EXPECT_EQ(dir.Read("FOO.KDL"), std::string(20000, 'x'));
}

TEST_F(RunTest, EntriesWithoutMemoryAreListedBeforeTheText) {
  dir.Write("NAGOYA.DIC", "A;1\r\nB;2\r\nC;3\r\n");
  dir.Write("FOO.TXT", "ABC");
  // Room for two entries of 32 bytes above the reserve.
  SetHeapCapacity(kEntryMemoryReserve + 40);
  Run();
  EXPECT_EQ(dir.Read("FOO.KDL"), SJ(" #ERROR6:メモリ不足のため置換されません。[") + "C=>3]\r\n12C");
}

TEST_F(RunTest, WritesWhatTheBatchConverterWrites) {
  // The same bytes as the engine without the screen gives, for a document
  // with controls, two-byte text and a match cut by the end.
  std::string dictionary = SJ("ですね;だなも\r\nです;だがや\r\nない;にゃー\r\n\tA;t\r\n");
  std::string document = SJ("そうですね\r\nないです\tです") + "\x82";
  dir.Write("NAGOYA.DIC", dictionary);
  dir.Write("FOO.TXT", document);
  Run();
  size_t mark = HeapMark();
  LoadDictionaryBytes(dictionary, ';', {});
  EXPECT_EQ(dir.Read("FOO.KDL"), ConvertWithEngine(document, 1 << 16, nullptr, nullptr, SIZE_MAX, false).output);
  HeapRelease(mark);
}

// The program reads the dictionary through its text files and the batch
// converter from the file's bytes: both give the same list.
TEST_F(RunTest, DictionaryFileReadsTheSameAsItsBytes) {
  const std::vector<std::string> files = {
      "",
      "=",
      "=\r\nA=1;x\r\nB=2",
      "A;1\nB;2\rC;3\r\n\r\nD;4\r",
      "A;1\r\nB;\x1A"
      "2\r\nC;3",
      std::string(300, 'K') + ";X\r\n" + std::string(10, 'L') + "\r\n",
      "\r\n;\r\nA\r\r\nA;2\n\n",
  };
  auto entries = [] {
    std::vector<std::pair<std::string, std::string>> out;
    for (const DictionaryEntry* e = EntryList; e; e = e->Next) out.emplace_back(EntryKey(e), EntryReplacement(e));
    return out;
  };
  for (const std::string& file : files) {
    SCOPED_TRACE(testing::PrintToString(file));
    dir.Write("T.DIC", file);
    TextFile dictionary;
    TextFile output;
    ASSERT_EQ(OpenTextForReading(dictionary, "T.DIC"), 0);
    ASSERT_EQ(CreateTextFile(output, "OUT.TXT"), 0);
    LoadRunDictionary(dictionary, ';', output);
    CloseTextFile(dictionary);
    CloseTextFile(output);
    auto fromFile = entries();
    LoadDictionaryBytes(file, ';', {});
    EXPECT_EQ(entries(), fromFile);
  }
}

TEST_F(RunTest, ErrorLinesGoToTheFileAndAFailedWriteShowsARedMessage) {
  TextFile file;
  ASSERT_EQ(CreateTextFile(file, "E.TXT"), 0);
  ReportFileError(8, "X.DIC", file);
  ReportFileError(3, "ignored", file);
  CloseTextFile(file);
  EXPECT_EQ(dir.Read("E.TXT"),
            SJ(" #ERROR8:辞書ファイルが見つかりません。[X.DIC] #ERROR3:ディスク・アクセスエラーです。"));
  TextFile closed;
  ReportFileError(8, "X.DIC", closed);
  EXPECT_EQ(RowText(12, 22, 29), "ファイル書き込みエラーです。 ");
  EXPECT_EQ(MessageColor(), kRed);
}

using RunDeathTest = RunTest;

// The document becomes, between the check and the open, a file that opens
// but cannot be read.
void SwapInUnreadable(const std::string& hostPath) {
  if (hostPath.size() >= 7 && hostPath.compare(hostPath.size() - 7, 7, "FOO.TXT") == 0) {
    std::filesystem::remove(hostPath);
    std::filesystem::create_symlink("/proc/self/mem", hostPath);
  }
}

TEST_F(RunDeathTest, ReadErrorEndsTheProgramAndTheNextRunClearsWhatItLeft) {
  dir.Write("NAGOYA.DIC", kDictionary);
  dir.Write("FOO.TXT", "AB");
  dir.Write("FOO.KDL", "earlier");
  EXPECT_EXIT(
      {
        SetDosBeforeOpenHook(SwapInUnreadable);
        Run();
      },
      testing::ExitedWithCode(100), "Runtime error 100");
  EXPECT_EQ(dir.Read("FOO.KDL"), "earlier");
  // What the ended run wrote is left under a hidden name of its own, never
  // under a converted file's name.
  std::vector<std::string> names = HostNames();
  ASSERT_EQ(names.size(), 4u);
  EXPECT_EQ(names[0].substr(0, 9), ".KUDELJR-");
  EXPECT_EQ(dir.Read(names[0]), SJ(" #ERROR3:ディスク・アクセスエラーです。"));
  std::filesystem::remove(dir.Host("FOO.TXT"));
  dir.Write("FOO.TXT", "AB");
  EXPECT_TRUE(RunConversion(';', DictionaryName, "FOO.TXT"));
  EXPECT_EQ(dir.Read("FOO.KDL"), "y");
  EXPECT_EQ(HostNames(), (std::vector<std::string>{"FOO.KDL", "FOO.TXT", "NAGOYA.DIC"}));
}

}  // namespace

namespace {

// The red messages of a run that makes no converted file, as the bytes the
// program writes.
TEST(RunMessagesTest, AreShiftJis) {
  EXPECT_EQ("元の文書に上書きしてまうで変換できせんがね。"_sj,
            std::string_view(
                "\x8c\xb3\x82\xcc\x95\xb6\x8f\x91\x82\xc9\x8f\xe3\x8f\x91\x82\xab\x82\xb5\x82\xc4\x82\xdc"
                "\x82\xa4\x82\xc5\x95\xcf\x8a\xb7\x82\xc5\x82\xab\x82\xb9\x82\xf1\x82\xaa\x82\xcb\x81\x42"));
  EXPECT_EQ("辞書の読込みを途中でやめたがね。"_sj,
            std::string_view("\x8e\xab\x8f\x91\x82\xcc\x93\xc7\x8d\x9e\x82\xdd\x82\xf0\x93\x72\x92\x86"
                             "\x82\xc5\x82\xe2\x82\xdf\x82\xbd\x82\xaa\x82\xcb\x81\x42"));
  EXPECT_EQ("よその人のリンクだで読めせんがね。["_sj,
            std::string_view("\x82\xe6\x82\xbb\x82\xcc\x90\x6c\x82\xcc\x83\x8a\x83\x93\x83\x4e\x82\xbe"
                             "\x82\xc5\x93\xc7\x82\xdf\x82\xb9\x82\xf1\x82\xaa\x82\xcb\x81\x42\x5b"));
  EXPECT_EQ("前の変換ファイルを置き換えれせんがね。["_sj,
            std::string_view("\x91\x4f\x82\xcc\x95\xcf\x8a\xb7\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xf0\x92\x75\x82\xab"
                             "\x8a\xb7\x82\xa6\x82\xea\x82\xb9\x82\xf1\x82\xaa\x82\xcb\x81\x42\x5b"));
}

}  // namespace

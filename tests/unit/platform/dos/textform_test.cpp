// The encoding rule of the host's text files, and text files read and
// written in UTF-8.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "headless.h"
#include "platform/dos/files.h"
#include "platform/dos/textcode.h"
#include "reference_textdetect.h"
#include "text/utf8rule.h"

namespace {

std::string Name(TextEncoding e) { return std::string(TextEncodingName(e)); }

// Japanese text of n characters in UTF-8.
std::string Japanese(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "来て";
  return s.substr(0, static_cast<size_t>(n) * 3);
}

TEST(TextEncodingRule, TheWholeFileDecidesAndStrayBytesAreTolerated) {
  struct Case {
    const char* what;
    std::string bytes;
    bool whole;
    TextEncoding expected;
  };
  const std::string kib64(kDetectBytes - 1, 'a');
  const std::string far(size_t{1} << 20, 'a');
  const std::string shiftJis =
      "\x82\xB1\x82\xF1\x82\xC9\x82\xBF\x82\xCD\x81\x42\x93\xFA\x96\x7B\r\n";  // こんにちは。日本
  const std::string euc = "\xA4\xB3\xA4\xF3\xA4\xCB\xA4\xC1\xA4\xCF\xA1\xA3\xC6\xFC\xCB\xDC\n";  // こんにちは。日本
  const Case cases[] = {
      {"empty", "", true, TextEncoding::ShiftJis},
      {"ASCII only", "plain text\r\n", true, TextEncoding::ShiftJis},
      {"a UTF-8 byte order mark", "\xEF\xBB\xBF", true, TextEncoding::Utf8},
      {"a byte order mark before bytes that are not UTF-8", "\xEF\xBB\xBF\x82\xA0", true, TextEncoding::Utf8},
      {"a UTF-16 byte order mark, little endian",
       "\xFF\xFE"
       "a",
       true, TextEncoding::Utf16Le},
      {"a UTF-16 byte order mark, big endian", "\xFE\xFF", true, TextEncoding::Utf16Be},
      {"Japanese in UTF-8", "日本語\n", true, TextEncoding::Utf8},
      {"an emoji", "a😀b", true, TextEncoding::Utf8},
      {"Shift-JIS", shiftJis, true, TextEncoding::ShiftJis},
      {"Shift-JIS half-width katakana", "\xBA\xDD\xC6\xC1\xCA", true, TextEncoding::ShiftJis},
      {"EUC-JP", euc, true, TextEncoding::EucJp},
      {"ISO-2022-JP", "\x1B$BMh$F\x1B(B\n", true, TextEncoding::Iso2022Jp},
      {"ISO-2022-JP, the old escape", "\x1B$@Mh\x1B(J", true, TextEncoding::Iso2022Jp},
      {"an ESC of ISO-2022-JP among bytes of 80h and above", "\x1B$B\x93\xFA", true, TextEncoding::ShiftJis},
      // Eight well-formed characters for each stray byte.
      {"UTF-8 with one stray byte", Japanese(8) + "\xFF\n", true, TextEncoding::Utf8},
      {"UTF-8 with a Latin-1 byte", "caf\xE9 " + Japanese(20), true, TextEncoding::Utf8},
      {"too few characters for the stray byte", Japanese(7) + "\xFF", true, TextEncoding::ShiftJis},
      {"UTF-8 and then a byte that is not", "日本\xFF", true, TextEncoding::ShiftJis},
      {"an overlong form (in EUC-JP a character)", "\xC0\xAF", true, TextEncoding::EucJp},
      {"a surrogate", "\xED\xA0\x80", true, TextEncoding::ShiftJis},
      {"above U+10FFFF", "\xF4\x90\x80\x80", true, TextEncoding::ShiftJis},
      {"a lone continuation byte", "a\x80", true, TextEncoding::ShiftJis},
      {"a sequence cut by the end of the file", "日本\xE8\xAA", true, TextEncoding::ShiftJis},
      {"a sequence cut by the end of the bytes seen", kib64 + "\xE6", false, TextEncoding::ShiftJis},
      {"cut by the end of the bytes seen, after UTF-8", "日" + kib64 + "\xE6", false, TextEncoding::Utf8},
      // Everything counts, not only the first 64 KiB.
      {"ASCII first, Japanese far behind", far + "来てください\n", true, TextEncoding::Utf8},
      {"UTF-8 first, Shift-JIS far behind", "日本" + far + shiftJis + shiftJis, true, TextEncoding::ShiftJis},
      {"bytes behind a Ctrl-Z are not looked at", "日本\x1A\xFF\xFF", true, TextEncoding::Utf8},
      {"only ASCII before a Ctrl-Z", "abc\x1A日本", true, TextEncoding::ShiftJis},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Name(DetectTextEncoding(c.bytes, c.whole)), Name(c.expected)) << c.what;
  }
}

// Pieces of any size count as the whole does; a file whose encoding is sure
// before its end needs no more looking at.
TEST(TextEncodingRule, PieceByPieceAndSettledEarly) {
  const std::string text = "日本" + std::string(1000, 'a') + "\x82\xA0 " + Japanese(50) + "\x1B$B";
  for (size_t piece : {1, 2, 3, 7, 64}) {
    TextEncodingCounts counts;
    for (size_t at = 0; at < text.size(); at += piece) {
      std::string_view p = std::string_view(text).substr(at, piece);
      CountTextEncoding(counts, p, text.size() - at - p.size());
    }
    EXPECT_EQ(Name(DecideTextEncoding(counts, true)), Name(DetectTextEncoding(text, true))) << "pieces of " << piece;
  }
  // Shift-JIS is sure once nothing else can come of the rest.
  std::string sjis;
  for (int i = 0; i < 100; ++i) sjis += "\x82\xB1\x82\xF1\x82\xC9";
  TextEncodingCounts counts;
  CountTextEncoding(counts, sjis, 100);
  EXPECT_TRUE(TextEncodingSettled(counts, 100));
  TextEncodingCounts longer;
  CountTextEncoding(longer, sjis, 1 << 20);
  EXPECT_FALSE(TextEncodingSettled(longer, 1 << 20));
  // UTF-8 is sure when even a rest of stray bytes could not outweigh it.
  TextEncodingCounts utf8;
  CountTextEncoding(utf8, Japanese(80), 10);
  EXPECT_TRUE(TextEncodingSettled(utf8, 10));
  EXPECT_FALSE(TextEncodingSettled(utf8, 11));
}

// Texts around the places where a look piece by piece could stop: the
// encoding is the same whether the counts come in one piece or end early.
TEST(TextEncodingRule, AnEarlyEndDecidesAsTheWholeFile) {
  // A character begun at the end of the first 64 KiB and finished by the
  // file's last byte: with eight characters before it and the begun bytes
  // counted as stray, UTF-8 would fail where the whole file passes.
  const std::string begun = Japanese(8) + std::string(kDetectBytes - 24 - 2, 'a') + "\xE6\x97";
  std::string sjis;
  for (int i = 0; i < 40000; ++i) sjis += "\x82\xB1\x8A\xBF\x8E\x9A";  // こ漢字
  std::string euc;
  for (int i = 0; i < 40000; ++i) euc += "\xA4\xB3\xB4\xC1\xBB\xFA";
  std::string utf8;
  for (int i = 0; i < 40000; ++i) utf8 += "こ漢字";
  struct Case {
    const char* what;
    std::string bytes;
    TextEncoding expected;
  };
  const Case cases[] = {
      {"a character begun at the end of the first piece", begun + "\xA5", TextEncoding::Utf8},
      {"the same character cut by the file's end", begun, TextEncoding::ShiftJis},
      {"the same character followed by a stray byte", begun + "\xFF", TextEncoding::ShiftJis},
      {"Shift-JIS, sure after a few pieces", sjis, TextEncoding::ShiftJis},
      {"Shift-JIS whose tail is UTF-8 (too little to count)", sjis + Japanese(100), TextEncoding::ShiftJis},
      {"UTF-8 whose tail is Shift-JIS", utf8 + sjis.substr(0, 30000), TextEncoding::ShiftJis},
      {"UTF-8 with stray bytes at the end, within the ratio", utf8 + std::string(14000, '\xFF'), TextEncoding::Utf8},
      {"UTF-8 with stray bytes at the end, beyond it", utf8 + std::string(16000, '\xFF'), TextEncoding::ShiftJis},
      // Strays early, outweighed only by what follows far behind them.
      {"stray bytes first, UTF-8 enough behind them", std::string(1000, '\xFF') + Japanese(8000), TextEncoding::Utf8},
      {"stray bytes first, UTF-8 not quite enough", std::string(1000, '\xFF') + Japanese(7999), TextEncoding::ShiftJis},
      {"stray bytes first, EUC-JP enough behind them", std::string(2000, '\x80') + euc.substr(0, 32000),
       TextEncoding::EucJp},
      {"stray bytes first, EUC-JP not quite enough", std::string(2000, '\x80') + euc.substr(0, 31998),
       TextEncoding::ShiftJis},
      {"EUC-JP", euc, TextEncoding::EucJp},
      {"EUC-JP with a Ctrl-Z far in", euc + "\x1A" + sjis, TextEncoding::EucJp},
  };
  for (const Case& c : cases) {
    TextEncodingCounts once;
    CountTextEncoding(once, c.bytes, 0);
    EXPECT_EQ(Name(DecideTextEncoding(once, true)), Name(c.expected)) << c.what << ", in one piece";
    EXPECT_EQ(Name(DetectTextEncoding(c.bytes, true)), Name(c.expected)) << c.what;
  }
  // Not settled while the begun character could still turn stray.
  TextEncodingCounts counts;
  CountTextEncoding(counts, std::string_view(begun), 1);
  EXPECT_FALSE(TextEncodingSettled(counts, 1));
}

// What of the counts can decide anything, as text: the counts of an
// encoding only while it is followed (as in `as`).
std::string CountsText(const TextEncodingCounts& c, const TextEncodingCounts& as) {
  std::string t;
  auto add = [&](const char* name, uint64_t v) { t += std::string(name) + "=" + std::to_string(v) + " "; };
  add("ended", c.ended);
  add("high", c.highBytes);
  add("jis", c.jisEscapes);
  if (as.utf8Followed) {
    add("good", c.utf8Good);
    add("stray", c.utf8Stray);
    add("need", c.utf8Need);
    if (c.utf8Need > 0) {
      add("got", c.utf8Got);
      // The lead byte matters for the second byte only.
      if (c.utf8Got == 1) {
        std::string fits;
        for (unsigned b = 0x80; b < 0xC0; ++b)
          fits += Utf8SecondByteFits(c.utf8Lead, static_cast<uint8_t>(b)) ? '1' : '0';
        t += fits + " ";
      }
    }
  }
  if (!as.eucFollowed) return t;
  add("eucGood", c.eucGood);
  add("eucStray", c.eucStray);
  add("eucNeed", c.eucNeed);
  if (c.eucNeed > 0) {
    add("eucGot", c.eucGot);
    add("eucKana", c.eucKana);
  }
  add("sjisDouble", c.sjisDouble);
  add("sjisKana", c.sjisKana);
  add("sjisStray", c.sjisStray);
  add("sjisLead", c.sjisLead);
  return t;
}

// The program's counting, piece by piece, gives the counts of the rule
// written byte by byte for every encoding it still follows, and the same
// decision, on bytes mixed from every case of the three encodings:
// characters whole, cut, run into each other and between pieces, long
// ASCII, escapes, Ctrl-Z and byte order marks.
TEST(TextEncodingRule, CountsAreThoseOfTheRuleByteByByte) {
  const std::vector<std::string> parts = {
      "a",
      "\n",
      std::string(20, 'a'),
      "\x1B$B",
      "\x1B$@",
      "\x1A",
      "\xEF\xBB\xBF",
      "\xFF\xFE",
      "日本",
      "😀",
      "\x82\xA0",
      "\x93\xFA",
      "\xA4\xA2",
      "\x8E\xB1",
      "\x8F\xA1\xA1",
      "\xE0\xA0\x80",
      "\xED\x9F\xBF",
      "\xF0\x90\x80\x80",
      "\xF4\x8F\xBF\xBF",
      "\xE6\x97",
      "\xF1\x80",
  };
  const uint8_t kBytes[] = {0x40, 0x7E, 0x7F, 0x80, 0x81, 0x8E, 0x8F, 0x90, 0x9F, 0xA0, 0xA1,
                            0xBF, 0xC0, 0xC1, 0xC2, 0xDF, 0xE0, 0xE1, 0xE3, 0xEC, 0xED, 0xEE,
                            0xEF, 0xF0, 0xF1, 0xF4, 0xF5, 0xFC, 0xFD, 0xFE, 0xFF};
  uint32_t seed = 99;
  auto next = [&](uint32_t below) {
    seed = seed * 1103515245 + 12345;
    return (seed >> 8) % below;
  };
  for (int round = 0; round < 3000; ++round) {
    std::string bytes;
    // Mostly one kind of text, as files are; some of nothing but characters
    // of one encoding (or katakana, or stray bytes), long.
    // Every tenth round long, of each kind in turn, in one piece or in many.
    bool lengthy = round % 10 == 0;
    uint32_t kind = lengthy ? static_cast<uint32_t>(round / 10 % 7) : next(7);
    for (uint32_t n = lengthy ? 4000 : next(300); n > 0; --n) {
      if (kind == 3) {
        bytes += static_cast<char>(0x81 + next(0x1F));
        bytes += static_cast<char>(0x80 + next(0x7D));
      } else if (kind == 4) {
        bytes += static_cast<char>(0xA1 + next(0x3F));
      } else if (kind == 5) {
        bytes += static_cast<char>(0xA1 + next(0x5E));
        bytes += static_cast<char>(0xA1 + next(0x5E));
      } else if (kind == 6) {
        bytes += std::string(8, next(2) ? '\x80' : '\xFF');
      } else if (next(4) <= kind) {
        bytes += static_cast<char>(kBytes[next(sizeof kBytes)]);
      } else {
        const std::string& part = parts[next(static_cast<uint32_t>(parts.size()))];
        if ((part == "\x1A" || part[0] == '\xEF' || part[0] == '\xFF') && next(8) != 0) continue;
        bytes += part;
      }
    }
    bool known = lengthy ? round / 70 % 2 != 0 : next(4) != 0;
    bool whole = lengthy && round / 140 % 2 != 0;
    TextEncodingCounts counts;
    TextEncodingCounts reference;
    for (size_t at = 0; at < bytes.size() || at == 0;) {
      std::string_view piece = std::string_view(bytes).substr(at, whole || next(4) == 0 ? bytes.size() : 1 + next(100));
      at += piece.size();
      uint64_t left = known ? bytes.size() - at : UINT64_MAX;
      CountTextEncoding(counts, piece, left);
      ReferenceCountTextEncoding(reference, piece, left);
      ASSERT_EQ(CountsText(counts, counts), CountsText(reference, counts)) << "round " << round << " at " << at;
      if (!known) {
        ASSERT_EQ(Name(DecideTextEncoding(counts, false)), Name(DecideTextEncoding(reference, false)))
            << "round " << round << " at " << at;
      }
      if (at >= bytes.size()) break;
    }
    ASSERT_EQ(Name(DecideTextEncoding(counts, true)), Name(DecideTextEncoding(reference, true))) << "round " << round;
  }
}

TEST(TextEncodingRule, NamesAsUsersTypeThem) {
  struct Case {
    const char* name;
    TextEncoding encoding;
  } cases[] = {
      {"utf-8", TextEncoding::Utf8},       {"UTF8", TextEncoding::Utf8},
      {"sjis", TextEncoding::ShiftJis},    {"Shift_JIS", TextEncoding::ShiftJis},
      {"cp932", TextEncoding::ShiftJis},   {"EUC-JP", TextEncoding::EucJp},
      {"eucjp", TextEncoding::EucJp},      {"iso-2022-jp", TextEncoding::Iso2022Jp},
      {"jis", TextEncoding::Iso2022Jp},    {"utf-16", TextEncoding::Utf16Le},
      {"UTF-16BE", TextEncoding::Utf16Be},
  };
  for (const Case& c : cases) {
    TextEncoding e = TextEncoding::ShiftJis;
    EXPECT_TRUE(TextEncodingFromName(c.name, e)) << c.name;
    EXPECT_EQ(Name(e), Name(c.encoding)) << c.name;
  }
  // A forced UTF-16 takes its byte order from a byte order mark.
  EXPECT_EQ(Name(WithByteOrderMark(TextEncoding::Utf16Le, "\xFE\xFF")), "UTF-16BE");
  EXPECT_EQ(Name(WithByteOrderMark(TextEncoding::Utf16Be, "\xFF\xFE")), "UTF-16LE");
  EXPECT_EQ(Name(WithByteOrderMark(TextEncoding::Utf16Le, "ab")), "UTF-16LE");
  EXPECT_EQ(Name(WithByteOrderMark(TextEncoding::EucJp, "\xFE\xFF")), "EUC-JP");
  TextEncoding e;
  EXPECT_FALSE(TextEncodingFromName("latin1", e));
  EXPECT_FALSE(TextEncodingFromName("", e));
}

TEST(TextEncodingRule, TheFilesLineEndIsThatOfItsFirstLine) {
  struct Case {
    const char* what;
    std::string prefix;
    TextEncoding encoding;
    LineEnd expected;
  };
  const Case cases[] = {
      {"CR", "a\rb\n", TextEncoding::ShiftJis, LineEnd::CrLf},
      {"CR LF", "a\r\nb\n", TextEncoding::Utf8, LineEnd::CrLf},
      {"LF", "a\nb\r\n", TextEncoding::ShiftJis, LineEnd::Lf},
      {"mixed, LF first", "a\nb\r\nc\r", TextEncoding::Utf8, LineEnd::Lf},
      {"none in Shift-JIS", "one line", TextEncoding::ShiftJis, LineEnd::CrLf},
      {"none in UTF-8", "一行", TextEncoding::Utf8, LineEnd::Lf},
      {"Ctrl-Z before any", "a\x1A\n", TextEncoding::ShiftJis, LineEnd::CrLf},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DetectLineEnd(c.prefix, c.encoding) == LineEnd::Lf, c.expected == LineEnd::Lf) << c.what;
  }
}

class TextFormTest : public testing::Test {
 protected:
  std::vector<std::string> ReadLines(const std::string& content, uint64_t limit = UINT64_MAX) {
    dir.Write("T.TXT", content);
    TextFile file;
    EXPECT_EQ(OpenTextForReading(file, "T.TXT"), 0);
    if (limit != UINT64_MAX) LimitTextReading(file, limit);
    std::vector<std::string> lines;
    std::string line;
    while (!TextAtEnd(file) && lines.size() < 100000) {
      ReadTextLine(file, line);
      lines.push_back(line);
    }
    CloseTextFile(file);
    return lines;
  }
  HeadlessTest platform;
  TempDir dir;
};

TEST_F(TextFormTest, Utf8FilesAreReadAsTheirShiftJisForm) {
  using Lines = std::vector<std::string>;
  const std::string far = std::string(kDetectBytes + 10, 'a');
  EXPECT_EQ(ReadLines("日本語\nかな\n"), (Lines{SJ("日本語"), SJ("かな")}));
  EXPECT_EQ(ReadLines("\xEF\xBB\xBF"
                      "abc\r\n"),
            (Lines{"abc"}))
      << "the byte order mark is left out";
  EXPECT_EQ(ReadLines("a😀𠮷b\n"), (Lines{"a" + SJ("〓〓") + "b"}));
  EXPECT_EQ(ReadLines("〓\n"), (Lines{SJ("〓")}));
  // A byte that is not UTF-8 behind the first 64 KiB shows as 〓 too.
  EXPECT_EQ(ReadLines("日本語ですよね。\n" + far + "\xFF\n"), (Lines{SJ("日本語ですよね。"), far.substr(0, 255)}));
  // Japanese only behind the first 64 KiB: the file is UTF-8 all the same.
  EXPECT_EQ(ReadLines(far + "\n来て\n"), (Lines{far.substr(0, 255), SJ("来て")}));
  // A character begun at the end of the first 64 KiB counts as the whole
  // file has it: finished by the last byte, it is no stray byte.
  const std::string begun = Japanese(8) + std::string(kDetectBytes - 24 - 2, 'a') + "\xE6\x97\xA5";
  EXPECT_EQ(ReadLines(begun).front(), SJ(Japanese(8)) + std::string(255 - 16, 'a'));
  std::vector<std::string> lines = ReadLines("日\n" + std::string(300, 'b') +
                                             "\xFF"
                                             "c\n");
  ASSERT_EQ(lines.size(), 2u);
  // Characters cut by the blocks of the reads come out whole.
  std::string many;
  for (int i = 0; i < 100000; ++i) many += "あ";
  many += "\n";
  std::string part;
  dir.Write("M.TXT", many);
  TextFile file;
  ASSERT_EQ(OpenTextForReading(file, "M.TXT"), 0);
  std::string all;
  while (!TextAtEnd(file)) {
    ReadTextLinePart(file, part, 255);
    all += part;
  }
  CloseTextFile(file);
  std::string expected;
  for (int i = 0; i < 100000; ++i) expected += "\x82\xA0";
  EXPECT_EQ(all, expected);
}

TEST_F(TextFormTest, ALimitedReadStopsAtItsBytesAndDecidesOnThem) {
  using Lines = std::vector<std::string>;
  EXPECT_EQ(ReadLines(std::string(1000, 'x'), 255), (Lines{std::string(255, 'x')}));
  EXPECT_EQ(ReadLines("ab\ncd\nef", 4), (Lines{"ab", "c"}));
  // UTF-8 in the first bytes: their Shift-JIS form.
  EXPECT_EQ(ReadLines("日本" + std::string(1000, 'x'), 6), (Lines{SJ("日本")}));
}

// EUC-JP, ISO-2022-JP and UTF-16 files are read as their Shift-JIS form too.
TEST_F(TextFormTest, OtherEncodingsAreReadAsTheirShiftJisForm) {
  using Lines = std::vector<std::string>;
  const std::string come = "\xCD\xE8\xA4\xC6\xA4\xAF\xA4\xC0\xA4\xB5\xA4\xA4";  // 来てください
  EXPECT_EQ(ReadLines(come + come + "\n\xA1\xC1\xFF\n"), (Lines{SJ("来てください来てください"), SJ("～〓")}));
  EXPECT_EQ(ReadLines("\x1B$BMh$F\x1B(B!\r\n"), (Lines{SJ("来て") + "!"}));
  EXPECT_EQ(ReadLines(std::string("\xFF\xFE\x65\x67\x66\x30\r\x00\n\x00"
                                  "a\x00",
                                  12)),
            (Lines{SJ("来て"), "a"}));
}

TEST_F(TextFormTest, AForcedEncodingHoldsForDocumentsOnly) {
  dir.Write("T.TXT", "\xE0\xA1\xE0\xA2\n");  // 燹燿 in EUC-JP, read by the rule as Shift-JIS
  SetForcedDocumentEncoding(true, TextEncoding::EucJp);
  for (bool document : {true, false}) {
    TextFile file;
    ASSERT_EQ(OpenTextForReading(file, "T.TXT"), 0);
    if (document) ReadAsDocument(file);
    std::string line;
    ReadTextLine(file, line);
    EXPECT_EQ(line, document ? SJ("燹燿") : std::string("\xE0\xA1\xE0\xA2")) << document;
    CloseTextFile(file);
  }
  SetForcedDocumentEncoding(false, TextEncoding::ShiftJis);
}

TEST_F(TextFormTest, OutputInTheDocumentsOwnEncoding) {
  TextFile file;
  ASSERT_EQ(CreateTextFile(file, "OUT.TXT"), 0);
  SetTextOutputForm(file, TextEncoding::EucJp, LineEnd::Lf, nullptr);
  EXPECT_EQ(WriteTextLine(file, SJ("来んで～")), 0);
  EXPECT_EQ(CloseTextFile(file), 0);
  EXPECT_EQ(dir.Read("OUT.TXT"), "\xCD\xE8\xA4\xF3\xA4\xC7\xA1\xC1\n");
  ASSERT_EQ(CreateTextFile(file, "OUT16.TXT"), 0);
  SetTextOutputForm(file, TextEncoding::Utf16Be, LineEnd::CrLf, nullptr);
  EXPECT_EQ(WriteTextLine(file, "a"), 0);
  EXPECT_EQ(CloseTextFile(file), 0);
  EXPECT_EQ(dir.Read("OUT16.TXT"), std::string("\xFE\xFF\x00"
                                               "a\x00\r\x00\n",
                                               8));
}

TEST_F(TextFormTest, Utf8OutputRestoresTheMarkersInPlace) {
  TextFile file;
  ASSERT_EQ(CreateTextFile(file, "OUT.TXT"), 0);
  Utf8Passage passage;
  passage.marker = 0xFE;
  passage.held = {"😀", "\xFF"};
  SetTextOutputForm(file, TextEncoding::Utf8, LineEnd::Lf, &passage);
  EXPECT_EQ(WriteTextBytes(file, SJ("です") + "\xFE"
                                              "a\xFE"),
            0);
  EXPECT_EQ(WriteTextLine(file, "\x82"), 0);  // a lead byte whose line end follows
  EXPECT_EQ(CloseTextFile(file), 0);
  EXPECT_EQ(dir.Read("OUT.TXT"), "です😀a\xFF\xEF\xBF\xBD\n");
}

}  // namespace

/*
 * Pins down how host file names turn into the 8.3 names, in Shift-JIS, that DOS code sees. Most
 * tests hand the names of one directory to AssignDosNames and compare by index, since results
 * stand in the order of the input. IsValidDosName checks those results and has a table of its own;
 * the rest covers upper-casing, names for new entries, conversion both ways and wildcard matching.
 * Readable expectations pass through U8 or SJ, as the functions work on Shift-JIS bytes.
 */
#include "platform/dos/dosnames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "headless.h"

namespace {

struct NameCase {
  const char* host;  // UTF-8, or raw bytes
  const char* dos;   // UTF-8 of the expected Shift-JIS name
};

// One host name alone in its directory.
const NameCase kSingleNames[] = {
    {"readme", "README"},
    {"Report.Txt", "REPORT.TXT"},
    {"A", "A"},
    {"KUDELJR.$$$", "KUDELJR.$$$"},
    {"FOO~1.TXT", "FOO~1.TXT"},
    {"12345678.123", "12345678.123"},
    {"report.text", "REPORT~1.TEX"},
    {"verylongname.txt", "VERYLO~1.TXT"},
    {"123456789", "123456~1"},
    {".bashrc", "BASHRC~1"},
    {".config.json", "CONFIG~1.JSO"},
    {"a.b.c", "AB~1.C"},
    {"noext.", "NOEXT~1"},
    {"my file.txt", "MYFILE~1.TXT"},
    {"a+b,c;d=e[f].txt", "ABCDEF~1.TXT"},
    {"x.html", "X~1.HTM"},
    {"...", "_~1"},
    // Japanese names: Shift-JIS bytes count.
    {"日本語.txt", "日本語.TXT"},
    {"ｶﾀｶﾅ.txt", "ｶﾀｶﾅ.TXT"},
    {"日本語のファイル.txt", "日本語~1.TXT"},
    {"aあいうえ.txt", "Aあい~1.TXT"},  // a two-byte character is never cut
    {"x.日本", "X~1.日"},
    // A second byte 5Ch or a lower-case letter stays as it is.
    {"表.txt", "表.TXT"},
    {"ビル.doc", "ビル.DOC"},
    // Characters without a Shift-JIS form, or whose form is only a
    // best fit (yen sign, overline), are dropped from the alias.
    {"café.txt", "CAF~1.TXT"},
    {"😀.txt", "_~1.TXT"},
    {"¥100.txt", "100~1.TXT"},
    {"a‾b", "AB~1"},
    {"abc\xff.txt", "ABC~1.TXT"},
    {"tab\there", "TABHER~1"},
};

TEST(DosNames, SingleNamesAndAliases) {
  for (const NameCase& c : kSingleNames) {
    std::vector<std::string> names = AssignDosNames({c.host});
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(U8(names[0]), c.dos) << "host name " << c.host;
    EXPECT_TRUE(IsValidDosName(names[0])) << c.host;
  }
}

struct GroupCase {
  std::vector<std::string> hosts;
  std::vector<std::string> dos;  // in the order of hosts
};

// In the second case byte order is README, ReadMe, readme, as capitals sort before small letters.
// README keeps its name, ReadMe gets ~1 and readme ~2, but the expected list follows the input
// order.
TEST(DosNames, NamesOfOneDirectoryNeverCollide) {
  const GroupCase cases[] = {
      // The first in byte order keeps the plain name.
      {{"foo.txt", "FOO.TXT"}, {"FOO~1.TXT", "FOO.TXT"}},
      {{"readme", "README", "ReadMe"}, {"README~2", "README", "README~1"}},
      // A valid name claims its name before any alias is given out.
      {{"longname1.txt", "LONGNA~1.TXT"}, {"LONGNA~2.TXT", "LONGNA~1.TXT"}},
      // Aliases follow byte order of the host names.
      {{"report-beta.txt", "report-alpha.txt"}, {"REPORT~2.TXT", "REPORT~1.TXT"}},
      // Different extensions do not share numbers.
      {{"documents.txt", "documents.doc"}, {"DOCUME~1.TXT", "DOCUME~1.DOC"}},
  };
  for (const GroupCase& c : cases) {
    std::vector<std::string> names = AssignDosNames(c.hosts);
    EXPECT_EQ(names, c.dos) << c.hosts[0];
  }
}

TEST(DosNames, KeptNamesClaimFirst) {
  // Maps a host name to the DOS name it must go on having. gone.txt is kept but not listed, so its
  // entry must add nothing to the result.
  std::unordered_map<std::string, std::string> kept = {{"foo.txt", "FOO.TXT"},
                                                       {"longname_b.txt", "LONGNA~1.TXT"},
                                                       {"gone.txt", "GONE.TXT"}};
  std::vector<std::string> hosts = {"FOO.TXT", "foo.txt", "longname_a.txt", "longname_b.txt", "GONE~1.TXT"};
  // The kept entry lets foo.txt hold FOO.TXT even against a host file of exactly that name, which
  // falls back to FOO~1.TXT. longname_b.txt likewise holds ~1, so longname_a.txt takes ~2 though
  // it sorts first.
  EXPECT_EQ(AssignDosNames(hosts, kept),
            (std::vector<std::string>{"FOO~1.TXT", "FOO.TXT", "LONGNA~2.TXT", "LONGNA~1.TXT", "GONE~1.TXT"}));
  EXPECT_EQ(AssignDosNames(hosts),
            (std::vector<std::string>{"FOO.TXT", "FOO~1.TXT", "LONGNA~1.TXT", "LONGNA~2.TXT", "GONE~1.TXT"}));
}

TEST(DosNames, MoreThanNineAliasesShortenThePrefix) {
  std::vector<std::string> hosts;
  // Starting at 101 gives every number three digits, so byte order equals counting order and index
  // 9 is the tenth alias. Its two digits leave five bytes of prefix: LONGN~10 is eight bytes.
  for (int i = 1; i <= 12; ++i) hosts.push_back("longname" + std::to_string(100 + i) + ".txt");
  std::vector<std::string> names = AssignDosNames(hosts);
  EXPECT_EQ(names[0], "LONGNA~1.TXT");
  EXPECT_EQ(names[8], "LONGNA~9.TXT");
  EXPECT_EQ(names[9], "LONGN~10.TXT");
  EXPECT_EQ(names[11], "LONGN~12.TXT");
}

TEST(DosNames, ThousandsOfAliasesOfOnePrefixStayUnique) {
  std::vector<std::string> hosts;
  for (int i = 0; i < 12000; ++i) hosts.push_back("document_" + std::to_string(i) + ".txt");
  std::vector<std::string> names = AssignDosNames(hosts);
  std::set<std::string> unique(names.begin(), names.end());
  EXPECT_EQ(unique.size(), hosts.size());
  for (const std::string& n : names) ASSERT_TRUE(IsValidDosName(n)) << n;
  // Looked up in the set, not by index, because document_10.txt sorts before document_2.txt. Each
  // further digit costs one letter: four letters with 123, three with 1234, two with 12000.
  EXPECT_TRUE(unique.count("DOCU~123.TXT"));
  EXPECT_TRUE(unique.count("DOC~1234.TXT"));
  EXPECT_TRUE(unique.count("DO~12000.TXT"));
}

// Random directories: every name is a valid, unique 8.3 name, valid names
// keep their own, and the result does not depend on the order of listing.
TEST(DosNames, RandomDirectoriesKeepTheRules) {
  const std::vector<std::string> pieces = {"a",  "B",  "z", "0",  "~",  "-", "_", ".",    " ",    "+",   "$",
                                           "日", "本", "ｶ", "表", "ビ", "é", "😀", "\xff", "long", "TXT", "txt"};
  std::mt19937 rng(20240601);
  for (int round = 0; round < 300; ++round) {
    std::set<std::string> hostSet;
    size_t count = 1 + rng() % 40;
    while (hostSet.size() < count) {
      std::string name;
      size_t len = 1 + rng() % 8;
      for (size_t k = 0; k < len; ++k) name += pieces[rng() % pieces.size()];
      if (name != "." && name != "..") hostSet.insert(name);
    }
    std::vector<std::string> hosts(hostSet.begin(), hostSet.end());
    std::vector<std::string> names = AssignDosNames(hosts);
    std::set<std::string> unique;
    for (size_t i = 0; i < hosts.size(); ++i) {
      ASSERT_TRUE(IsValidDosName(names[i])) << hosts[i] << " -> " << names[i];
      ASSERT_TRUE(unique.insert(names[i]).second) << names[i];
    }
    std::vector<size_t> order(hosts.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::shuffle(order.begin(), order.end(), rng);
    std::vector<std::string> shuffled;
    // order[i] is the old index of the name now at place i. With order 2, 0, 1 the first shuffled
    // name is hosts[2] and must get names[2] again. The first listing came from a set, already in
    // byte order, so only this pass tries another order.
    for (size_t i : order) shuffled.push_back(hosts[i]);
    std::vector<std::string> again = AssignDosNames(shuffled);
    for (size_t i = 0; i < order.size(); ++i) ASSERT_EQ(again[i], names[order[i]]) << shuffled[i];
  }
}

// The limits of eight and three count bytes, not characters, and lower case is refused: this
// judges a finished DOS name, not one still to be converted.
TEST(DosNames, ValidityOfShiftJisNames) {
  struct Case {
    std::string sjis;
    bool valid;
  };
  const Case cases[] = {
      {"README", true},
      {"A.B", true},
      {"12345678.123", true},
      {SJ("日本語.TXT"), true},
      {"", false},
      {".TXT", false},
      {"A.", false},
      {"A.B.C", false},
      {"123456789", false},
      {"A.1234", false},
      {"readme", false},
      {"A B", false},
      {"A*B", false},
      {"A\x01", false},
      {"A\x7F", false},
      {std::string("\x93\xfa", 2) + "X", true},
      {std::string("\x93", 1), false},  // a lead byte without its second byte
      {SJ("あいうえ") + "X", false},    // nine bytes
      {"\x85\x40", false},              // a PC-98 row without a CP932 form
  };
  for (const Case& c : cases) EXPECT_EQ(IsValidDosName(c.sjis), c.valid) << U8(c.sjis);
}

TEST(DosNames, UpperCasingLeavesSecondBytesAlone) {
  EXPECT_EQ(UpperDosName("abc.Txt"), "ABC.TXT");
  // The second byte of ビ is 72h, the ASCII code of r; raising each byte by itself would make it
  // 52h and so another character.
  EXPECT_EQ(UpperDosName(SJ("ビル.doc")), SJ("ビル.DOC"));
  EXPECT_EQ(UpperDosName(SJ("ａｂ")), SJ("ａｂ"));  // full-width letters are not ASCII
}

// Looser than IsValidDosName: small letters, spaces, + and bases over eight bytes pass.
TEST(DosNames, NamesThatNewHostEntriesMayHave) {
  struct Case {
    std::string sjis;
    bool ok;
  };
  const Case cases[] = {
      {"NEW.TXT", true},      {"KUDELJR.$$$", true}, {"long name+x.txt", true},
      {SJ("新規.txt"), true}, {SJ("表"), true},      {"", false},
      {".", false},           {"..", false},         {"A*B", false},
      {"A?B", false},         {"A:B", false},        {"A|B", false},
      {"A<B", false},         {"A\"B", false},       {"A\x01", false},
      {"\x85\x40", false},    {"\xA0", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsCreatableName(c.sjis), c.ok) << U8(c.sjis);
}

TEST(DosNames, ShiftJisAndHostNamesTurnBackExactly) {
  std::string sjis;
  ASSERT_TRUE(SjisOfHostName("表ビｶa~", sjis));
  EXPECT_EQ(sjis, SJ("表ビｶa~"));
  std::string host;
  ASSERT_TRUE(HostNameOfSjis(sjis, host));
  EXPECT_EQ(host, "表ビｶa~");
  // A name with one unconvertible character fails as a whole, whereas AssignDosNames drops that
  // character and makes an alias.
  EXPECT_FALSE(SjisOfHostName("¥", sjis));
  EXPECT_FALSE(SjisOfHostName("bad\xff", sjis));
  EXPECT_FALSE(HostNameOfSjis(std::string("\x93", 1), host));
}

TEST(DosNames, PatternsMatchLikeMsDos) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  };
  const Case cases[] = {
      {"*.*", "README", true},
      {"*.*", "A.TXT", true},
      {"*.*", ".", true},
      {"*.*", "..", true},
      {"*", "README", true},
      {"*", "A.TXT", false},
      {"*.", "README", true},
      {"*.", "A.TXT", false},
      {"*.txt", "A.TXT", true},
      {"*.TXT", "A.DOC", false},
      {"?.TXT", "AB.TXT", false},
      {"??.TXT", "A.TXT", true},
      {"A*.T?T", "ABC.TXT", true},
      {"A*.T?T", "BAC.TXT", false},
      {"readme", "README", true},
      {"READ*", "README", true},
      {"ABCDEFGHIJ.TXT", "ABCDEFGH.TXT", true},
      {"*.T*", "A.TXT", true},
      {"R*", "RO.TXT", false},
      {"", "README", false},
      {"..", "..", true},
      {"..", ".", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MatchDosPattern(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
  }
  EXPECT_TRUE(MatchDosPattern(SJ("日*.*"), SJ("日本語.TXT")));
  EXPECT_FALSE(MatchDosPattern(SJ("本*.*"), SJ("日本語.TXT")));
}

}  // namespace

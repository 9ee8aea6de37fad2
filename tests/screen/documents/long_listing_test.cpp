// The file selector over more than 100 entries, page by page, and the host
// name of the highlighted entry on the status line.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "text/charset.h"
#include "documents_fixture.h"
#include "documents/listing.h"
#include "documents/selector.h"
#include "ui/state.h"

namespace {

struct LongListingTest : DocumentsTest {
  std::vector<Shot> Select(const std::vector<std::string>& steps) {
    FileListStale = true;
    return Run([] { SelectDocument(); }, steps);
  }
  // F000.TXT to F(n-1).TXT: with "..\" first, entry i (from 1) is F(i-2).
  void WriteFiles(int n) {
    for (int i = 0; i < n; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "F%03d.TXT", i);
      dir.Write(name, std::string("text of ") + name + "\r\n");
    }
  }
};

std::string Times(int n, const std::string& keys) {
  std::string s;
  for (int i = 0; i < n; ++i) s += keys;
  return s;
}

// ROLL UP (PageDown) is ^C, ROLL DOWN (PageUp) ^R.
TEST_F(LongListingTest, EveryEntryIsReachedPageByPage) {
  WriteFiles(150);  // 151 entries: a page of 100 and one of 51
  struct Case {
    const char* what;
    std::string keys;
    const char* chosen;
  };
  const Case cases[] = {
      {"PageDown shows the next part", "\x03\r", "F099.TXT"},
      {"PageDown keeps the slot", "\x0C\x03\r", "F100.TXT"},
      {"PageDown keeps the slot, or takes the last", Times(11, "\x0A") + Times(4, "\x0C") + "\x03\r", "F149.TXT"},
      {"PageDown on the last page changes nothing", "\x03\x03\r", "F099.TXT"},
      {"PageUp goes back", "\x03\x12\x0C\r", "F000.TXT"},
      {"PageUp on the first page changes nothing", "\x12\x0C\r", "F000.TXT"},
      {"down past the last row", Times(20, "\x0A") + "\r", "F099.TXT"},
      {"down past the last page's end goes to the first page", "\x03\x0C" + Times(10, "\x0A") + "\r", "F000.TXT"},
      {"up from the top row", "\x03\x0C\x0C\x0B\r", "F096.TXT"},
      {"left from the first entry", "\x03\x08\r", "F098.TXT"},
      {"right past the last entry", "\x03" + Times(10, "\x0A") + "\x0C\x0C\r", "F000.TXT"},
      {"the last entry", "\x03" + Times(10, "\x0A") + "\r", "F149.TXT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Select({c.keys, "q"});
    EXPECT_EQ(DocumentName, c.chosen);
  }
}

TEST_F(LongListingTest, ThePartOnScreenIsShownOnTheStatusLine) {
  WriteFiles(150);
  std::vector<Shot> shots = Select({"\x03", "\x12", "\x1b"});
  ASSERT_EQ(shots.size(), 3u);
  EXPECT_EQ(shots[0].Row(24).substr(56), "1-100/151 NAGOYA.DIC");
  EXPECT_EQ(shots[0].Row(22).substr(65, 8), "F098.TXT");
  EXPECT_EQ(shots[1].Row(24).substr(54), "101-151/151 NAGOYA.DIC");
  EXPECT_EQ(shots[1].Row(3).substr(1, 8), "F099.TXT");
  EXPECT_EQ(shots[1].Row(13).substr(1, 8), "F149.TXT");
  EXPECT_EQ(shots[1].Row(14), "") << "the rows of the first page are gone";
  EXPECT_EQ(shots[1].Row(22), "");
  EXPECT_TRUE(shots[1].At(2, 3).reverse);
  EXPECT_EQ(shots[2].Row(22).substr(65, 8), "F098.TXT");
  EXPECT_EQ(DocumentName, " < NO NAME > ");
}

// 議事録~1.TXT and 議事録~2.TXT are told apart by their host names.
TEST_F(LongListingTest, TheHighlightedEntrysHostNameIsOnTheStatusLine) {
  dir.Write("議事録 第1回.txt", SJ("一\r\n"));
  dir.Write("議事録 第2回.txt", SJ("二\r\n"));
  dir.Write("a folder with a long name/x.txt", "x\r\n");
  dir.Write(std::string(70, 'n') + ".txt", "long\r\n");
  std::string start = U8(StartDir());
  // ..\  AFOLDE~1\  NNNNNN~1.TXT  議事録~1.TXT  議事録~2.TXT
  std::vector<Shot> shots = Select({"\x0C", "\x0C", "\x0C", "\x0C", "\x1b"});
  ASSERT_EQ(shots.size(), 5u);
  EXPECT_EQ(shots[0].Row(24).substr(2, start.size() + 3), start + "..\\");
  EXPECT_EQ(shots[1].Row(24).substr(2, start.size() + 26), start + "a folder with a long name\\");
  // Too long for the field with the directory: the host name alone, cut.
  EXPECT_EQ(shots[2].Row(24).substr(2, 61), std::string(61, 'n'));
  EXPECT_EQ(shots[2].Row(24).substr(63), "… NAGOYA.DIC");
  // A listing of one page shows no position.
  EXPECT_EQ(shots[0].Row(24).find("/5"), std::string::npos);
  EXPECT_EQ(RowText(3, 50, 12), "議事録~1.TXT");
  EXPECT_NE(shots[3].Row(24).find(start + "議事録 第1回.txt"), std::string::npos) << shots[3].Row(24);
  EXPECT_NE(shots[4].Row(24).find(start + "議事録 第2回.txt"), std::string::npos) << shots[4].Row(24);
  // ESC: the status line names the document again.
  EXPECT_EQ(RowTrimmed(24).substr(0, start.size() + 2), "  " + start);
  EXPECT_EQ(RowTrimmed(24).find("議事録"), std::string::npos);
}

}  // namespace
